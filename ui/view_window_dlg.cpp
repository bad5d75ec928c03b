#include "ui/view_window_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cmath>

#include "ui/artwork.h"

namespace kestrel::ui {
namespace {

QString Number(double v) { return QString::number(v, 'g', 15); }

bool Parse(const QLineEdit *field, double &value) {
  bool ok = false;
  value = QLocale::c().toDouble(field->text().trimmed(), &ok);
  return ok && std::isfinite(value);
}

}  // namespace

CViewWindowDlg::CViewWindowDlg(const FrequencyWindow &window, QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Set View Window"));
  setWindowIcon(DialogIcon());
  minimum_ = new QLineEdit(Number(window.minimum));
  maximum_ = new QLineEdit(Number(window.maximum));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Minimum frequency"), minimum_);
  form->addRow(QStringLiteral("Maximum frequency"), maximum_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &CViewWindowDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

FrequencyWindow CViewWindowDlg::Window() const {
  FrequencyWindow w;
  Parse(minimum_, w.minimum);
  Parse(maximum_, w.maximum);
  return w;
}

void CViewWindowDlg::accept() {
  double value = 0.0;
  for (QLineEdit *field : {minimum_, maximum_}) {
    if (!Parse(field, value)) {
      QMessageBox::warning(this, QStringLiteral("Kestrel"),
                           QStringLiteral("Please enter a number."));
      field->setFocus();
      field->selectAll();
      return;
    }
  }
  QDialog::accept();
}

}  // namespace kestrel::ui
