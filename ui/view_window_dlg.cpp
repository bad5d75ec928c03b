/*
 * Edits a copy of a FrequencyWindow in a dialog with one number field for the minimum and one for
 * the maximum. The constructor fills both fields from the window and lays them out above OK and
 * Cancel. On OK, accept reads both fields, and Window then returns the result.
 */
#include "ui/view_window_dlg.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/artwork.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {

CViewWindowDlg::CViewWindowDlg(const FrequencyWindow &window, QWidget *parent)
    : QDialog(parent), window_(window) {
  setWindowTitle(QStringLiteral("Set View Window"));
  setWindowIcon(DialogIcon());
  minimum_ = new dialogs::DoubleField;
  maximum_ = new dialogs::DoubleField;
  minimum_->SetValue(window.minimum);
  maximum_->SetValue(window.maximum);
  minimum_->setObjectName(QStringLiteral("minimumFrequency"));
  maximum_->setObjectName(QStringLiteral("maximumFrequency"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Minimum frequency"), minimum_);
  form->addRow(QStringLiteral("Maximum frequency"), maximum_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(dialogs::OkCancel(this));
}

FrequencyWindow CViewWindowDlg::Window() const { return window_; }

QLineEdit *CViewWindowDlg::minimumField() const { return minimum_; }
QLineEdit *CViewWindowDlg::maximumField() const { return maximum_; }

void CViewWindowDlg::accept() {
  dialogs::QtMessageSink messages(this);
  FrequencyWindow entered = window_;
  // The minimum is read before the maximum. If either read gives no value, the early return keeps
  // the dialog open and leaves window_ unchanged.
  for (auto [field, value] : {std::pair{minimum_, &entered.minimum}, {maximum_, &entered.maximum}}) {
    const std::optional<double> read = field->Read(messages);
    if (!read) return;
    *value = *read;
  }
  // The window is written only after both reads succeed, so a bad maximum cannot leave a new
  // minimum stored.
  window_ = entered;
  QDialog::accept();
}

}  // namespace kestrel::ui
