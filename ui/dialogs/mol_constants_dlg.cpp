/*
 * Builds the Molecular constants dialog and its small Edit constant companion. CMolConstantsDlg
 * works on values_, a copy taken by app::ValuesFromDocument. Row edits change only that copy. The
 * model, state-type and microwave switches pass both doc_ and values_ to app:: helpers. The number
 * fields are read back only in accept. Nothing is applied when the dialog closes:
 * MolConstantsCommand runs it and then calls Apply, which gives values_ and whether OK was pressed
 * to app::ApplyConstantsDialog. The row editors go through the editConstant_ and editParameter_
 * callbacks, not the edit dialogs directly.
 */
#include "ui/dialogs/mol_constants_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/text_format.h"
#include "document/document.h"
#include "host/ini_file.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/parameters_dlg.h"

namespace kestrel::dialogs {

using app::StateSide;

namespace {

// The button's two texts, one resource string split at the line feed.
constexpr const char *kMoreLessTexts = "&More>>\n<<&Less";
// The blanks are part of the dynamic field's text, which is the constant's name followed by one of
// these suffixes.
constexpr const char *kExcitedSuffix = "         EXCITED state";
constexpr const char *kGroundSuffix = "         GROUND state";
// Row i of the parameter list shows the model's parameter 7 + i, so row 0 is ParName(7).
constexpr int kFirstModelParam = 7;

// Section 0 is the text before the line feed and section 1 the text after it. MoreLess tells
// folded from unfolded by comparing the button's text with MoreText, so both texts must come from
// here.
QString MoreText() { return QString::fromLatin1(kMoreLessTexts).section(QLatin1Char('\n'), 0, 0); }
QString LessText() { return QString::fromLatin1(kMoreLessTexts).section(QLatin1Char('\n'), 1, 1); }

// A null name from the model shows as an empty string instead of reaching fromUtf8.
QString Text(const char *s) { return QString::fromUtf8(s != nullptr ? s : ""); }

}  // namespace

// ---- Edit constant -------------------------------------------------------

CEditConstantDlg::CEditConstantDlg(const QString &name, double value, int fit,
                                   MessageSink &messages, QWidget *parent)
    : QDialog(parent), messages_(messages), value_(value), fit_(fit) {
  setWindowTitle(QStringLiteral("Edit constant"));
  // Prepared without a document here; the lambda in CMolConstantsDlg prepares it again with the
  // document's colours.
  PrepareDialog(this, nullptr);
  auto *nameField = new QLineEdit(name, this);
  nameField->setReadOnly(true);
  NameControl(nameField, "constantName", 1023);
  auto *equals = new QLineEdit(QStringLiteral(" = "), this);
  equals->setReadOnly(true);
  equals->setMaximumWidth(32);
  valueField_ = new DoubleField(this);
  NameControl(valueField_, "constantValue", 1025);
  valueField_->SetValue(value);
  fitBox_ = new QCheckBox(QStringLiteral("Fit"), this);
  // Any non-zero fit flag shows as checked, but accept writes back only 0 or 1.
  fitBox_->setChecked(fit != 0);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Change the constant"), this), 0, 0, 1, 3);
  grid->addWidget(nameField, 1, 0);
  grid->addWidget(equals, 1, 1);
  grid->addWidget(valueField_, 1, 2);
  grid->addWidget(fitBox_, 2, 0);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 3);
  valueField_->setFocus();
}

void CEditConstantDlg::accept() {
  const std::optional<double> v = valueField_->Read(messages_);
  // Read has already reported the refusal and put the focus on the field; returning keeps the
  // dialog open with value_ and fit_ unchanged.
  if (!v) return;
  value_ = *v;
  fit_ = fitBox_->isChecked() ? 1 : 0;
  QDialog::accept();
}

// ---- Molecular constants ---------------------------------------------------

