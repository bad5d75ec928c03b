/*
 * Implements the run-parameter dialog and its one-value editor. CParametersDlg copies the run
 * parameters from the document, shows six numeric fields, a units list and a list of model
 * parameters, and edits only that copy. Editing a row goes through the replaceable editParameter_
 * callback, which by default opens CEditParameterDlg. On OK the fields are read all-or-nothing,
 * and ParametersCommand writes the copy back to the document only if the dialog was accepted.
 */
#include "ui/dialogs/parameters_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "base/text_format.h"
#include "document/document.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

namespace {
// Model parameters start at params index 7, so list row i shows the parameter at model index 7 +
// i.
constexpr int kFirstModelParam = 7;
}

CEditParameterDlg::CEditParameterDlg(const QString &name, double value, MessageSink &messages,
                                     QWidget *parent)
    : QDialog(parent), messages_(messages), value_(value) {
  setWindowTitle(QStringLiteral("Edit parameter"));
  PrepareDialog(this, nullptr);
  auto *nameField = new QLineEdit(name, this);
  NameControl(nameField, "parameterName", 1023);
  nameField->setReadOnly(true);
  valueField_ = new DoubleField(this);
  NameControl(valueField_, "parameterValue", 1024);
  valueField_->SetValue(value);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *grid = new QGridLayout(this);
  grid->addWidget(nameField, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("="), this), 0, 1);
  grid->addWidget(valueField_, 0, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 1, 0, 1, 3);
  valueField_->setFocus();
}

void CEditParameterDlg::accept() {
  // An unreadable entry returns without closing, so the dialog stays open and value_ keeps its
  // previous number.
  const std::optional<double> v = valueField_->Read(messages_);
  if (!v) return;
  value_ = *v;
  QDialog::accept();
}

CParametersDlg::CParametersDlg(CKestrelDoc &doc, QWidget *parent)
    : QDialog(parent), doc_(doc), params_(app::RunParametersFromDocument(doc)) {
  setWindowTitle(QStringLiteral("Change parameters"));
  // Default editor, replaceable through SetEditParameter; it writes value only on OK, so a
  // cancelled edit leaves the caller's number as it was.
  editParameter_ = [this](const QString &name, double &value) {
    CEditParameterDlg dlg(name, value, messages(), this);
    PrepareDialog(&dlg, &doc_);
    if (dlg.exec() != QDialog::Accepted) return false;
    value = dlg.value();
    return true;
  };

  auto *grid = new QGridLayout(this);
  const char *labels[6] = {"Temperature, T(K)",   "Doppler line width", "Natural line width",
                           "Intensity threshold", "Space to skip",      "Plot resolution"};
  const int ids[6] = {1037, 1036, 1035, 1038, 1039, 1040};
  const char *names[6] = {"temperature",         "dopplerWidth", "naturalWidth",
                          "intensityThreshold", "spaceToSkip",  "plotResolution"};
  for (int i = 0; i < 6; ++i) {
    fields_[i] = new DoubleField(this);
    NameControl(fields_[i], names[i], ids[i]);
    // Field i shows params_.generic[i] for i = 0 to 5, in the order of the labels above.
    fields_[i]->SetValue(params_.generic[i]);
    grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), i, 0);
    grid->addWidget(fields_[i], i, 1);
  }
  unitsList_ = new QComboBox(this);
  NameControl(unitsList_, "units", 1033);
  unitsList_->addItems({QStringLiteral("cm-1"), QStringLiteral("MHz"), QStringLiteral("GHz")});
  // A stored unit outside 0 to 2 selects no entry (index -1); accept() then keeps that stored unit
  // rather than overwriting it.
  unitsList_->setCurrentIndex(params_.units >= 0 && params_.units < 3 ? params_.units : -1);
  grid->addWidget(new QLabel(QStringLiteral("Units"), this), 6, 0);
  grid->addWidget(unitsList_, 6, 1);

  parameterList_ = new QListWidget(this);
  NameControl(parameterList_, "parameterList", 1041);
  parameterList_->setMinimumWidth(220);
  for (std::size_t i = 0; i < params_.modelParams.size(); ++i)
    parameterList_->addItem(Row(static_cast<int>(i)));
  grid->addWidget(parameterList_, 0, 2, 7, 1);

  editButton_ = new QPushButton(QStringLiteral("&Edit"), this);
  NameControl(editButton_, "editParameter", 1042);
  // With Edit as the default button and auto-default off on OK and Cancel, pressing Enter edits
  // the selected row instead of closing the dialog.
  editButton_->setDefault(true);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setAutoDefault(false);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(editButton_);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 7, 0, 1, 3);

  const auto updateEdit = [this] {
    editButton_->setEnabled(!parameterList_->selectedItems().isEmpty());
  };
  connect(parameterList_, &QListWidget::itemSelectionChanged, this, updateEdit);
  connect(parameterList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { EditRow(parameterList_->row(item)); });
  connect(editButton_, &QPushButton::clicked, this, &CParametersDlg::EditSelected);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Run once now so Edit starts disabled until a row is selected.
  updateEdit();
  PrepareDialog(this, &doc_);
}

MessageSink &CParametersDlg::messages() { return DocumentMessages(doc_); }

QString CParametersDlg::Row(int i) const {
  // The value is formatted with %g, so a parameter holding 0.000012 shows as " name = 1.2e-05".
  return QString::fromStdString(Format(" %s%s%g", doc_.model.ParName(kFirstModelParam + i), " = ",
                                       params_.modelParams[static_cast<std::size_t>(i)]));
}

void CParametersDlg::EditSelected() {
  // The first selected row when several are.
  int first = -1;
  for (QListWidgetItem *item : parameterList_->selectedItems()) {
    const int row = parameterList_->row(item);
    // selectedItems() is not promised to be in row order, so the smallest row number is kept.
    if (first < 0 || row < first) first = row;
  }
  if (first >= 0) EditRow(first);
}

void CParametersDlg::EditRow(int row) {
  // Rows outside the list are ignored, including -1 when no row is given.
  if (row < 0 || static_cast<std::size_t>(row) >= params_.modelParams.size()) return;
  double value = params_.modelParams[static_cast<std::size_t>(row)];
  // On cancel, neither the copy nor the row text changes.
  if (!editParameter_(QString::fromUtf8(doc_.model.ParName(kFirstModelParam + row)), value)) return;
  params_.modelParams[static_cast<std::size_t>(row)] = value;
  parameterList_->item(row)->setText(Row(row));
}

void CParametersDlg::accept() {
  // Values are read into a temporary first, so if field 3 fails, params_.generic keeps all six old
  // values.
  double generic[6];
  for (int i = 0; i < 6; ++i) {
    const std::optional<double> v = fields_[i]->Read(messages());
    if (!v) return;
    generic[i] = *v;
  }
  std::copy(generic, generic + 6, params_.generic);
  if (unitsList_->currentIndex() >= 0) params_.units = unitsList_->currentIndex();
  QDialog::accept();
}

bool ParametersCommand(QWidget *parent, CKestrelDoc &doc) {
  CParametersDlg dlg(doc, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  // This is the only place the document's parameters change; Cancel writes nothing.
  app::ApplyRunParameters(doc, dlg.parameters());
  return true;
}

}  // namespace kestrel::dialogs
