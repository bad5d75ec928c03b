// The molecular-constants dialog: what it shows, its switches that act at
// once, and how its result is applied.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "dialog_fixture.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/mol_constants_dlg.h"

namespace kestrel::test {
namespace {

using app::StateSide;
using dialogs::CMolConstantsDlg;

class MolConstantsTest : public DialogTest {
 protected:
  std::unique_ptr<CMolConstantsDlg> Open() {
    // The default edit hook fails the test if called, so a test that edits a constant must install
    // its own with SetEditConstant.
    auto dlg = std::make_unique<CMolConstantsDlg>(*doc);
    // No companion dialog may open in a test unless one asks for it.
    dlg->SetEditConstant([](const QString &, double &, int &) {
      ADD_FAILURE() << "unexpected Edit constant";
      return false;
    });
    return dlg;
  }
  // The companion dialog answering OK with the given value and flag.
  static CMolConstantsDlg::EditConstantFn Answer(double value, int fit) {
    // Writes the value and fit flag into the out-parameters and returns true, as the companion
    // dialog does on OK.
    return [value, fit](const QString &, double &v, int &f) {
      v = value;
      f = fit;
      return true;
    };
  }
  static QStringList Rows(const QListWidget *list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }
};

TEST_F(MolConstantsTest, ShowsTheDocumentAsOpened) {
  // Rows show "(*)" for a set fit flag and "( )" otherwise, so setting flag 1 makes the Slope row
  // "(*) Slope = 1".
  doc->fitFlags[1] = 1;  // ground "Slope"
  doc->dynConstIndex = 2;
  auto dlg = Open();
  EXPECT_EQ(dlg->windowTitle(), "Molecular constants");
  EXPECT_FALSE(dlg->windowIcon().isNull());
  EXPECT_EQ(Rows(dlg->groundList()),
            QStringList({"( ) E0 = 10", "(*) Slope = 1", "( ) V = 0.5", "( ) Gap = 2"}));
  EXPECT_EQ(dlg->dynamicText(), " V         GROUND state");
  EXPECT_EQ(dlg->modelList()->currentText(), "Toy two-level (A)");
  EXPECT_EQ(dlg->modelList()->count(), 4);
  EXPECT_EQ(dlg->groundTypeList()->count(), 2);
  EXPECT_EQ(dlg->groundTypeList()->itemText(1), "Single");
  EXPECT_EQ(Rows(dlg->parameterList()).first(), " Blocks = 3");
  EXPECT_EQ(dlg->genericField(1)->text(), "0.01");
  EXPECT_EQ(dlg->originField()->text(), "22500");
  EXPECT_TRUE(dlg->fitOriginBox()->isChecked());

  // The dialog opens folded, the parameters out of reach.
  EXPECT_FALSE(dlg->expanded());
  // MoreLess swaps the button text between "&More>>" and "<<&Less", enables the parameters group
  // and makes the dialog taller, not wider.
  EXPECT_EQ(dlg->moreLessButton()->text(), "&More>>");
  EXPECT_FALSE(dlg->parametersGroup()->isEnabled());
  const int foldedHeight = dlg->sizeHint().height();
  const int width = dlg->sizeHint().width();
  dlg->MoreLess();
  EXPECT_TRUE(dlg->expanded());
  EXPECT_EQ(dlg->moreLessButton()->text(), "<<&Less");
  EXPECT_TRUE(dlg->parametersGroup()->isEnabled());
  EXPECT_GT(dlg->sizeHint().height(), foldedHeight);
  EXPECT_EQ(dlg->sizeHint().width(), width);

  // The dialog paints itself in the document's colours.
  const dialogs::Rgb back = dialogs::ColorParts(doc->dialogColor);
  // ColorParts splits dialogColor into r, g and b, which must match the window colour of the
  // palette.
  EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(back.r, back.g, back.b));
}

TEST_F(MolConstantsTest, EditIsEnabledOnlyWithASelectedConstant) {
  auto dlg = Open();
  EXPECT_FALSE(dlg->editButton()->isEnabled());
  dlg->excitedList()->setCurrentRow(1);
  EXPECT_TRUE(dlg->editButton()->isEnabled());
  // MoreLess enables the controls in view, but the Edit button still follows the selection.
  dlg->MoreLess();  // enabling everything in view keeps the rule
  dlg->excitedList()->clearSelection();
  EXPECT_FALSE(dlg->editButton()->isEnabled());

  // "&Edit" takes the ground row before the excited one.
  dlg->excitedList()->setCurrentRow(1);
  // With a ground row and an excited row both current, EditSelected takes the ground one: row 3 is
  // "Gap".
  dlg->groundList()->setCurrentRow(3);
  QString edited;
  dlg->SetEditConstant([&](const QString &name, double &, int &) {
    edited = name;
    return false;
  });
  dlg->EditSelected();
  EXPECT_EQ(edited, "Gap");
}

TEST_F(MolConstantsTest, OkWithoutChangesAppliesOnlyTheFitFlags) {
  // Values that do not survive a 15-digit display must not turn an
  // untouched dialog into an edit.
  doc->groundConst[2] = 0.1 + 0.2;
  doc->groundConstBackup = doc->groundConst;
  doc->Te = 1.0 / 3.0;
  doc->TeBackup = 0.0;
  auto dlg = Open();
  dlg->SetEditConstant(Answer(1.0, 1));  // same value, new flag
  // Same value with a new flag: the row shows "(*)" but constantsChanged stays false. Apply then
  // updates only the fit flags, without recalculation, modification or an undo point.
  dlg->EditConstantRow(StateSide::Ground, 1);
  EXPECT_EQ(dlg->groundList()->item(1)->text(), "(*) Slope = 1");
  EXPECT_FALSE(dlg->constantsChanged());
  dlg->accept();
  const auto outcome = dlg->Apply();
  EXPECT_FALSE(outcome.repaint);
  EXPECT_FALSE(outcome.restructured);
  EXPECT_EQ(doc->nTransitions, 0) << "no recalculation";
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->fitFlags, std::vector<int>({0, 1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(doc->groundConst[2], 0.1 + 0.2);
  EXPECT_EQ(doc->Te, 1.0 / 3.0);
  EXPECT_EQ(doc->TeBackup, 0.0) << "no undo point without a change";
}

TEST_F(MolConstantsTest, ChangedConstantBecomesUndoable) {
  doc->groundConst[0] = 1.5;
  doc->groundConstBackup[0] = 1.5;
  auto dlg = Open();
  dlg->SetEditConstant(Answer(1.6, 0));
  dlg->EditConstantRow(StateSide::Ground, 0);
  EXPECT_EQ(dlg->groundList()->item(0)->text(), "( ) E0 = 1.6");
  EXPECT_TRUE(dlg->constantsChanged());
  // The edit lives in the dialog until it is accepted and applied.
  EXPECT_EQ(doc->groundConst[0], 1.5) << "nothing applied before the dialog closes";
  dlg->accept();
  const auto outcome = dlg->Apply();
  EXPECT_TRUE(outcome.repaint);
  EXPECT_FALSE(outcome.restructured);
  // Apply stores 1.6, keeps 1.5 as the backup and recalculates, so nTransitions becomes positive
  // and UndoConstants returns 1.5.
  EXPECT_EQ(doc->groundConst[0], 1.6);
  EXPECT_EQ(doc->groundConstBackup[0], 1.5);
  EXPECT_GT(doc->nTransitions, 0);
  ASSERT_TRUE(doc->CanUndoConstants());
  doc->UndoConstants();
  EXPECT_EQ(doc->groundConst[0], 1.5);
}

TEST_F(MolConstantsTest, CancelAfterEditsChangesNothing) {
  auto dlg = Open();
  dlg->SetEditConstant(Answer(99.0, 1));
  dlg->EditConstantRow(StateSide::Excited, 0);
  dlg->originField()->setText("123");
  // After an excited edit and a typed origin, rejecting makes Apply leave the constants, Te and
  // the flags as they were.
  dlg->reject();
  const std::vector<int> flags = doc->fitFlags;
  const auto outcome = dlg->Apply();
  EXPECT_FALSE(outcome.repaint);
  EXPECT_EQ(doc->excitedConst[0], 10.0);
  EXPECT_EQ(doc->Te, 22500.0);
  EXPECT_EQ(doc->fitFlags, flags);
}

TEST_F(MolConstantsTest, FieldValuesAreReadOnOkAndBadNumbersRefused) {
  auto dlg = Open();
  dlg->show();
  dlg->MoreLess();
  // Non-numeric text is refused on OK: the dialog stays open, a message is shown, and params[0]
  // keeps 10.
  dlg->genericField(0)->setText("twelve");
  dlg->accept();
  EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
  EXPECT_NE(MessageTexts().find("Please enter a number."), std::string::npos);
  EXPECT_EQ(doc->params[0], 10.0);

  // Surrounding blanks and exponent form are accepted, giving 25.
  dlg->genericField(0)->setText(" 2.5e1 ");
  dlg->originField()->setText("100.25");
  // Units index 1 is stored as params[6] = 1. The changed origin keeps its old 22500 in TeBackup,
  // and unchecking the box clears the last fit flag.
  dlg->unitsList()->setCurrentIndex(1);
  dlg->fitOriginBox()->setChecked(false);
  dlg->accept();
  EXPECT_FALSE(dlg->isVisible());
  const auto outcome = dlg->Apply();
  EXPECT_TRUE(outcome.repaint);
  EXPECT_EQ(doc->params[0], 25.0);
  EXPECT_EQ(doc->params[6], 1.0);
  EXPECT_EQ(doc->Te, 100.25);
  EXPECT_EQ(doc->TeBackup, 22500.0);
  EXPECT_EQ(doc->fitFlags.back(), 0);
}

TEST_F(MolConstantsTest, UnknownUnitIsKept) {
  // A unit value with no list entry is kept as it is, and no message is shown.
  doc->params[6] = 5.0;
  auto dlg = Open();
  dlg->originField()->setText("22501");
  dlg->accept();
  EXPECT_TRUE(dlg->Apply().repaint);
  EXPECT_EQ(doc->Te, 22501.0);
  EXPECT_EQ(doc->params[6], 5.0);
  EXPECT_TRUE(host.messages.messages.empty());
}

TEST_F(MolConstantsTest, ModelParameterEdit) {
  auto dlg = Open();
  dlg->SetEditParameter([](const QString &name, double &v) {
    EXPECT_EQ(name, "Blocks");
    v = 5;
    return true;
  });
  // The parameter list's row 0, "Blocks", is stored in params[7] once the dialog is accepted and
  // applied.
  dlg->EditParameterRow(0);
  EXPECT_EQ(dlg->parameterList()->item(0)->text(), " Blocks = 5");
  dlg->accept();
  EXPECT_TRUE(dlg->Apply().repaint);
  EXPECT_EQ(doc->params[7], 5.0);
}

TEST_F(MolConstantsTest, GroundTypeSwitchSurvivesCancel) {
  AssignLines(2);
  doc->fitFlags = {1, 1, 0, 0, 1, 0, 0, 0, 1};
  // Flag layout before the switch: four ground flags (1,1,0,0), four excited flags (1,0,0,0) and
  // the origin flag (1).
  doc->SetModifiedFlag(false);
  host.messages.answers = {true};
  auto dlg = Open();
  dlg->groundTypeList()->setCurrentIndex(1);
  // Once the Security question is confirmed, the type switch is applied to the document at once:
  // type 1 defaults {100, 3}, the backup equal to them, and 2 ground + 4 excited + 1 origin = 7
  // flags.
  dlg->ChooseStateType(StateSide::Ground, 1);
  ASSERT_EQ(host.messages.questions.size(), 1u);
  EXPECT_EQ(host.messages.questions[0].text, "Do you really want to change the ground state type?");
  EXPECT_EQ(host.messages.questions[0].caption, "Security");
  EXPECT_EQ(host.messages.questions[0].icon, MessageIcon::Question);
  // At once in the document: the type, its defaults and their undo copy.
  EXPECT_EQ(doc->groundType, 1);
  EXPECT_EQ(doc->groundConst, std::vector<double>({100.0, 3.0}));
  EXPECT_EQ(doc->groundConstBackup, doc->groundConst);
  EXPECT_EQ(doc->fitFlags.size(), 2u + 4u + 1u);
  EXPECT_EQ(Rows(dlg->groundList()), QStringList({"( ) E0 = 100", "( ) Slope = 3"}));
  EXPECT_EQ(dlg->dynamicText(), "E0         GROUND state") << "no leading blank now";

  dlg->reject();
  const auto outcome = dlg->Apply();
  // Cancel does not undo the type switch. Apply reports a restructure, drops the assignments and
  // recalculates. The flags become 0,0 for the new ground constants, then the excited 1,0,0,0 and
  // the origin 1 as before.
  EXPECT_TRUE(outcome.restructured);
  EXPECT_TRUE(outcome.repaint);
  EXPECT_EQ(doc->groundType, 1);
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_GT(doc->nTransitions, 0);
  // Ground flags reset; the excited flags and the Te flag as they were.
  EXPECT_EQ(doc->fitFlags, std::vector<int>({0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(MolConstantsTest, StateTypeSwitchDeclinedOrUnchanged) {
  host.messages.answers = {false};
  auto dlg = Open();
  dlg->excitedTypeList()->setCurrentIndex(1);
  dlg->ChooseStateType(StateSide::Excited, 1);
  ASSERT_EQ(host.messages.questions.size(), 1u);
  EXPECT_EQ(host.messages.questions[0].text,
            "Do you really want to change the excited state type?");
  // A declined question sets the list back to the current type and leaves the document alone.
  // Choosing the type already in use asks nothing.
  EXPECT_EQ(dlg->excitedTypeList()->currentIndex(), 0) << "the list goes back";
  EXPECT_EQ(doc->excitedType, 0);
  dlg->ChooseStateType(StateSide::Excited, 0);  // closing on the current type
  EXPECT_EQ(host.messages.questions.size(), 1u);
  dlg->reject();
  EXPECT_FALSE(dlg->Apply().repaint);
}

TEST_F(MolConstantsTest, ExcitedTypeSwitchKeepsGroundFlags) {
  // Four ground flags (1,0,0,1), four excited flags (all 1) and the origin flag (0). After the
  // switch the ground flags and the origin flag stay, and the two new excited flags are 0.
  doc->fitFlags = {1, 0, 0, 1, 1, 1, 1, 1, 0};
  doc->dynConstExcited = 1;
  doc->dynConstIndex = 3;
  host.messages.answers = {true};
  auto dlg = Open();
  EXPECT_EQ(dlg->dynamicText(), " Gap         EXCITED state");
  dlg->ChooseStateType(StateSide::Excited, 1);
  EXPECT_EQ(dlg->dynamicText(), "E0         EXCITED state");
  dlg->accept();
  EXPECT_TRUE(dlg->Apply().restructured);
  EXPECT_EQ(doc->fitFlags, std::vector<int>({1, 0, 0, 1, 0, 0, 0}));
  // The dynamic constant had pointed at the excited "Gap", which the new type replaces. After
  // Apply it is index 0 with dynConstExcited 0.
  EXPECT_EQ(doc->dynConstIndex, 0);
  EXPECT_EQ(doc->dynConstExcited, 0);
}

TEST_F(MolConstantsTest, MicrowaveSwitchWarnsAndClearsAtOnce) {
  AssignLines(1);
  doc->dynConstExcited = 1;
  doc->dynConstIndex = 2;
  host.messages.answers = {true};
  auto dlg = Open();
  dlg->microwaveBox()->setChecked(true);
  dlg->ToggleMicrowave(true);
  ASSERT_EQ(host.messages.questions.size(), 1u);
  // With an assignment present, the question adds the line saying it will be lost and uses the
  // Error icon.
  EXPECT_EQ(host.messages.questions[0].text,
            "You are switching to microwave transitions\r\nCurrent assignment will be lost");
  EXPECT_EQ(host.messages.questions[0].caption, "Are you sure?");
  EXPECT_EQ(host.messages.questions[0].icon, MessageIcon::Error);
  // Confirming clears the assignments and moves the dynamic constant to the ground side before the
  // dialog closes. The excited list, its type list, the origin field and the origin fit box are
  // disabled.
  EXPECT_TRUE(doc->activeAssignments.empty()) << "cleared at once";
  EXPECT_EQ(doc->dynConstExcited, 0);
  EXPECT_EQ(dlg->dynamicText(), "E0         GROUND state");
  for (QWidget *w : std::initializer_list<QWidget *>{dlg->excitedList(), dlg->excitedTypeList(),
                                                     dlg->originField(), dlg->fitOriginBox()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

  // Cancelling the dialog keeps the mode; the assignment stays lost.
  dlg->reject();
  // Rejecting leaves microwave at 0, but the cleared assignments are not restored.
  EXPECT_FALSE(dlg->Apply().repaint);
  EXPECT_EQ(doc->microwave, 0);
  EXPECT_TRUE(doc->activeAssignments.empty());
}

TEST_F(MolConstantsTest, MicrowaveSwitchDeclinedOrConfirmedWithOk) {
  // Answers are used in order: the first question is declined, the second confirmed.
  host.messages.answers = {false, true};
  auto dlg = Open();
  dlg->microwaveBox()->setChecked(true);
  dlg->ToggleMicrowave(true);
  // With nothing assigned the question has no second line. Declining unchecks the box again and
  // leaves the excited controls enabled.
  EXPECT_EQ(host.messages.questions.back().text, "You are switching to microwave transitions\r\n");
  EXPECT_FALSE(dlg->microwaveBox()->isChecked()) << "the box returns";
  EXPECT_TRUE(dlg->excitedList()->isEnabled());
  dlg->microwaveBox()->setChecked(true);
  dlg->ToggleMicrowave(true);
  dlg->accept();
  const auto outcome = dlg->Apply();
  EXPECT_TRUE(outcome.restructured);
  EXPECT_EQ(doc->microwave, 1);

  // Opened in microwave mode, the excited controls are disabled at once and
  // stay so through More/Less.
  auto again = Open();
  // A dialog opened in microwave mode disables the excited controls from the start. MoreLess keeps
  // them disabled while the ground list stays usable.
  EXPECT_FALSE(again->excitedList()->isEnabled());
  again->MoreLess();
  EXPECT_FALSE(again->originField()->isEnabled());
  EXPECT_TRUE(again->groundList()->isEnabled());
  host.messages.answers = {true};
  again->microwaveBox()->setChecked(false);
  again->ToggleMicrowave(false);
  EXPECT_EQ(host.messages.questions.back().text, "You are switching to electronic transitions\r\n");
  EXPECT_TRUE(again->excitedTypeList()->isEnabled());
}

TEST_F(MolConstantsTest, ModelListChoices) {
  auto dlg = Open();
  // The list index is the model number minus one. Choosing the loaded model asks nothing.
  dlg->ChooseModel(kToyA - 1);  // the loaded model
  EXPECT_TRUE(host.messages.questions.empty());

  host.messages.answers = {false};
  dlg->modelList()->setCurrentIndex(kToyB - 1);
  dlg->ChooseModel(kToyB - 1);
  EXPECT_EQ(host.messages.questions.back().text, "Do you really want to change the model?");
  // A declined model switch puts the list back on toy A and keeps modelIndex.
  EXPECT_EQ(dlg->modelList()->currentIndex(), kToyA - 1);
  EXPECT_EQ(doc->modelIndex, kToyA);
  dlg->reject();
  EXPECT_FALSE(dlg->Apply().repaint);
}

TEST_F(MolConstantsTest, FailedModelSwitchPutsEverythingBack) {
  host.messages.answers = {true, true};
  auto dlg = Open();
  // A confirmed ground type switch comes first, so the later restore must bring back this changed
  // type too.
  dlg->ChooseStateType(StateSide::Ground, 1);
  host.messages.Clear();
  host.messages.answers = {true};
  const std::vector<double> ground = doc->groundConst;
  dlg->modelList()->setCurrentIndex(kToyMissing - 1);
  // The model's library file is missing. The loader's one message is shown, and the model, type,
  // constants, name, list choice and ground rows all return to their state before the choice.
  dlg->ChooseModel(kToyMissing - 1);
  EXPECT_EQ(host.messages.messages.size(), 1u) << "the loader tells why";
  EXPECT_EQ(doc->modelIndex, kToyA);
  EXPECT_EQ(doc->groundType, 1);
  EXPECT_EQ(doc->groundConst, ground);
  EXPECT_EQ(doc->modelName, "Toy two-level (A)");
  EXPECT_EQ(dlg->modelList()->currentIndex(), kToyA - 1);
  EXPECT_EQ(dlg->groundList()->count(), 2);
}

TEST_F(MolConstantsTest, ModelSwitchLoadsDefaults) {
  AssignLines(1);
  doc->groundType = 1;
  ASSERT_EQ(doc->ReloadModel(), 1);
  doc->params[1] = 0.5;
  doc->dynConstIndex = 1;
  // Custom settings of the old model: a changed parameter, a moved dynamic constant and a level
  // filter. All are replaced by the switch.
  doc->levelSelection = std::make_unique<LevelFilter>(2, 2);
  host.messages.answers = {true};
  auto dlg = Open();
  dlg->MoreLess();
  // The switch is applied at once: the new model's defaults (type 0, params[1] 0.01, four
  // parameter rows) and no level filter.
  dlg->ChooseModel(kToyB - 1);
  EXPECT_EQ(doc->modelIndex, kToyB);
  EXPECT_EQ(doc->levelSelection, nullptr) << "it described the old model's levels";
  EXPECT_EQ(doc->groundType, 0);
  EXPECT_EQ(dlg->dynamicText(), " E0         GROUND state");
  EXPECT_EQ(dlg->parameterList()->count(), 4);
  EXPECT_EQ(dlg->genericField(1)->text(), "0.01");
  EXPECT_EQ(dlg->groundTypeList()->currentIndex(), 0);
  EXPECT_EQ(Rows(dlg->groundList()).first(), "( ) E0 = 10");
  dlg->reject();
  // Reject still keeps the switch. Apply restructures to toy B's eleven parameters, drops the
  // assignments and leaves only the origin fit flag set.
  const auto outcome = dlg->Apply();
  EXPECT_TRUE(outcome.restructured);
  EXPECT_EQ(doc->params.size(), 11u);
  EXPECT_EQ(doc->params[1], 0.01);
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_EQ(doc->levelSelection, nullptr);
  EXPECT_EQ(doc->fitFlags, std::vector<int>({0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(EditConstantDlg, ReturnsValueAndFlagOrRefuses) {
  RecordingMessages messages;
  dialogs::CEditConstantDlg dlg("Gap", 2.0, 0, messages);
  EXPECT_EQ(dlg.windowTitle(), "Edit constant");
  EXPECT_EQ(dlg.valueField()->text(), "2");
  dlg.show();
  // A decimal comma is refused. Afterwards the value field has the focus, or no widget has focus
  // at all.
  dlg.valueField()->setText("2,5");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Please enter a number.");
  EXPECT_TRUE(dlg.valueField()->hasFocus() || QApplication::focusWidget() == nullptr);
  dlg.valueField()->setText("2.5");
  dlg.fitBox()->setChecked(true);
  // A valid value with the box checked is accepted, and the dialog returns 2.5 and fit flag 1.
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.value(), 2.5);
  EXPECT_EQ(dlg.fit(), 1);
}

}  // namespace
}  // namespace kestrel::test