CMolConstantsDlg::CMolConstantsDlg(CKestrelDoc &doc, QWidget *parent)
    : QDialog(parent), doc_(doc), values_(app::ValuesFromDocument(doc)) {
  setWindowTitle(QStringLiteral("Molecular constants"));
  // The dynamic constant's index and side are copied into the dialog, so that model, state and
  // microwave switches can reset what the field shows.
  dynIndex_ = doc.dynConstIndex;
  dynExcited_ = doc.dynConstExcited;
  // The editor writes value and fit back only on OK. The returned bool tells EditConstantRow
  // whether there is anything to store.
  editConstant_ = [this](const QString &name, double &value, int &fit) {
    CEditConstantDlg dlg(name, value, fit, messages(), this);
    PrepareDialog(&dlg, &doc_);
    if (dlg.exec() != QDialog::Accepted) return false;
    value = dlg.value();
    fit = dlg.fit();
    return true;
  };
  editParameter_ = [this](const QString &name, double &value) {
    CEditParameterDlg dlg(name, value, messages(), this);
    PrepareDialog(&dlg, &doc_);
    if (dlg.exec() != QDialog::Accepted) return false;
    value = dlg.value();
    return true;
  };

  // Order matters here. BuildLayout creates every control, PrepareDialog then colours them, and
  // only then are the lists filled. MoreLess comes last: the button starts on the Less text, so
  // this first call folds the Parameters group, applies the enabling rules and sizes the dialog.
  BuildLayout();
  PrepareDialog(this, &doc_);
  FillModelList();
  FillStateLists();
  SetDynamicText(true);
  FillConstantList(StateSide::Ground);
  FillConstantList(StateSide::Excited);
  FillParameterList();
  UpdateEditButton();
  MoreLess();
}

MessageSink &CMolConstantsDlg::messages() { return DocumentMessages(doc_); }

