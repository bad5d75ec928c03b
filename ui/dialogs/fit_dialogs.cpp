/*
 * Builds the fit's two dialogs and runs the commands that use them. The constant-increment dialog
 * is a TwoNumberDlg whose two fields hold the derivative increment and the step parameter.
 * NumericalDerivativesCommand switches to numerical derivatives first, then copies both numbers
 * back only on OK. StartFitCommand runs the fit and shows its report in CFitResultsDlg, or gives
 * it to a scripted ask callback. It then passes the run to either AcceptFit or RejectFit, so a fit
 * that ran ends in one of the two.
 */
#include "ui/dialogs/fit_dialogs.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
                   colors, parent) {}

CFitResultsDlg::CFitResultsDlg(const QString &report, const CKestrelDoc *colors, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Check results of the fit"));
  reportBox_ = new QPlainTextEdit(this);
  NameControl(reportBox_, "fitReport", 1023);
  reportBox_->setReadOnly(true);
  // Lines stay whole and characters keep their columns, so wide report lines scroll sideways
  // rather than breaking.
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

bool NumericalDerivativesCommand(QWidget *parent, CKestrelDoc &doc) {
  // Set before the dialog opens, so that Cancel still leaves numerical derivatives on and only the
  // two numbers unchanged.
  doc.numericalDerivatives = 1;
  CConstIncrementDlg dlg(doc.constIncrement, doc.stepParameter, DocumentMessages(doc), &doc,
                         parent);
  // On Cancel neither constIncrement nor stepParameter is touched.
  if (dlg.exec() != QDialog::Accepted) return false;
  doc.constIncrement = dlg.constIncrement();
  doc.stepParameter = dlg.stepParameter();
  return true;
}

bool StartFitCommand(QWidget *parent, CKestrelDoc &doc,
                     const std::function<bool(const QString &report)> &ask) {
  FitRun run = RunFit(doc);
  // A run that could not start is reported through the document and never reaches the accept or
  // reject step.
  if (!run.ok) {
    // Only reached when the command ran although its enabling rule said no.
    doc.ShowMessage(run.reason, kAppTitle, MessageIcon::Warning);
    return false;
  }
  const QString report = QString::fromStdString(run.report);
  bool accepted = false;
  // An empty std::function means no script, so the modal results dialog decides instead.
  if (ask) {
    accepted = ask(report);
  } else {
    CFitResultsDlg dlg(report, &doc, parent);
    accepted = dlg.exec() == QDialog::Accepted;
  }
  // A refused run still goes to RejectFit rather than being dropped, and false tells the caller
  // that nothing was applied.
  if (!accepted) {
    RejectFit(doc, run);
    return false;
  }
  // True only when AcceptFit reports that it applied the run.
  return AcceptFit(doc, run);
}

}  // namespace kestrel::dialogs
