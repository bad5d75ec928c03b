// "Get Energy Levels Info": the level and transition browser, and its
// sub-dialog "Select by Quantum Numbers" that edits one constraint.
//
// The dialogs only collect input and show state; selection, listing,
// paging, diagram geometry, exports and the closing rule live in
// app::LevelBrowser. Every control carries its numeric id in the
// "controlId" property and as object name "id<number>".
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/level_browser.h"
#include "base/platform.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {


// Opens the browser on the document (command 32848 "&Get Info"). True
// when the document's levelSelection was written, so that the caller
// repaints the plot's highlight. Nothing opens without a model.
bool GetInfoCommand(QWidget *parent, CKestrelDoc &doc);

// "Select by Quantum Numbers": logic, maximum and minimum of one constraint.
class CQNSelectDlg : public QDialog {
  Q_OBJECT
 public:
  // base: the quantum number's QNBase; maximum and minimum are stored
  // values (value times base). Invalid input is reported through messages.
  CQNSelectDlg(QWidget *parent, const QString &name, int base, int logic, int maximum, int minimum,
               MessageSink *messages);

  int logic() const { return logic_; }
  int maximum() const { return maximum_; }
  int minimum() const { return minimum_; }

  QWidget *Control(int id) const;

  // Takes the edits; stays open with a message when one is not an integer.
  void accept() override;

 private:
  MessageSink *messages_;
  QLineEdit *maxEdit_;
  QLineEdit *minEdit_;
  QButtonGroup *logicGroup_;
  int logic_;
  int maximum_;
  int minimum_;
};

// What a save dialog is asked for.
struct SaveFileRequest {
  QString defaultSuffix;
  QString defaultName;
  QStringList filters;
};

class CLevelsInfoDlg : public QDialog {
  Q_OBJECT
 public:
  CLevelsInfoDlg(CKestrelDoc &doc, QWidget *parent = nullptr);
  ~CLevelsInfoDlg() override;

  app::LevelBrowser &browser() { return browser_; }
  QWidget *Control(int id) const;
  // True once the dialog has closed and written the document's selection.
  bool selectionChanged() const { return selectionChanged_; }

  // The platform choosers; tests replace them. An empty path or no colour
  // means the user cancelled.
  std::function<QString(const SaveFileRequest &)> chooseSaveFile;
  std::function<std::optional<QColor>(const QColor &)> chooseColor;
  // Runs the constraint editor modally; returns its result code.
  std::function<int(CQNSelectDlg &)> runQNSelect;

  // The buttons' actions, also reachable without clicks.
  void OnEnergy();
  void OnShow();
  void OnNext();
  void OnPrev();
  void OnRgb();
  void OnExportInfo();
  void OnExportSticks();
  // Double click on line row of the upper (or ground) constraint list.
  void EditConstraint(bool upper, int row);

  // Closing by any button applies the browser's closing rule.
  void done(int result) override;

 private:
  // Reads the edits, the "Show" group and "Project selection" into the
  // browser. With report, a window edit that is not a number is reported
  // and focused and false returned; without, it keeps the previous value.
  bool ReadControls(bool report);
  void FillLists();
  void ShowPage();

  CKestrelDoc &doc_;
  app::LevelBrowser browser_;
  bool selectionChanged_ = false;

  QRadioButton *energy_;
  QLineEdit *maxEdit_;
  QLineEdit *minEdit_;
  QListWidget *upperList_;
  QListWidget *groundList_;
  QButtonGroup *showGroup_;
  QCheckBox *project_;
  QPlainTextEdit *listing_;
  QLabel *upperHeader_;
  QLabel *groundHeader_;
  QPushButton *next_;
  QPushButton *prev_;
  QLineEdit *page_;
  QLineEdit *count_;
  QFrame *diagram_;
};

}  // namespace kestrel::ui