void CMolConstantsDlg::BuildLayout() {
  upperPart_ = new QWidget(this);
  auto *upper = new QGridLayout(upperPart_);
  // No margins, so the upper half lines up with the Parameters group below it.
  upper->setContentsMargins(0, 0, 0, 0);

  fitOriginBox_ = new QCheckBox(QStringLiteral("Fit"), upperPart_);
  NameControl(fitOriginBox_, "fitOrigin", 1055);
  fitOriginBox_->setChecked(values_.fitOrigin != 0);
  originField_ = new DoubleField(upperPart_);
  NameControl(originField_, "origin", 1013);
  originField_->SetValue(values_.origin);
  editButton_ = new QPushButton(QStringLiteral("&Edit"), upperPart_);
  NameControl(editButton_, "editConstant", 1026);
  // Edit is the default button, and OK and Cancel never take that role on focus. Enter therefore
  // edits the selected constant instead of closing the dialog.
  editButton_->setDefault(true);
  auto *ok = new QPushButton(QStringLiteral("OK"), upperPart_);
  ok->setAutoDefault(false);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), upperPart_);
  cancel->setAutoDefault(false);
  auto *originRow = new QHBoxLayout;
  originRow->addWidget(fitOriginBox_);
  originRow->addWidget(new QLabel(QStringLiteral("Origin Te  = "), upperPart_));
  originRow->addWidget(originField_, 1);
  originRow->addSpacing(12);
  originRow->addWidget(editButton_);
  originRow->addWidget(ok);
  originRow->addWidget(cancel);
  upper->addLayout(originRow, 0, 0, 1, 2);

  dynamicField_ = new QLineEdit(upperPart_);
  NameControl(dynamicField_, "dynamicConstant", 1024);
  dynamicField_->setReadOnly(true);
  auto *dynRow = new QHBoxLayout;
  dynRow->addWidget(new QLabel(QStringLiteral("Dynamic constant"), upperPart_));
  dynRow->addWidget(dynamicField_, 1);
  upper->addLayout(dynRow, 1, 0, 1, 2);

  modelList_ = new QComboBox(upperPart_);
  NameControl(modelList_, "model", 1060);
  auto *modelRow = new QHBoxLayout;
  modelRow->addWidget(new QLabel(QStringLiteral("Model"), upperPart_));
  modelRow->addWidget(modelList_, 1);
  upper->addLayout(modelRow, 2, 0, 1, 2);

  auto *excitedColumn = new QVBoxLayout;
  excitedColumn->addWidget(new QLabel(QStringLiteral("Exited State"), upperPart_));
  excitedTypeList_ = new QComboBox(upperPart_);
  NameControl(excitedTypeList_, "excitedType", 1056);
  excitedList_ = new QListWidget(upperPart_);
  NameControl(excitedList_, "excitedConstants", 1021);
  excitedColumn->addWidget(excitedTypeList_);
  excitedColumn->addWidget(excitedList_);
  auto *groundColumn = new QVBoxLayout;
  groundColumn->addWidget(new QLabel(QStringLiteral("Ground state"), upperPart_));
  groundTypeList_ = new QComboBox(upperPart_);
  NameControl(groundTypeList_, "groundType", 1059);
  groundList_ = new QListWidget(upperPart_);
  NameControl(groundList_, "groundConstants", 1022);
  groundColumn->addWidget(groundTypeList_);
  groundColumn->addWidget(groundList_);
  upper->addLayout(excitedColumn, 3, 0);
  upper->addLayout(groundColumn, 3, 1);
  for (QListWidget *list : {excitedList_, groundList_}) {
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumWidth(220);
  }

  microwaveBox_ = new QCheckBox(QStringLiteral("Microwave region"), upperPart_);
  NameControl(microwaveBox_, "microwave", 1020);
  microwaveBox_->setChecked(values_.microwave != 0);
  // Starts on Less so that the constructor's call to MoreLess turns it to More and folds the
  // parameters.
  moreLessButton_ = new QPushButton(LessText(), upperPart_);
  NameControl(moreLessButton_, "moreLess", 1043);
  moreLessButton_->setAutoDefault(false);
  auto *bottomRow = new QHBoxLayout;
  bottomRow->addWidget(microwaveBox_);
  bottomRow->addStretch();
  bottomRow->addWidget(moreLessButton_);
  upper->addLayout(bottomRow, 4, 0, 1, 2);

  parametersGroup_ = new QGroupBox(QStringLiteral("Parameters"), this);
  auto *params = new QGridLayout(parametersGroup_);
  unitsList_ = new QComboBox(parametersGroup_);
  NameControl(unitsList_, "units", 1046);
  unitsList_->addItems({QStringLiteral("cm-1"), QStringLiteral("MHz"), QStringLiteral("GHz")});
  // A stored unit outside 0 to 2 selects nothing (-1); accept then keeps the stored value.
  unitsList_->setCurrentIndex(values_.units >= 0 && values_.units < 3 ? values_.units : -1);
  params->addWidget(new QLabel(QStringLiteral("Units"), parametersGroup_), 0, 0);
  params->addWidget(unitsList_, 0, 1);
  const char *labels[5] = {"Temperatures, T(K)", "Doppler width", "Natural width",
                           "Minimal intensity", "Space to skip"};
  // Labels, ids and object names belong together by index, in the order of values_.generic.
  const int ids[5] = {1023, 1025, 1047, 1048, 1049};
  const char *names[5] = {"temperature", "dopplerWidth", "naturalWidth", "minimalIntensity",
                          "spaceToSkip"};
  for (int i = 0; i < 5; ++i) {
    genericFields_[i] = new DoubleField(parametersGroup_);
    NameControl(genericFields_[i], names[i], ids[i]);
    genericFields_[i]->SetValue(values_.generic[i]);
    params->addWidget(new QLabel(QString::fromLatin1(labels[i]), parametersGroup_), i + 1, 0);
    params->addWidget(genericFields_[i], i + 1, 1);
  }
  parameterList_ = new QListWidget(parametersGroup_);
  NameControl(parameterList_, "parameterList", 1050);
  parameterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The parameter list spans all six rows, beside the units and the five fields.
  params->addWidget(parameterList_, 0, 2, 6, 1);
  params->setColumnStretch(2, 1);

  auto *main = new QVBoxLayout(this);
  main->addWidget(upperPart_);
  main->addWidget(parametersGroup_);
  // The dialog grows and shrinks in height only: both halves get the width
  // of the wider one.
  main->setSizeConstraint(QLayout::SetFixedSize);
  // Both halves take the larger of the two widths, so folding the parameters changes only the
  // height.
  const int width = std::max(upperPart_->sizeHint().width(), parametersGroup_->sizeHint().width());
  upperPart_->setMinimumWidth(width);
  parametersGroup_->setMinimumWidth(width);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(editButton_, &QPushButton::clicked, this, &CMolConstantsDlg::EditSelected);
  connect(moreLessButton_, &QPushButton::clicked, this, &CMolConstantsDlg::MoreLess);
  // activated is emitted only for a user's choice, not for setCurrentIndex. The combo resets in
  // ChooseModel and ChooseStateType therefore do not call these handlers again.
  connect(modelList_, &QComboBox::activated, this, &CMolConstantsDlg::ChooseModel);
  connect(groundTypeList_, &QComboBox::activated, this,
          [this](int type) { ChooseStateType(StateSide::Ground, type); });
  connect(excitedTypeList_, &QComboBox::activated, this,
          [this](int type) { ChooseStateType(StateSide::Excited, type); });
  // clicked, unlike toggled, is not emitted by setChecked. Putting the box back after a refused
  // question does not call ToggleMicrowave again.
  connect(microwaveBox_, &QCheckBox::clicked, this, &CMolConstantsDlg::ToggleMicrowave);
  connect(groundList_, &QListWidget::itemSelectionChanged, this,
          &CMolConstantsDlg::UpdateEditButton);
  connect(excitedList_, &QListWidget::itemSelectionChanged, this,
          &CMolConstantsDlg::UpdateEditButton);
  connect(groundList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    EditConstantRow(StateSide::Ground, groundList_->row(item));
  });
  connect(excitedList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    EditConstantRow(StateSide::Excited, excitedList_->row(item));
  });
  connect(parameterList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { EditParameterRow(parameterList_->row(item)); });
}

