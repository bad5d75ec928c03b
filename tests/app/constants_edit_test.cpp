// The molecular-constants dialog's rules for applying changes, on a document
// of the multi-state model of the build's model list.
#include "app/constants_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/model_switch.h"
#include "base/recording_platform.h"
#include "document/document.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;

// The dialog's rules for applying changes, on a document directly.
class ConstantsEditTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so without the plug-in no test runs on a missing
  // model.
  void SetUp() override {
    if (!fs::exists(KESTREL_PLUGIN_DIR "/multistate.so"))
      FAIL() << "multistate.so is not built in " KESTREL_PLUGIN_DIR;
    // Model 4 has two state types of different sizes.
    ASSERT_EQ(app::SwitchModel(doc, 4), app::ModelSwitch::Switched);
    doc.params[7] = 2;  // few levels
    ASSERT_TRUE(doc.Calculate());
    ASSERT_GT(doc.nTransitions, 0);
    // Up to two lines are assigned, fewer if the calculation gives only one.
    for (int i = 0; i < 2 && i < doc.nTransitions; ++i) {
      doc.AddAssignment(doc.BuildAssignment(doc.transitions[static_cast<std::size_t>(i)]), false);
      doc.SetMeasuredFrequency(doc.transitions[static_cast<std::size_t>(i)].frequency);
    }
    ASSERT_FALSE(doc.activeAssignments.empty());
  }
  RecordingPlatform host;
  CKestrelDoc doc{host.platform(), KESTREL_BUILD_INI};
};

// An edit that changes values but no type stores the previous constants and Te as backups.
// UndoConstants brings those back.
TEST_F(ConstantsEditTest, NewValuesKeepThePreviousOnesForUndo) {
  const std::vector<double> oldGround = doc.groundConst, oldExcited = doc.excitedConst;
  const double oldTe = doc.Te;
  app::ConstantsEdit edit;
  edit.ground = {{0, oldGround[0] * 1.01}};
  edit.te = oldTe + 1.0;
  ASSERT_EQ(app::CheckConstantsEdit(doc, edit), "");
  // The modified flag is cleared first, so the later IsModified shows that the edit's calculation
  // set it.
  doc.SetModifiedFlag(false);
  const auto result = app::ApplyConstantsEdit(doc, edit);
  EXPECT_TRUE(result.ok && result.calculated && !result.restructured);
  EXPECT_EQ(doc.groundConstBackup, oldGround);
  EXPECT_EQ(doc.excitedConstBackup, oldExcited);
  EXPECT_EQ(doc.TeBackup, oldTe);
  EXPECT_EQ(doc.groundConst[0], oldGround[0] * 1.01);
  EXPECT_TRUE(doc.IsModified()) << "a calculation ran";
  EXPECT_FALSE(doc.activeAssignments.empty());
  doc.UndoConstants();
  EXPECT_EQ(doc.groundConst, oldGround);
  EXPECT_EQ(doc.Te, oldTe);
}

// Recalculation::Later must clear the old results at once, and a later Calculate must reach the
// same lines and assignment frequencies as an immediate recalculation.
TEST_F(ConstantsEditTest, ALaterCalculationEndsWhereAnImmediateOneDoes) {
  app::ConstantsEdit edit;
  edit.excited = {{1, doc.excitedConst[1] * 1.02}};
  edit.te = doc.Te + 0.5;
  RecordingPlatform otherHost;
  // This second document is built like the fixture's (model 4, params[7] = 2, calculated) and
  // given copies of its assignments, so the two differ only in when they recalculate.
  CKestrelDoc now{otherHost.platform(), KESTREL_BUILD_INI};
  ASSERT_EQ(app::SwitchModel(now, 4), app::ModelSwitch::Switched);
  now.params[7] = 2;
  ASSERT_TRUE(now.Calculate());
  for (const auto &r : doc.activeAssignments)
    now.AddAssignment(std::make_unique<CAssignment>(*r), false);

  const auto later = app::ApplyConstantsEdit(doc, edit, app::Recalculation::Later);
  EXPECT_TRUE(later.ok && later.calculated);
  // The results of the old values are gone, not left standing for the new.
  EXPECT_TRUE(doc.transitions.empty() && doc.groundLevels.empty());
  ASSERT_TRUE(doc.Calculate());
  ASSERT_TRUE(app::ApplyConstantsEdit(now, edit).ok);

  EXPECT_EQ(doc.excitedConstBackup, now.excitedConstBackup);
  EXPECT_EQ(doc.TeBackup, now.TeBackup);
  ASSERT_EQ(doc.transitions.size(), now.transitions.size());
  for (std::size_t i = 0; i < doc.transitions.size(); ++i)
    EXPECT_EQ(doc.transitions[i].frequency, now.transitions[i].frequency) << i;
  ASSERT_EQ(doc.activeAssignments.size(), now.activeAssignments.size());
  for (std::size_t i = 0; i < doc.activeAssignments.size(); ++i)
    EXPECT_EQ(doc.activeAssignments[i]->calcFrequency, now.activeAssignments[i]->calcFrequency);
}

