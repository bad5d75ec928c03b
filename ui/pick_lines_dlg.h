// "Pick assigned lines": the user moves lines between an "Assigned" and a
// "Removed" list; the caller hands both lists to the document on OK.
//
// Beside each row it shows the record's measurement uncertainty and blend
// mark. "Sigma..." sets the uncertainty of the selected rows of both lists,
// "Blend" makes them one blend (or a line each again). These edits are made
// on the records at once, so that every row shows them; Cancel puts every
// record's uncertainty and blend back as they were when the dialog opened.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "document/assignment.h"
#include "app/assignment_text.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kestrel {
class CKestrelDoc;
class MessageSink;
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
  CPickLinesDlg(CKestrelDoc &doc, PickMode mode, const AssignmentDialogLists &lists,
                QWidget *parent = nullptr);

  // The two lists as they stand now.
  AssignmentDialogLists Lists() const;

  QListWidget *assignedList() const { return assignedView_; }
  QListWidget *removedList() const { return removedView_; }
  QPushButton *addButton() const { return add_; }
  QPushButton *removeButton() const { return remove_; }
  QPushButton *sigmaButton() const { return sigma_; }
  QPushButton *blendButton() const { return blend_; }
  QString countText() const;
  QString headerText() const;
  // The uncertainty and blend column of a row ("-" for an uncertainty not set).
  static QString ColumnText(const CAssignment &record);
  // What the column shows for row `row` of `view`.
  static QString ColumnOf(const QListWidget *view, int row);
  // The selected records of both lists, "Assigned" first, in row order.
  std::vector<CAssignment *> SelectedRecords() const;

  void reject() override;

 public slots:
  // "&Remove": selected "Assigned" rows to the end of "Removed".
  void RemoveSelected();
  // "&Add": selected "Removed" rows to the end of "Assigned".
  void AddSelected();
  // "&Sigma...": asks for the uncertainty of the selected records.
  void EditSigma();
  // "&Blend": makes the selected records one blend, or a line each again.
  void ToggleBlend();
  // Sets the uncertainty (0: not set) of the selected records.
  void SetSigma(double sigma);

 private:
  void Move(QListWidget *fromView, PickList &from, QListWidget *toView, PickList &to);
  void UpdateButtons();
  void Refill();
  std::vector<CAssignment *> AllRecords() const;

  CKestrelDoc &doc_;
  PickMode mode_;
  PickList assigned_, removed_;
  QLabel *header1_ = nullptr;
  QLabel *header2_ = nullptr;
  QListWidget *assignedView_ = nullptr;
  QListWidget *removedView_ = nullptr;
  QPushButton *add_ = nullptr;
  QPushButton *remove_ = nullptr;
  QPushButton *sigma_ = nullptr;
  QPushButton *blend_ = nullptr;
  QLineEdit *count_ = nullptr;
  // Every record's uncertainty and blend as the dialog found them.
  std::vector<std::pair<CAssignment *, std::pair<double, int>>> original_;
};

// The small dialog of "Sigma...": one uncertainty for the selected lines,
// empty for none. OK refuses any other text with a message and stays open.
class CUncertaintyDlg : public QDialog {
  Q_OBJECT
 public:
  // shown: the value the field starts with; mixed: the lines differ (the
  // field starts empty, and OK on the untouched field changes nothing).
  CUncertaintyDlg(int lines, double shown, bool mixed, MessageSink &messages,
                  QWidget *parent = nullptr);
  QLineEdit *field() const { return field_; }
  // The uncertainty read on OK (0: not set); false when nothing is to change.
  bool changed() const { return changed_; }
  double sigma() const { return sigma_; }
  void accept() override;

 private:
  MessageSink &messages_;
  QLineEdit *field_ = nullptr;
  QString shownText_;
  double shown_;
  bool mixed_;
  bool changed_ = false;
  double sigma_ = 0.0;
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