void CMolConstantsDlg::FillModelList() {
  modelList_->clear();
  for (const std::string &name : ListModelNames(doc_.IniPath()))
    modelList_->addItem(QString::fromStdString(name));
  // modelIndex counts from 1 and the combo from 0, so model 1 is entry 0 and a modelIndex of 0
  // selects nothing.
  modelList_->setCurrentIndex(doc_.modelIndex - 1);
}

void CMolConstantsDlg::FillStateLists() {
  groundTypeList_->clear();
  excitedTypeList_->clear();
  // Without a model both type lists stay empty.
  if (!doc_.HasModel()) return;
  const int types = doc_.model.StaNum();
  for (int i = 0; i < types; ++i) {
    groundTypeList_->addItem(Text(doc_.model.StName(i)));
    excitedTypeList_->addItem(Text(doc_.model.StName(i)));
  }
  groundTypeList_->setCurrentIndex(doc_.groundType);
  excitedTypeList_->setCurrentIndex(doc_.excitedType);
}

QString CMolConstantsDlg::ConstantRow(StateSide side, int i) const {
  const bool ground = side == StateSide::Ground;
  const int type = ground ? doc_.groundType : doc_.excitedType;
  // fitFlags holds every ground flag first, then the excited ones. With 4 ground constants,
  // excited row 2 uses flag 6.
  const double value = ground ? values_.groundConst[static_cast<std::size_t>(i)]
                              : values_.excitedConst[static_cast<std::size_t>(i)];
  const std::size_t flagIndex =
      static_cast<std::size_t>(i) + (ground ? 0 : values_.groundConst.size());
  const bool fitted = values_.fitFlags[flagIndex] != 0;
  // A row reads like "(*) name = 1.5": the mark shows whether the fit flag is set, and %g drops
  // trailing zeros.
  return QString::fromStdString((fitted ? "(*) " : "( ) ") +
                                Format("%s%s%g", doc_.model.ConName(type, i), " = ", value));
}