// An edit of only flags does not calculate, does not mark the document modified and leaves the
// backups alone. The Te flag is the last entry of fitFlags.
TEST_F(ConstantsEditTest, FlagsAloneNeedNoCalculation) {
  app::ConstantsEdit edit;
  edit.flags = {{app::FlagTarget::Ground, 1, 1}, {app::FlagTarget::Te, 0, 0}};
  const std::vector<double> backup = doc.groundConstBackup;
  doc.SetModifiedFlag(false);
  const auto result = app::ApplyConstantsEdit(doc, edit);
  EXPECT_FALSE(result.calculated);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.fitFlags[1], 1);
  EXPECT_EQ(doc.fitFlags.back(), 0);
  EXPECT_EQ(doc.groundConstBackup, backup);
}

// Switching the ground type takes the new type's defaults, read here straight from the model
// through ConNum and InitCo. The edit's value at the new type's last index overwrites the last
// default.
TEST_F(ConstantsEditTest, StateTypeSwitchClearsAssignmentAndTakesTheTypesDefaults) {
  const int other = doc.groundType == 0 ? 1 : 0;
  const int nNew = doc.model.ConNum(other);
  std::vector<double> defaults(static_cast<std::size_t>(nNew));
  doc.model.InitCo(other, defaults.data());
  doc.fitFlags.assign(doc.fitFlags.size(), 1);
  const std::size_t nE = doc.excitedConst.size();
  doc.dynConstIndex = 2;

  app::ConstantsEdit edit;
  edit.groundType = other;
  edit.ground = {{nNew - 1, 0.5}};  // an index of the new type
  edit.flags = {{app::FlagTarget::Ground, 0, 1}};
  ASSERT_EQ(app::CheckConstantsEdit(doc, edit), "");
  const auto result = app::ApplyConstantsEdit(doc, edit);
  EXPECT_TRUE(result.ok && result.restructured);
  EXPECT_TRUE(doc.activeAssignments.empty());
  EXPECT_EQ(doc.groundType, other);
  ASSERT_EQ(doc.groundConst.size(), static_cast<std::size_t>(nNew));
  defaults.back() = 0.5;
  EXPECT_EQ(doc.groundConst, defaults);
  // The flags are rebuilt as new ground, then excited, then Te. The new ground flags are 0 except
  // the one the edit sets. The excited and Te flags keep the 1 set before.
  ASSERT_EQ(doc.fitFlags.size(), static_cast<std::size_t>(nNew) + nE + 1);
  EXPECT_EQ(doc.fitFlags[0], 1);
  for (int i = 1; i < nNew; ++i) EXPECT_EQ(doc.fitFlags[static_cast<std::size_t>(i)], 0);
  for (std::size_t i = 0; i <= nE; ++i) EXPECT_EQ(doc.fitFlags[nNew + i], 1) << "excited and Te";
  EXPECT_EQ(doc.dynConstIndex, 0);
}

// A ground index in an edit that switches type is checked against the new type's count: nNew is
// refused and nNew - 1 is accepted.
TEST_F(ConstantsEditTest, ChecksUseTheVectorsOfTheNewType) {
  const int other = doc.groundType == 0 ? 1 : 0;
  const int nNew = doc.model.ConNum(other);
  app::ConstantsEdit edit;
  edit.groundType = other;
  edit.ground = {{nNew, 1.0}};
  EXPECT_NE(app::CheckConstantsEdit(doc, edit), "");
  edit.ground = {{nNew - 1, 1.0}};
  EXPECT_EQ(app::CheckConstantsEdit(doc, edit), "");
}

}  // namespace
