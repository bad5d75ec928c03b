// "Molecular constants": the model, the state types, every constant with its
// fit flag, the band origin, the microwave switch and the run parameters,
// with its companion "Edit constant".
//
// The dialog works on copies and only collects and shows: the state-type,
// model and microwave switches, which change the document at once, and
// Apply(), which applies the rest after the dialog has closed, are the rules
// of app/constants_dialog.h that kestrel-cli applies too.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/constants_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace kestrel {
class CKestrelDoc;
class MessageSink;
}  // namespace kestrel

namespace kestrel::dialogs {

class DoubleField;

// "Edit constant": the constant's name, " = ", its value and its fit flag.
class CEditConstantDlg : public QDialog {
  Q_OBJECT
 public:
  CEditConstantDlg(const QString &name, double value, int fit, MessageSink &messages,
                   QWidget *parent = nullptr);
  double value() const { return value_; }
  int fit() const { return fit_; }
  DoubleField *valueField() const { return valueField_; }
  QCheckBox *fitBox() const { return fitBox_; }
  void accept() override;

 private:
  MessageSink &messages_;
  DoubleField *valueField_;
  QCheckBox *fitBox_;
  double value_;
  int fit_;
};

class CMolConstantsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CMolConstantsDlg(CKestrelDoc &doc, QWidget *parent = nullptr);

  // The companion dialogs, replaceable so that scripted runs and tests need
  // no nested modal loop. Each returns true on OK with the new values set.
  using EditConstantFn = std::function<bool(const QString &name, double &value, int &fit)>;
  using EditParameterFn = std::function<bool(const QString &name, double &value)>;
  void SetEditConstant(EditConstantFn fn) { editConstant_ = std::move(fn); }
  void SetEditParameter(EditParameterFn fn) { editParameter_ = std::move(fn); }

  // Applies the result once the dialog has closed (OK, or Cancel after a
  // structural switch, which cannot be taken back).
  app::ConstantsDialogOutcome Apply();

  const app::ConstantsDialogValues &values() const { return values_; }
  bool constantsChanged() const { return constantsChanged_; }
  QString dynamicText() const;
  bool expanded() const { return expanded_; }

  // What the user's gestures do; public so that a script can act like a click.
  void ChooseModel(int entry);
  void ChooseStateType(app::StateSide side, int type);
  void ToggleMicrowave(bool checked);
  void MoreLess();
  void EditConstantRow(app::StateSide side, int row);
  void EditParameterRow(int row);
  void EditSelected();

  QComboBox *modelList() const { return modelList_; }
  QComboBox *groundTypeList() const { return groundTypeList_; }
  QComboBox *excitedTypeList() const { return excitedTypeList_; }
  QListWidget *groundList() const { return groundList_; }
  QListWidget *excitedList() const { return excitedList_; }
  QListWidget *parameterList() const { return parameterList_; }
  QCheckBox *microwaveBox() const { return microwaveBox_; }
  QCheckBox *fitOriginBox() const { return fitOriginBox_; }
  DoubleField *originField() const { return originField_; }
  DoubleField *genericField(int i) const { return genericFields_[i]; }
  QComboBox *unitsList() const { return unitsList_; }
  QPushButton *editButton() const { return editButton_; }
  QPushButton *moreLessButton() const { return moreLessButton_; }
  QGroupBox *parametersGroup() const { return parametersGroup_; }

  void accept() override;

 private:
  void BuildLayout();
  void FillModelList();
  void FillStateLists();
  void FillConstantList(app::StateSide side);
  void FillParameterList();
  QString ConstantRow(app::StateSide side, int i) const;
  QString ParameterRow(int i) const;
  void SetDynamicText(bool leadingBlank);
  void UpdateEditButton();
  void ApplyMicrowaveEnabling();
  MessageSink &messages();

  CKestrelDoc &doc_;
  app::ConstantsDialogValues values_;
  bool constantsChanged_ = false;
  int dynIndex_ = 0;
  int dynExcited_ = 0;
  QString dynText_;
  bool expanded_ = true;
  EditConstantFn editConstant_;
  EditParameterFn editParameter_;

  QCheckBox *fitOriginBox_ = nullptr;
  DoubleField *originField_ = nullptr;
  QPushButton *editButton_ = nullptr;
  QLineEdit *dynamicField_ = nullptr;
  QComboBox *modelList_ = nullptr;
  QComboBox *excitedTypeList_ = nullptr;
  QListWidget *excitedList_ = nullptr;
  QComboBox *groundTypeList_ = nullptr;
  QListWidget *groundList_ = nullptr;
  QCheckBox *microwaveBox_ = nullptr;
  QPushButton *moreLessButton_ = nullptr;
  QWidget *upperPart_ = nullptr;
  QGroupBox *parametersGroup_ = nullptr;
  QComboBox *unitsList_ = nullptr;
  DoubleField *genericFields_[5] = {};
  QListWidget *parameterList_ = nullptr;
};

// Command 32775: runs the dialog on the document and applies it. When the
// outcome is restructured the view shows the whole spectrum, refills its
// constant bar and rescales once; on repaint it repaints.
app::ConstantsDialogOutcome MolConstantsCommand(QWidget *parent, CKestrelDoc &doc);

}  // namespace kestrel::dialogs
