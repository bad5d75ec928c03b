// The fit's dialogs: "Set constant increment" (numerical derivatives) and
// "Check results of the fit", with the commands that run them.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/document_settings.h"
#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QPlainTextEdit;

namespace kestrel {
class CKestrelDoc;
class MessageSink;
}  // namespace kestrel

namespace kestrel::dialogs {

// "Set constant increment": the fit's settings. The increment of numerical
// derivatives, the fit's step parameter and the uncertainty that new
// assignment records take (empty: not set).
class CConstIncrementDlg : public TwoNumberDlg {
  Q_OBJECT
 public:
  CConstIncrementDlg(double constIncrement, double stepParameter, MessageSink &messages,
                     const CKestrelDoc *colors = nullptr, QWidget *parent = nullptr);
  CConstIncrementDlg(double constIncrement, double stepParameter, double defaultSigma,
                     MessageSink &messages, const CKestrelDoc *colors = nullptr,
                     QWidget *parent = nullptr);
  double constIncrement() const { return first(); }
  double stepParameter() const { return second(); }
  // 0 when not set.
  double defaultSigma() const { return defaultSigma_; }
  DoubleField *incrementField() const { return firstField(); }
  DoubleField *stepField() const { return secondField(); }
  QLineEdit *defaultSigmaField() const { return defaultSigmaField_; }

  // Refuses a default uncertainty that is neither empty nor a positive
  // number, keeping the dialog open on that field.
  void accept() override;

 private:
  QLineEdit *defaultSigmaField_;
  double defaultSigma_;
};

// The text that refuses an uncertainty typed into a dialog.
QString BadUncertaintyText(const QString &text);
// The text an uncertainty field shows: empty when not set.
QString UncertaintyText(double sigma);

// "Check results of the fit": the report in a read-only box; OK accepts.
class CFitResultsDlg : public QDialog {
  Q_OBJECT
 public:
  CFitResultsDlg(const QString &report, const CKestrelDoc *colors = nullptr,
                 QWidget *parent = nullptr);
  QPlainTextEdit *reportBox() const { return reportBox_; }

 private:
  QPlainTextEdit *reportBox_;
};

// Command 32827 "N&ormal derivitives": analytic derivatives.
void NormalDerivativesCommand(CKestrelDoc &doc);
// Command 32828 "N&umerical derivetives": numerical derivatives at once, then
// the increment dialog; Cancel keeps numerical derivatives and both numbers.
// Returns true when the dialog closed with OK.
bool NumericalDerivativesCommand(QWidget *parent, CKestrelDoc &doc);
// "Fit settings...": the same dialog without changing the kind of
// derivatives. Returns true when it closed with OK.
bool FitSettingsCommand(QWidget *parent, CKestrelDoc &doc);

// Start fit (32817): runs the fit, shows the report and accepts (OK) or
// rejects (Cancel) it. The document redraws its views either way. Returns
// true when a fit was accepted and applied. `ask` replaces the results
// dialog in scripted runs: it is given the report and returns true for OK.
bool StartFitCommand(QWidget *parent, CKestrelDoc &doc,
                     const std::function<bool(const QString &report)> &ask = {});

// The enabled and checked states of the three commands (app/document_settings.h).
using app::NormalDerivativesState;
using app::NumericalDerivativesState;
using app::StartFitState;

}  // namespace kestrel::dialogs
