// The small dialogs: their number fields' refusals, the parameters dialog,
// and the colour choice.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <ostream>

#include "dialog_fixture.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/parameters_dlg.h"
#include "ui/dialogs/small_dialogs.h"

namespace kestrel::test {
namespace {

using namespace dialogs;

// FormatDouble keeps fifteen significant digits, so 0.1 + 0.2 prints as "0.3" and 1/3 stops after
// fifteen threes. Whole values print with no decimal point, and very small ones switch to exponent
// form.
TEST(NumberText, FifteenDigitsInTheCLocale) {
  EXPECT_EQ(FormatDouble(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatDouble(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(FormatDouble(22500.0), "22500");
  EXPECT_EQ(FormatDouble(2.5e-17), "2.5e-17");
  // ParseDouble ignores blanks around the number and accepts an exponent or a bare leading point.
  // It returns an optional, which is empty for any text it refuses.
  EXPECT_EQ(ParseDouble(" 1.5e3 "), 1500.0);
  EXPECT_EQ(ParseDouble("-.5"), -0.5);
  // These are refused: empty or blank text, a decimal comma, trailing letters, an inner space, and
  // non-finite values, including "1e999", which overflows a double.
  for (const char *bad : {"", "  ", "1,5", "1.5x", "abc", "inf", "nan", "1e999", "1 2"})
    EXPECT_FALSE(ParseDouble(QString::fromLatin1(bad))) << bad;
  EXPECT_EQ(ParseInt(" 10000"), 10000);
  // ParseInt refuses fractions and exponent notation, so "1e4" fails even though it equals 10000.
  // "99999999999" is refused as too large.
  for (const char *bad : {"", "1.5", "10000x", "99999999999", "1e4"})
    EXPECT_FALSE(ParseInt(QString::fromLatin1(bad))) << bad;
}

// One range-limited field: what it refuses, with which message, and what it
// accepts.
struct RangeCase {
  // This name becomes the test-name suffix through the name generator lambda of each
  // instantiation.
  const char *name;
  const char *text;
  bool accepted;
  const char *message;  // when refused
};
// gtest calls PrintTo to show a failing parameter as its name and text, not as raw bytes.
void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name << " \"" << c.text << '"'; }

class OffsetScaleRange : public ::testing::TestWithParam<RangeCase> {};

// A refused value keeps the dialog on screen after accept(), so visibility after accept tells the
// two outcomes apart.
TEST_P(OffsetScaleRange, YScaleField) {
  const RangeCase &c = GetParam();
  RecordingMessages messages;
  // The offset starts at 0.1 and the scale at 0.8; the checks below compare against these starting
  // values.
  CPlotOffsetDlg dlg(0.1, 0.8, messages);
  EXPECT_EQ(dlg.windowTitle(), "Dialog");
  EXPECT_FALSE(dlg.windowIcon().isNull());
  // The dialog is shown first so that isVisible() reports whether accept() closed it.
  dlg.show();
  dlg.scaleField()->setText(QString::fromLatin1(c.text));
  dlg.accept();
  EXPECT_EQ(dlg.isVisible(), !c.accepted);
  if (c.accepted) {
    EXPECT_TRUE(messages.messages.empty());
    // An accepted scale equals what ParseDouble makes of the same text, so "1" gives 1.0. The
    // offset field was never touched, so it stays 0.1.
    EXPECT_EQ(dlg.scale(), ParseDouble(QString::fromLatin1(c.text)).value());
    EXPECT_EQ(dlg.offset(), 0.1);
  } else {
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, c.message);
    EXPECT_EQ(dlg.scale(), 0.8) << "the old value stays";
  }
}

// Both bounds, 0 and 1, are accepted. Values just outside either bound and non-numeric text all
// get the same message.
INSTANTIATE_TEST_SUITE_P(
    PlotOffsetDlg, OffsetScaleRange,
    ::testing::Values(
        RangeCase{"OnePointFive", "1.5", false, "Please enter a number between 0 and 1."},
        RangeCase{"Negative", "-0.01", false, "Please enter a number between 0 and 1."},
        RangeCase{"NotANumber", "half", false, "Please enter a number between 0 and 1."},
        RangeCase{"Zero", "0", true, ""}, RangeCase{"One", "1", true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

class MemoryRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(MemoryRange, SizeField) {
  const RangeCase &c = GetParam();
  RecordingMessages messages;
  // The size starts at 20000, and a refused entry must leave it there.
  CMemoryDlg dlg(20000, messages);
  dlg.show();
  dlg.sizeField()->setText(QString::fromLatin1(c.text));
  dlg.accept();
  EXPECT_EQ(dlg.isVisible(), !c.accepted);
  if (c.accepted) {
    EXPECT_EQ(dlg.memorySize(), ParseInt(QString::fromLatin1(c.text)).value());
  } else {
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, c.message);
    EXPECT_EQ(dlg.memorySize(), 20000);
  }
}

// Both limits are inclusive. "10000.5" lies inside the range but is still refused, because
// ParseInt takes no fraction.
INSTANTIATE_TEST_SUITE_P(
    MemoryDlg, MemoryRange,
    ::testing::Values(RangeCase{"BelowBase", "9999", false,
                                "Please enter an integer between 10000 and 1000000."},
                      RangeCase{"AboveMillion", "1000001", false,
                                "Please enter an integer between 10000 and 1000000."},
                      RangeCase{"Fraction", "10000.5", false,
                                "Please enter an integer between 10000 and 1000000."},
                      RangeCase{"Base", "10000", true, ""},
                      RangeCase{"Million", "1000000", true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

class TitleRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TitleRange, PositionField) {
  const RangeCase &c = GetParam();
  RecordingMessages messages;
  // A refused position also keeps the old title "Band A". The two fields are therefore stored
  // together or not at all.
  CPlotTitleDlg dlg("Band A", 90.0, messages);
  EXPECT_EQ(dlg.windowTitle(), "Plot title");
  dlg.show();
  dlg.titleField()->setText("Band B");
  dlg.positionField()->setText(QString::fromLatin1(c.text));
  dlg.accept();
  EXPECT_EQ(dlg.isVisible(), !c.accepted);
  EXPECT_EQ(dlg.title(), c.accepted ? "Band B" : "Band A");
  if (!c.accepted) {
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, c.message);
  }
}

// The bounds 0 and 100 are accepted, and 100.5 is just over the top.
INSTANTIATE_TEST_SUITE_P(PlotTitleDlg, TitleRange,
                         ::testing::Values(RangeCase{"Top", "100", true, ""},
                                           RangeCase{"Bottom", "0", true, ""},
                                           RangeCase{"AboveTop", "100.5", false,
                                                     "Please enter a number between 0 and 100."}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ColorChoiceDlg, OpensOnTheIndexAndReturnsTheClickedOne) {
  CColorChoiceDlg red(3);
  EXPECT_EQ(red.windowTitle(), "Choose the color");
  // button(n) is addressed by colour index, so index 3 opens with "Red" checked.
  EXPECT_TRUE(red.button(3)->isChecked());
  EXPECT_EQ(red.button(3)->text(), "Red");
  red.button(2)->click();
  EXPECT_EQ(red.colorIndex(), 2);
  // The buttons form one exclusive group, so clicking button 2 unchecks button 3.
  EXPECT_FALSE(red.button(3)->isChecked());
  // Indexes 0, 5 and -1 name no button. The dialog then checks button 1 and reports 1 as its
  // choice.
  for (int odd : {0, 5, -1}) {
    CColorChoiceDlg dlg(odd);
    EXPECT_TRUE(dlg.button(1)->isChecked()) << odd;
    EXPECT_EQ(dlg.colorIndex(), 1) << "OK takes what is shown";
  }
}

// Controls carry readable names and keep their numeric ids, by which the
// colour buttons, for one, are still found.
TEST(ColorChoiceDlg, ControlsAreNamedAndFoundByTheirIds) {
  CColorChoiceDlg dlg(1);
  const struct {
    int id;
    const char *name;
  } cases[] = {{1005, "black"}, {1006, "green"}, {1007, "red"}, {1008, "blue"}};
  for (const auto &c : cases) {
    // FindControl looks controls up by numeric id. Subtracting 1004 from the id gives the colour
    // index, so id 1005 is button(1).
    QWidget *w = FindControl(&dlg, c.id);
    ASSERT_NE(w, nullptr) << c.id;
    EXPECT_EQ(w->objectName(), c.name);
    EXPECT_EQ(w, dlg.button(c.id - 1004));
  }
  // One past the last colour id finds no control and yields nullptr.
  EXPECT_EQ(FindControl(&dlg, 1009), nullptr);
}

// The three-way question of the message boxes: each button gives its
// answer, and a box closed without one calls the request off.
TEST(QtMessageSinkTest, YesNoCancelQuestionAnswersWithTheButtonPressed) {
  const struct {
    const char *name;
    QMessageBox::StandardButton press;  // NoButton: the box is closed
    Choice expected;
  } cases[] = {{"Yes", QMessageBox::Yes, Choice::Yes},
               {"No", QMessageBox::No, Choice::No},
               {"Cancel", QMessageBox::Cancel, Choice::Cancel},
               {"closed", QMessageBox::NoButton, Choice::Cancel}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    // AskYesNoCancel blocks in the modal box's own event loop, so the answer is queued on a zero
    // timer before the call. The timer fires inside that loop once the box is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      // An ASSERT inside the lambda returns only from the lambda, not from the test.
      ASSERT_NE(box, nullptr);
      shown = box->text();
      // Rejecting the box closes it without any button; per the last case, that counts as Cancel.
      if (c.press == QMessageBox::NoButton)
        box->reject();
      else
        box->button(c.press)->click();
    });
    QtMessageSink sink;
    EXPECT_EQ(sink.AskYesNoCancel("Save changes to a.kst?", "Kestrel", MessageIcon::Question),
              c.expected);
    EXPECT_EQ(shown, "Save changes to a.kst?");
  }
}

// DialogTest supplies doc, host and OnNextModal, which answers the next modal dialog with OK
// (true) or Cancel (false) after running the given callback.
class ParametersTest : public DialogTest {};

TEST_F(ParametersTest, UnknownUnitIsKept) {
  // A units value of 5.0 matches no entry of the units list, so the list shows no selection.
  // Accepting then keeps the 5.0 instead of replacing it.
  doc->params[6] = 5.0;  // from a project written elsewhere
  CParametersDlg dlg(*doc);
  EXPECT_EQ(dlg.unitsList()->currentIndex(), -1);
  dlg.accept();
  ASSERT_TRUE(app::ApplyRunParameters(*doc, dlg.parameters()));
  EXPECT_EQ(doc->params[6], 5.0);
}

TEST_F(ParametersTest, OkRecalculatesEvenWithoutChanges) {
  ASSERT_EQ(doc->nTransitions, 0);
  // OK is pressed with nothing typed, yet ParametersCommand still recalculates: the transition
  // count rises from 0 and the document is marked modified.
  OnNextModal(nullptr, true);
  EXPECT_TRUE(ParametersCommand(nullptr, *doc));
  EXPECT_GT(doc->nTransitions, 0);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ParametersTest, CancelChangesNothing) {
  // The 300 typed into field 0 is discarded by Cancel, so params[0] keeps its 10.0 and no
  // calculation runs.
  OnNextModal([](QDialog *d) { static_cast<CParametersDlg *>(d)->field(0)->setText("300"); },
              false);
  EXPECT_FALSE(ParametersCommand(nullptr, *doc));
  EXPECT_EQ(doc->params[0], 10.0);
  EXPECT_EQ(doc->nTransitions, 0);
}

TEST_F(ParametersTest, ShowsAndWritesEveryParameter) {
  doc->groundConst[0] = 7.0;  // not an undo point: parameters are no constants
  CParametersDlg dlg(*doc);
  EXPECT_EQ(dlg.windowTitle(), "Change parameters");
  EXPECT_EQ(dlg.field(5)->text(), "0.001");
  ASSERT_EQ(dlg.parameterList()->count(), 3);
  EXPECT_EQ(dlg.parameterList()->item(1)->text(), " Scale = 1");
  // Edit stays disabled until a row of the parameter list is selected.
  EXPECT_FALSE(dlg.editButton()->isEnabled());
  dlg.parameterList()->setCurrentRow(1);
  EXPECT_TRUE(dlg.editButton()->isEnabled());
  // SetEditParameter replaces the editor that EditSelected opens. The callback gets the name and
  // the value by reference and returns true to keep the value, so row 1 then reads " Scale = 2".
  dlg.SetEditParameter([](const QString &name, double &v) {
    EXPECT_EQ(name, "Scale");
    v = 2.0;
    return true;
  });
  dlg.EditSelected();
  EXPECT_EQ(dlg.parameterList()->item(1)->text(), " Scale = 2");
  dlg.field(5)->setText("0.002");
  dlg.unitsList()->setCurrentIndex(2);
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // Accepting alone does not touch the document; ApplyRunParameters writes the dialog's values and
  // recalculates.
  ASSERT_TRUE(app::ApplyRunParameters(*doc, dlg.parameters()));
  EXPECT_EQ(doc->params[5], 0.002);
  EXPECT_EQ(doc->params[6], 2.0);
  EXPECT_EQ(doc->params[8], 2.0);
  EXPECT_NE(doc->groundConstBackup[0], 7.0);
  EXPECT_GT(doc->nTransitions, 0);
}

TEST_F(ParametersTest, EditParameterDialogRefusesText) {
  RecordingMessages messages;
  // "one" is refused with one message and the dialog stays open. "-1e-3" is then accepted, because
  // this field has no range limit, unlike the range fields above.
  CEditParameterDlg dlg("Scale", 1.0, messages);
  EXPECT_EQ(dlg.windowTitle(), "Edit parameter");
  dlg.show();
  dlg.valueField()->setText("one");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(messages.messages.size(), 1u);
  dlg.valueField()->setText("-1e-3");
  dlg.accept();
  EXPECT_EQ(dlg.value(), -1e-3);
}

TEST_F(ParametersTest, SmallCommandsStoreOnOkOnly) {
  // With Cancel, the typed 50000 is dropped. With OK, it is stored, but memory size alone triggers
  // no recalculation.
  OnNextModal([](QDialog *d) { static_cast<CMemoryDlg *>(d)->sizeField()->setText("50000"); },
              false);
  EXPECT_FALSE(MemoryCommand(nullptr, *doc));
  EXPECT_EQ(doc->memorySize, 10000);
  OnNextModal([](QDialog *d) { static_cast<CMemoryDlg *>(d)->sizeField()->setText("50000"); },
              true);
  EXPECT_TRUE(MemoryCommand(nullptr, *doc));
  EXPECT_EQ(doc->memorySize, 50000);
  EXPECT_EQ(doc->nTransitions, 0) << "no recalculation";

  int redraws = 0;
  // The listener counts update notifications. ColorCommand sends one even when the dialog is
  // cancelled.
  doc->AddUpdateListener([&] { ++redraws; });
  doc->colorIndex = 3;
  OnNextModal([](QDialog *d) { static_cast<CColorChoiceDlg *>(d)->button(4)->click(); }, false);
  EXPECT_FALSE(ColorCommand(nullptr, *doc));
  EXPECT_EQ(doc->colorIndex, 3);
  EXPECT_EQ(redraws, 1) << "repainted after Cancel too";
  OnNextModal([](QDialog *d) { static_cast<CColorChoiceDlg *>(d)->button(4)->click(); }, true);
  EXPECT_TRUE(ColorCommand(nullptr, *doc));
  EXPECT_EQ(doc->colorIndex, 4);

  OnNextModal(
      [](QDialog *d) {
        auto *t = static_cast<CPlotTitleDlg *>(d);
        // An empty title is accepted as a value, and 12.5 lies within the 0 to 100 position range.
        t->titleField()->setText("");
        t->positionField()->setText("12.5");
      },
      true);
  // This runs after OnNextModal only queues its answer, so the value is set before the command
  // opens the dialog.
  doc->plotTitle = "old";
  EXPECT_TRUE(PlotTitleCommand(nullptr, *doc));
  EXPECT_EQ(doc->plotTitle, "");
  EXPECT_EQ(doc->titlePosition, 12.5);

  // PlotOffsetCommand updates the caller's offset and scale by reference. Only the offset field
  // was edited, so the scale keeps 0.5.
  double offset = 0.1, scale = 0.5;
  OnNextModal([](QDialog *d) { static_cast<CPlotOffsetDlg *>(d)->offsetField()->setText("0.2"); },
              true);
  EXPECT_TRUE(PlotOffsetCommand(nullptr, *doc, host.messages, offset, scale));
  EXPECT_EQ(offset, 0.2);
  EXPECT_EQ(scale, 0.5);
}

}  // namespace
}  // namespace kestrel::test
