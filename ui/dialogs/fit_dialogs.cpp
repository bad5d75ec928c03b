#include "ui/dialogs/fit_dialogs.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/assign_lines.h"
#include "document/document.h"
#include "fit/fit.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

CConstIncrementDlg::CConstIncrementDlg(double constIncrement, double stepParameter,
                                       MessageSink &messages, const CKestrelDoc *colors,
                                       QWidget *parent)
    // The text keeps its own line breaks and blanks; Qt shows "\n" as the break.
    : TwoNumberDlg(QStringLiteral("Set constant increment"),
                   QStringLiteral("This number is used as an increment\n  of the constants in the "
                                  "calculations \n                 of derivetives"),
                   constIncrement, QStringLiteral("Step parameter"), stepParameter, messages,
                   colors, parent),
      defaultSigmaField_(new QLineEdit(this)),
      defaultSigma_(0.0) {
  defaultSigmaField_->setObjectName(QStringLiteral("defaultSigma"));
  defaultSigmaField_->setPlaceholderText(QStringLiteral("not set"));
  AddRow(QStringLiteral("Default uncertainty of new lines"), defaultSigmaField_);
}

CConstIncrementDlg::CConstIncrementDlg(double constIncrement, double stepParameter,
                                       double defaultSigma, MessageSink &messages,
                                       const CKestrelDoc *colors, QWidget *parent)
    : CConstIncrementDlg(constIncrement, stepParameter, messages, colors, parent) {
  defaultSigmaField_->setText(UncertaintyText(defaultSigma));
  defaultSigma_ = defaultSigma > 0.0 ? defaultSigma : 0.0;
}

void CConstIncrementDlg::accept() {
  double sigma = defaultSigma_;
  const QString text = defaultSigmaField_->text();
  // A field left as it was shown reads back the value it was given, not
  // its 15-digit rounding.
  if (text != UncertaintyText(defaultSigma_) && !app::ParseUncertainty(ToStd(text), sigma)) {
    messages().ShowMessage(ToStd(BadUncertaintyText(text)), kAppTitle, MessageIcon::Warning);
    defaultSigmaField_->setFocus();
    defaultSigmaField_->selectAll();
    return;
  }
  const double before = defaultSigma_;
  defaultSigma_ = sigma;
  setResult(QDialog::Rejected);
  TwoNumberDlg::accept();
  // A refused number keeps the dialog open: nothing is taken yet.
  if (result() != QDialog::Accepted) defaultSigma_ = before;
}

QString BadUncertaintyText(const QString &text) {
  return QStringLiteral(
             "\"%1\" is not an uncertainty. Give a positive number in the working unit, or "
             "leave the field empty for none.")
      .arg(text.trimmed());
}

QString UncertaintyText(double sigma) { return sigma > 0.0 ? FormatDouble(sigma) : QString(); }

CFitResultsDlg::CFitResultsDlg(const QString &report, const CKestrelDoc *colors, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Check results of the fit"));
  reportBox_ = new QPlainTextEdit(this);
  NameControl(reportBox_, "fitReport", 1023);
  reportBox_->setReadOnly(true);
  reportBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  reportBox_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The report's lines end in CR LF; the box wants bare line feeds.
  QString text = report;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  reportBox_->setPlainText(text);
  reportBox_->setMinimumSize(560, 360);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(reportBox_, 1);
  auto *buttons = new QVBoxLayout;
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  layout->addLayout(buttons);
  // A long report reads better in a larger box.
  PrepareDialog(this, colors, true);
}

void NormalDerivativesCommand(CKestrelDoc &doc) { doc.numericalDerivatives = 0; }

bool FitSettingsCommand(QWidget *parent, CKestrelDoc &doc) {
  CConstIncrementDlg dlg(doc.constIncrement, doc.stepParameter, doc.defaultSigma,
                         DocumentMessages(doc), &doc, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  doc.constIncrement = dlg.constIncrement();
  doc.stepParameter = dlg.stepParameter();
  doc.defaultSigma = dlg.defaultSigma();
  return true;
}

bool NumericalDerivativesCommand(QWidget *parent, CKestrelDoc &doc) {
  doc.numericalDerivatives = 1;
  return FitSettingsCommand(parent, doc);
}

bool StartFitCommand(QWidget *parent, CKestrelDoc &doc,
                     const std::function<bool(const QString &report)> &ask) {
  FitRun run = RunFit(doc);
  if (!run.ok) {
    // Only reached when the command ran although its enabling rule said no.
    doc.ShowMessage(run.reason, kAppTitle, MessageIcon::Warning);
    return false;
  }
  const QString report = QString::fromStdString(run.report);
  bool accepted = false;
  if (ask) {
    accepted = ask(report);
  } else {
    CFitResultsDlg dlg(report, &doc, parent);
    accepted = dlg.exec() == QDialog::Accepted;
  }
  if (!accepted) {
    RejectFit(doc, run);
    return false;
  }
  return AcceptFit(doc, run);
}

}  // namespace kestrel::dialogs