QString CMolConstantsDlg::ParameterRow(int i) const {
  return QString::fromStdString(Format(" %s%s%g", doc_.model.ParName(kFirstModelParam + i), " = ",
                                       values_.modelParams[static_cast<std::size_t>(i)]));
}

void CMolConstantsDlg::FillConstantList(StateSide side) {
  QListWidget *list = side == StateSide::Ground ? groundList_ : excitedList_;
  const auto &values = side == StateSide::Ground ? values_.groundConst : values_.excitedConst;
  list->clear();
  for (std::size_t i = 0; i < values.size(); ++i)
    list->addItem(ConstantRow(side, static_cast<int>(i)));
}

void CMolConstantsDlg::FillParameterList() {
  parameterList_->clear();
  for (std::size_t i = 0; i < values_.modelParams.size(); ++i)
    parameterList_->addItem(ParameterRow(static_cast<int>(i)));
}

// The constructor and ChooseModel pass true and the state and microwave switches pass false, so
// only the first two give the text a leading blank.
void CMolConstantsDlg::SetDynamicText(bool leadingBlank) {
  const int type = dynExcited_ != 0 ? doc_.excitedType : doc_.groundType;
  std::string name;
  // The name is looked up only when there is a model and the index is inside the current type's
  // constants; otherwise only the suffix shows.
  if (doc_.HasModel() && dynIndex_ >= 0 && dynIndex_ < doc_.model.ConNum(type)) {
    const char *n = doc_.model.ConName(type, dynIndex_);
    name = n != nullptr ? n : "";
  }
  dynText_ = QString::fromStdString((leadingBlank ? " " : "") + name +
                                    (dynExcited_ != 0 ? kExcitedSuffix : kGroundSuffix));
  dynamicField_->setText(dynText_);
}

QString CMolConstantsDlg::dynamicText() const { return dynText_; }

void CMolConstantsDlg::UpdateEditButton() {
  // Edit is usable while either list has a selected row.
  editButton_->setEnabled(!groundList_->selectedItems().isEmpty() ||
                          !excitedList_->selectedItems().isEmpty());
}

void CMolConstantsDlg::ApplyMicrowaveEnabling() {
  // While the microwave value is set, the excited list and type, the origin and its Fit box are
  // disabled.
  const bool electronic = values_.microwave == 0;
  for (QWidget *w : std::initializer_list<QWidget *>{excitedList_, excitedTypeList_, originField_,
                                                     fitOriginBox_})
    w->setEnabled(electronic);
}

void CMolConstantsDlg::MoreLess() {
  // The button's text holds the state. Showing More means folded, so this press unfolds, and each
  // call flips the state.
  expanded_ = moreLessButton_->text() == MoreText();
  moreLessButton_->setText(expanded_ ? LessText() : MoreText());
  parametersGroup_->setVisible(expanded_);
  parametersGroup_->setEnabled(expanded_);
  // Everything still in view is usable again, bar the rules that follow.
  for (QWidget *w : upperPart_->findChildren<QWidget *>()) w->setEnabled(true);
  // The blanket re-enabling above undoes the Edit and microwave rules, so both are applied again
  // after it.
  UpdateEditButton();
  // If folding hid or disabled the control that had the focus, the focus moves to the next one.
  if (focusWidget() == nullptr || !focusWidget()->isEnabled() || !focusWidget()->isVisibleTo(this))
    focusNextChild();
  ApplyMicrowaveEnabling();
  // With the fixed size constraint, this shrinks or grows the height to fit whether the group is
  // shown.
  adjustSize();
}

