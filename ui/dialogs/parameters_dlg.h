// "Change parameters" (the run parameters) and "Edit parameter" (one model
// parameter).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/document_settings.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace kestrel {
class CKestrelDoc;
class MessageSink;
}  // namespace kestrel

namespace kestrel::dialogs {

class DoubleField;

// "Edit parameter": a parameter's name, "=", and its value (any number).
class CEditParameterDlg : public QDialog {
  Q_OBJECT
 public:
  CEditParameterDlg(const QString &name, double value, MessageSink &messages,
                    QWidget *parent = nullptr);
  double value() const { return value_; }
  DoubleField *valueField() const { return valueField_; }
  void accept() override;

 private:
  MessageSink &messages_;
  DoubleField *valueField_;
  double value_;
};

class CParametersDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CParametersDlg(CKestrelDoc &doc, QWidget *parent = nullptr);

  // The edit-parameter dialog, replaceable for scripted runs; true on OK.
  using EditParameterFn = std::function<bool(const QString &name, double &value)>;
  void SetEditParameter(EditParameterFn fn) { editParameter_ = std::move(fn); }

  // The values as the dialog holds them (read from the fields on OK).
  const app::RunParameters &parameters() const { return params_; }

  void EditRow(int row);
  void EditSelected();

  DoubleField *field(int i) const { return fields_[i]; }  // params[i], i = 0 .. 5
  QComboBox *unitsList() const { return unitsList_; }
  QListWidget *parameterList() const { return parameterList_; }
  QPushButton *editButton() const { return editButton_; }

  void accept() override;

 private:
  QString Row(int i) const;
  MessageSink &messages();

  CKestrelDoc &doc_;
  app::RunParameters params_;
  EditParameterFn editParameter_;
  DoubleField *fields_[6] = {};
  QComboBox *unitsList_ = nullptr;
  QListWidget *parameterList_ = nullptr;
  QPushButton *editButton_ = nullptr;
};

// Command 32776: on OK the parameters are written and the document
// recalculates (the view then repaints); returns true on OK.
bool ParametersCommand(QWidget *parent, CKestrelDoc &doc);

}  // namespace kestrel::dialogs
