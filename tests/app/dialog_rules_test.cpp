// The rules of the desktop's dialogs on documents of the toy plug-ins: the
// constants dialog's switches and result against the same change made as
// kestrel-cli's "set" makes it, and the small dialogs' settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/constants_dialog.h"
#include "app/constants_edit.h"
#include "app/document_settings.h"
#include "base/recording_platform.h"
#include "document/document.h"
#include "document/level_filter.h"

namespace kestrel {
namespace {

// Indices in the toy ini's list of models.
constexpr int kToyA = 1;        // types 0 and 1 with 4 and 2 constants; 10 parameters
constexpr int kToyB = 2;        // the same with 11 parameters
constexpr int kToyMissing = 4;  // its library file does not exist

class DialogRulesTest : public ::testing::Test {
 protected:
  RecordingPlatform host;

  // Model A, calculated, two lines assigned, the dynamic constant excited 2.
  std::unique_ptr<CKestrelDoc> Prepared() {
    auto d = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
    EXPECT_TRUE(d->Calculate());
    for (std::size_t i = 0; i < 2 && i < d->transitions.size(); ++i) {
      d->AddAssignment(d->BuildAssignment(d->transitions[i]), false);
      d->SetMeasuredFrequency(d->transitions[i].frequency + 0.01);
    }
    EXPECT_EQ(d->activeAssignments.size(), 2u);
    d->fitFlags[1] = 1;
    d->dynConstExcited = 1;
    d->dynConstIndex = 2;
    d->SetModifiedFlag(false);
    return d;
  }
};

// Every change the command line can make, made once through the dialog's
// working values and once as an edit, leaves the two documents alike.
TEST_F(DialogRulesTest, TheDialogAndTheCommandLineMakeTheSameChange) {
  using Dialog = std::function<void(CKestrelDoc &, app::ConstantsDialogValues &)>;
  // accepted stands for OK or Cancel. restructured and calculated are what both the dialog's
  // outcome and the edit's result must report.
  struct Case {
    const char *what;
    Dialog dialog;
    bool accepted;
    app::ConstantsEdit edit;
    bool restructured;
    bool calculated;
  };
  const auto edit = [](auto change) {
    app::ConstantsEdit e;
    change(e);
    return e;
  };
  // The excited-type case is cancelled and still expects a restructure and a calculation: the type
  // switch stays applied, just as the edit with excitedType 1 applies it.
  const Case cases[] = {
      {"ground type switched, then a constant",
       [](CKestrelDoc &d, app::ConstantsDialogValues &v) {
         app::SwitchStateType(d, v, app::StateSide::Ground, 1);
         v.groundConst[0] = 50.0;
       },
       true, edit([](auto &e) {
         e.groundType = 1;
         e.ground = {{0, 50.0}};
       }),
       true, true},
      {"excited type switched, then Cancel",
       [](CKestrelDoc &d, app::ConstantsDialogValues &v) {
         app::SwitchStateType(d, v, app::StateSide::Excited, 1);
       },
       false, edit([](auto &e) { e.excitedType = 1; }), true, true},
      {"microwave",
       [](CKestrelDoc &d, app::ConstantsDialogValues &v) { app::SwitchMicrowave(d, v, true); },
       true, edit([](auto &e) { e.microwave = 1; }), true, true},
      {"a constant, Te and a flag",
       [](CKestrelDoc &, app::ConstantsDialogValues &v) {
         v.excitedConst[3] = 2.5;
         // origin is the dialog's Te value and fitOrigin its Te flag; they match the edit's te and
         // its FlagTarget::Te entries.
         v.origin = 100.0;
         v.fitFlags[0] = 1;
       },
       true, edit([](auto &e) {
         e.excited = {{3, 2.5}};
         e.te = 100.0;
         e.flags = {{app::FlagTarget::Ground, 0, 1}};
       }),
       false, true},
      {"flags alone",
       [](CKestrelDoc &, app::ConstantsDialogValues &v) {
         v.fitFlags[1] = 0;
         v.fitOrigin = 0;
       },
       true, edit([](auto &e) {
         e.flags = {{app::FlagTarget::Ground, 1, 0}, {app::FlagTarget::Te, 0, 0}};
       }),
       false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto viaDialog = Prepared(), viaEdit = Prepared();
    app::ConstantsDialogValues values = app::ValuesFromDocument(*viaDialog);
    c.dialog(*viaDialog, values);
    const app::ConstantsDialogOutcome outcome =
        app::ApplyConstantsDialog(*viaDialog, values, c.accepted);
    ASSERT_EQ(app::CheckConstantsEdit(*viaEdit, c.edit), "");
    const app::ConstantsEditResult result = app::ApplyConstantsEdit(*viaEdit, c.edit);

    EXPECT_EQ(outcome.restructured, c.restructured);
    EXPECT_EQ(outcome.repaint, c.calculated);
    EXPECT_EQ(result.restructured, c.restructured);
    EXPECT_EQ(result.calculated, c.calculated);
    // Compared as ProjectState. The backups and the dynamic-constant fields are checked one by one
    // below.
    EXPECT_TRUE(static_cast<const ProjectState &>(*viaDialog) ==
                static_cast<const ProjectState &>(*viaEdit));
    EXPECT_EQ(viaDialog->groundConstBackup, viaEdit->groundConstBackup);
    EXPECT_EQ(viaDialog->excitedConstBackup, viaEdit->excitedConstBackup);
    EXPECT_EQ(viaDialog->TeBackup, viaEdit->TeBackup);
    EXPECT_EQ(viaDialog->activeAssignments.size(), c.restructured ? 0u : 2u);
    EXPECT_EQ(viaEdit->activeAssignments.size(), viaDialog->activeAssignments.size());
    EXPECT_EQ(viaDialog->dynConstExcited, viaEdit->dynConstExcited);
    EXPECT_EQ(viaDialog->dynConstIndex, viaEdit->dynConstIndex);
    EXPECT_EQ(viaDialog->nTransitions, viaEdit->nTransitions);
    // The document counts as modified exactly when a calculation ran.
    EXPECT_EQ(viaDialog->IsModified(), c.calculated);
  }
}

// State-type and microwave switches act on the document as soon as they are made, while the dialog
// is still open.
TEST_F(DialogRulesTest, SwitchesChangeTheDocumentAtOnce) {
  auto doc = Prepared();
  doc->levelSelection = std::make_unique<LevelFilter>(2, 2);
  app::ConstantsDialogValues v = app::ValuesFromDocument(*doc);
  app::SwitchStateType(*doc, v, app::StateSide::Excited, 1);
  EXPECT_TRUE(v.structureChanged);
  EXPECT_EQ(doc->excitedType, 1);
  EXPECT_EQ(v.excitedConst, doc->excitedConst);
  EXPECT_EQ(doc->excitedConstBackup, doc->excitedConst);
  // Ground flags kept, the new excited ones 0, the Te flag as it was.
  EXPECT_EQ(v.fitFlags, (std::vector<int>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(doc->fitFlags, (std::vector<int>{0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(doc->dynConstIndex, 0) << "the dynamic constant was of that state";
  // A level filter is dropped by the type switch.
  EXPECT_EQ(doc->levelSelection, nullptr);
  EXPECT_EQ(doc->activeAssignments.size(), 2u) << "dropped only when applied";

  // The microwave switch drops the assignment whether or not it is applied.
  EXPECT_NE(app::MicrowaveQuestion(*doc, true).find("Current assignment will be lost"),
            std::string::npos);
  // The assignment is dropped and dynConstExcited is reset at once, but the microwave mode itself
  // is written only when the dialog is applied.
  app::SwitchMicrowave(*doc, v, true);
  EXPECT_EQ(v.microwave, 1);
  EXPECT_EQ(doc->microwave, 0) << "the mode itself waits for the dialog";
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_EQ(doc->dynConstExcited, 0);
  EXPECT_EQ(app::MicrowaveQuestion(*doc, false), "You are switching to electronic transitions\r\n");
}

TEST_F(DialogRulesTest, ModelSwitchBringsTheWorkingValuesAlong) {
  auto doc = Prepared();
  doc->params[0] = 300.0;
  doc->params[1] = 0.5;
  app::ConstantsDialogValues v = app::ValuesFromDocument(*doc);
  v.fitOrigin = 0;

  // Switching to the model already loaded, or to one whose library is missing, leaves
  // structureChanged false.
  EXPECT_EQ(app::SwitchModel(*doc, v, kToyA), app::ModelSwitch::Unchanged);
  EXPECT_FALSE(v.structureChanged);
  EXPECT_EQ(app::SwitchModel(*doc, v, kToyMissing), app::ModelSwitch::Failed);
  EXPECT_FALSE(v.structureChanged);
  EXPECT_EQ(doc->modelIndex, kToyA);
  EXPECT_EQ(v.modelParams.size(), 3u);

  ASSERT_EQ(app::SwitchModel(*doc, v, kToyB), app::ModelSwitch::Switched);
  EXPECT_TRUE(v.structureChanged);
  // The model's own working parameters grow from 3 to 4, just as the parameter count grows from 10
  // to 11.
  EXPECT_EQ(v.modelParams.size(), 4u);
  EXPECT_EQ(v.groundConst, doc->groundConst);
  // Eight flags for model B's types 0 and 0 (4 + 4), without Te.
  EXPECT_EQ(v.fitFlags, std::vector<int>(8, 0));
  EXPECT_EQ(v.generic[1], doc->params[1]) << "the new model's default width";
  // The temperature keeps the dialog's value of 300, but the width takes model B's default instead
  // of the 0.5 set before.
  EXPECT_EQ(v.generic[0], 300.0) << "the temperature is read back from its field";
  EXPECT_TRUE(doc->activeAssignments.empty());

  // Cancelled, the switch is applied all the same, with the working values.
  const app::ConstantsDialogOutcome outcome = app::ApplyConstantsDialog(*doc, v, false);
  EXPECT_TRUE(outcome.restructured && outcome.repaint);
  EXPECT_EQ(doc->params[0], 300.0);
  EXPECT_EQ(doc->fitFlags.back(), 0) << "the Te box keeps its state";
  EXPECT_GT(doc->nTransitions, 0);
}

TEST_F(DialogRulesTest, WorkingValuesThatNoLongerFitAreRefused) {
  auto doc = Prepared();
  app::ConstantsDialogValues v = app::ValuesFromDocument(*doc);
  // The working ground vector is now one shorter than the document's. Applying it is refused with
  // one error message, and even the change to constant 0 is not written.
  v.groundConst.pop_back();
  v.groundConst[0] = 99.0;
  const std::vector<double> ground = doc->groundConst;
  EXPECT_FALSE(app::ApplyConstantsDialog(*doc, v, true).repaint);
  EXPECT_EQ(doc->groundConst, ground);
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(host.messages.messages[0].icon, MessageIcon::Error);
}

TEST_F(DialogRulesTest, SmallDialogSettingsRefuseOutOfRange) {
  auto doc = Prepared();
  // 9999 and 1000001 are refused and 1000000 is accepted. A refused size leaves the starting
  // 10000.
  EXPECT_FALSE(app::SetMemorySize(*doc, 9999));
  EXPECT_FALSE(app::SetMemorySize(*doc, 1000001));
  EXPECT_EQ(doc->memorySize, 10000);
  EXPECT_TRUE(app::SetMemorySize(*doc, 1000000));
  EXPECT_EQ(doc->memorySize, 1000000);
  // A refused number (100.5 or NaN) leaves the title unset too; with 0.0 the title is taken.
  EXPECT_FALSE(app::SetPlotTitle(*doc, "x", 100.5));
  EXPECT_FALSE(app::SetPlotTitle(*doc, "x", std::nan("")));
  EXPECT_EQ(doc->plotTitle, "");
  EXPECT_TRUE(app::SetPlotTitle(*doc, "x", 0.0));
  EXPECT_EQ(doc->plotTitle, "x");
  // 0 and 5 are refused and 3 is accepted; the colour starts at 1.
  EXPECT_FALSE(app::SetColorIndex(*doc, 5));
  EXPECT_FALSE(app::SetColorIndex(*doc, 0));
  EXPECT_EQ(doc->colorIndex, 1);
  EXPECT_TRUE(app::SetColorIndex(*doc, 3));
  EXPECT_EQ(doc->colorIndex, 3);
}

// Fitting is enabled with one flagged constant (fitFlags[1] from Prepared) and two lines. Once
// every flag is 0, including Te, it is disabled and the reason says why.
TEST_F(DialogRulesTest, StartFitSaysWhyItIsDisabled) {
  auto doc = Prepared();
  // One fitted constant, two lines.
  doc->fitFlags.back() = 0;
  app::CommandState s = app::StartFitState(*doc);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.reason, "");
  doc->fitFlags.assign(doc->fitFlags.size(), 0);
  s = app::StartFitState(*doc);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.reason, "No constant and not Te is flagged for fitting.");
}

}  // namespace
}  // namespace kestrel