void CMolConstantsDlg::EditSelected() {
  const QList<QListWidgetItem *> ground = groundList_->selectedItems();
  // When both lists have a selection, the ground one is edited.
  if (!ground.isEmpty()) {
    EditConstantRow(StateSide::Ground, groundList_->row(ground.first()));
    return;
  }
  const QList<QListWidgetItem *> excited = excitedList_->selectedItems();
  if (!excited.isEmpty()) EditConstantRow(StateSide::Excited, excitedList_->row(excited.first()));
}

void CMolConstantsDlg::EditConstantRow(StateSide side, int row) {
  const bool ground = side == StateSide::Ground;
  auto &values = ground ? values_.groundConst : values_.excitedConst;
  // Guards against row -1 and rows past the values, for example after a list was cleared.
  if (row < 0 || static_cast<std::size_t>(row) >= values.size()) return;
  const std::size_t flagIndex =
      static_cast<std::size_t>(row) + (ground ? 0 : values_.groundConst.size());
  const int type = ground ? doc_.groundType : doc_.excitedType;
  double value = values[static_cast<std::size_t>(row)];
  int fit = values_.fitFlags[flagIndex];
  // The editor works on local copies, so Cancel leaves both the value and the flag as they were.
  if (!editConstant_(Text(doc_.model.ConName(type, row)), value, fit)) return;
  // Only a changed value sets constantsChanged_. With the same value and fit going from 0 to 1,
  // the row is redrawn but constantsChanged_ stays false.
  const bool valueDiffers = value != values[static_cast<std::size_t>(row)];
  values[static_cast<std::size_t>(row)] = value;
  if (valueDiffers) constantsChanged_ = true;
  if (valueDiffers || fit != values_.fitFlags[flagIndex]) {
    // The flag is stored before the redraw because ConstantRow reads it.
    values_.fitFlags[flagIndex] = fit;
    QListWidget *list = ground ? groundList_ : excitedList_;
    list->item(row)->setText(ConstantRow(side, row));
  }
  values_.fitFlags[flagIndex] = fit;
}

void CMolConstantsDlg::EditParameterRow(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= values_.modelParams.size()) return;
  double value = values_.modelParams[static_cast<std::size_t>(row)];
  if (!editParameter_(Text(doc_.model.ParName(kFirstModelParam + row)), value)) return;
  values_.modelParams[static_cast<std::size_t>(row)] = value;
  parameterList_->item(row)->setText(ParameterRow(row));
  // Every OK marks a change, even when the value came back the same.
  constantsChanged_ = true;
}

void CMolConstantsDlg::ChooseStateType(StateSide side, int type) {
  const bool ground = side == StateSide::Ground;
  QComboBox *list = ground ? groundTypeList_ : excitedTypeList_;
  const int current = ground ? doc_.groundType : doc_.excitedType;
  // Choosing the current type again, or no entry, does nothing.
  if (type == current || type < 0) return;
  if (!messages().Ask(app::StateTypeQuestion(side), app::kSecurityCaption, MessageIcon::Question,
                      QuestionButtons::OkCancel)) {
    // Cancel puts the combo back on the document's current type.
    list->setCurrentIndex(current);
    return;
  }
  // SwitchStateType updates both doc_ and values_, and the combo then follows the new type.
  app::SwitchStateType(doc_, values_, side, type);
  list->setCurrentIndex(type);
  // The dynamic constant is reset to index 0 only when it is on the side being switched. That is
  // the excited side when dynExcited_ is set, and the ground side when it is clear.
  if ((dynExcited_ != 0) != ground) {
    dynIndex_ = 0;
    SetDynamicText(false);
  }
  FillConstantList(side);
  UpdateEditButton();
}

