// "Pick assigned lines": the user moves lines between an "Assigned" and a
// "Removed" list; the caller hands both lists to the document on OK.
#pragma once

#include <QDialog>

#include "document/assignment.h"
#include "app/assignment_text.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

using app::LinesIdentified;
using app::LinesIdentifiedTexts;
using app::MoveRows;
using app::PickHeaderText;
using app::PickList;
using app::PickMode;
using app::PickRowText;

class CPickLinesDlg : public QDialog {
  Q_OBJECT
 public:
  // lists: what the dialog opens with (every record stays owned by the
  // document; the dialog only reorders and moves them).
  CPickLinesDlg(const CKestrelDoc &doc, PickMode mode, const AssignmentDialogLists &lists,
                QWidget *parent = nullptr);

  // The two lists as they stand now.
  AssignmentDialogLists Lists() const;

  QListWidget *assignedList() const { return assignedView_; }
  QListWidget *removedList() const { return removedView_; }
  QPushButton *addButton() const { return add_; }
  QPushButton *removeButton() const { return remove_; }
  QString countText() const;
  QString headerText() const;

 public slots:
  // "&Remove": selected "Assigned" rows to the end of "Removed".
  void RemoveSelected();
  // "&Add": selected "Removed" rows to the end of "Assigned".
  void AddSelected();

 private:
  void Move(QListWidget *fromView, PickList &from, QListWidget *toView, PickList &to);
  void UpdateButtons();

  const CKestrelDoc &doc_;
  PickMode mode_;
  PickList assigned_, removed_;
  QLabel *header1_ = nullptr;
  QLabel *header2_ = nullptr;
  QListWidget *assignedView_ = nullptr;
  QListWidget *removedView_ = nullptr;
  QPushButton *add_ = nullptr;
  QPushButton *remove_ = nullptr;
  QLineEdit *count_ = nullptr;
};

// "Lines identified": the three texts of "&Show Assign", read only.
class CLinesIdentifiedDlg : public QDialog {
  Q_OBJECT
 public:
  CLinesIdentifiedDlg(const LinesIdentifiedTexts &texts, QWidget *parent = nullptr);
  QString upperText() const;
  QString lowerText() const;
  QString listText() const;

 private:
  QLineEdit *upper_ = nullptr;
  QLineEdit *lower_ = nullptr;
  QPlainTextEdit *list_ = nullptr;
};

}  // namespace kestrel::ui