void CMolConstantsDlg::ChooseModel(int entry) {
  // entry + 1 is the model number, so picking the model already in use does nothing.
  if (entry < 0 || entry + 1 == doc_.modelIndex) return;
  if (!messages().Ask(app::kModelQuestion, app::kSecurityCaption, MessageIcon::Question,
                      QuestionButtons::OkCancel) ||
      app::SwitchModel(doc_, values_, entry + 1) != app::ModelSwitch::Switched) {
    // After a No, or a switch that does not report Switched, the combo is put back on the
    // document's model and nothing is cleared.
    modelList_->setCurrentIndex(doc_.modelIndex - 1);
    return;
  }
  // Everything that belongs to the old model is cleared. The dynamic constant goes back to index 0
  // on the ground side before the lists are rebuilt.
  dynIndex_ = 0;
  dynExcited_ = 0;
  groundTypeList_->clear();
  excitedTypeList_->clear();
  groundList_->clear();
  excitedList_->clear();
  parameterList_->clear();
  dynamicField_->clear();

  // The fields show the new model's defaults, the temperature included.
  unitsList_->setCurrentIndex(values_.units >= 0 && values_.units < 3 ? values_.units : -1);
  // The five fields take their values from doc_.params; a missing entry shows as 0.
  for (int i = 0; i < 5; ++i)
    genericFields_[i]->SetValue(static_cast<std::size_t>(i) < doc_.params.size()
                                    ? doc_.params[static_cast<std::size_t>(i)]
                                    : 0.0);
  FillStateLists();
  SetDynamicText(true);
  FillConstantList(StateSide::Ground);
  FillConstantList(StateSide::Excited);
  FillParameterList();
  UpdateEditButton();
}

void CMolConstantsDlg::ToggleMicrowave(bool checked) {
  const bool toMicrowave = checked;
  // If the box already matches the stored value, nothing is asked.
  if ((values_.microwave != 0) == toMicrowave) return;
  if (!messages().Ask(app::MicrowaveQuestion(doc_, toMicrowave), app::kMicrowaveCaption,
                      MessageIcon::Error, QuestionButtons::OkCancel)) {
    microwaveBox_->setChecked(values_.microwave != 0);
    return;
  }
  app::SwitchMicrowave(doc_, values_, toMicrowave);
  microwaveBox_->setChecked(toMicrowave);
  ApplyMicrowaveEnabling();
  // The excited list has just been disabled, so a dynamic constant on the excited side moves to
  // ground index 0.
  if (toMicrowave && dynExcited_ != 0) {
    dynIndex_ = 0;
    dynExcited_ = 0;
    SetDynamicText(false);
  }
}

void CMolConstantsDlg::accept() {
  // Fields of the folded half are read as well; show them if one is wrong.
  const auto read = [this](DoubleField *field, bool inParameters) -> std::optional<double> {
    // The folded half is unfolded only when it holds a bad number. Read's focus then lands on a
    // visible field, and good hidden fields are read without unfolding.
    if (inParameters && !expanded_ && !ParseDouble(field->text())) MoreLess();
    return field->Read(messages());
  };
  // Every field is read before anything is stored, so a refusal part way leaves values_ exactly as
  // it was.
  const std::optional<double> origin = read(originField_, false);
  if (!origin) return;
  double generic[5];
  for (int i = 0; i < 5; ++i) {
    const std::optional<double> v = read(genericFields_[i], true);
    if (!v) return;
    generic[i] = *v;
  }
  values_.origin = *origin;
  std::copy(generic, generic + 5, values_.generic);
  // With no unit selected, the stored units are kept.
  if (unitsList_->currentIndex() >= 0) values_.units = unitsList_->currentIndex();
  values_.fitOrigin = fitOriginBox_->isChecked() ? 1 : 0;
  // accept only updates values_; the document changes when Apply runs.
  QDialog::accept();
}

app::ConstantsDialogOutcome CMolConstantsDlg::Apply() {
  // result() is Accepted only after accept got through. Cancel or closing the window passes false,
  // even though row edits and switches may already have changed values_ or the document.
  return app::ApplyConstantsDialog(doc_, values_, result() == QDialog::Accepted);
}

app::ConstantsDialogOutcome MolConstantsCommand(QWidget *parent, CKestrelDoc &doc) {
  CMolConstantsDlg dlg(doc, parent);
  // The return value of exec is not needed, because Apply reads result() itself.
  dlg.exec();
  return dlg.Apply();
}

}  // namespace kestrel::dialogs
