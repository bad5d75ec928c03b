// Construction, model loading and binding, and the document's failure paths.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "host/ini_file.h"
#include "toy_fixture.h"

extern "C" {
// The toy plug-in looks this counter up by name when it loads and unloads, raising it by one on
// load and lowering it on unload. C linkage keeps the symbol name unmangled so that lookup can
// find it.
int kestrel_test_live_toys = 0;
}

namespace kestrel::test {
namespace {

TEST_F(ToyDocTest, ConstructionBindsModelOneAndFillsDefaults) {
  EXPECT_TRUE(host.messages.messages.empty());
  ASSERT_TRUE(doc->HasModel());
  EXPECT_EQ(doc->modelIndex, 1);
  EXPECT_EQ(doc->modelName, "Toy two-level (A)");
  // Toy type 0 has 4 constants, so 4 + 4 + 1 flags; only the Te flag is set.
  EXPECT_EQ(doc->fitFlags, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // These are the type 0 defaults that the toy's InitCo writes: E0, Slope, V and Gap.
  EXPECT_EQ(doc->groundConst, (std::vector<double>{10.0, 1.0, 0.5, 2.0}));
  EXPECT_EQ(doc->groundConstBackup, doc->groundConst);
  EXPECT_EQ(doc->excitedConstBackup, doc->excitedConst);
  // The toy reports ten model parameters unless it is built with the extra one.
  ASSERT_EQ(doc->params.size(), 10u);
  // Index 7 is the block count, so three blocks are built by default.
  EXPECT_EQ(doc->params[7], 3.0);
  EXPECT_EQ(doc->Te, 22500.0);
  EXPECT_EQ(doc->TeBackup, 22500.0);
  EXPECT_EQ(doc->memorySize, 10000);
  EXPECT_EQ(doc->captureMode, 3);
  EXPECT_EQ(doc->incrementMode, 3);
  EXPECT_EQ(doc->colorIndex, 1);
  EXPECT_EQ(doc->titlePosition, 90.0);
  EXPECT_EQ(doc->stepParameter, 0.1);
  EXPECT_EQ(doc->constIncrement, 0.001);
  EXPECT_EQ(doc->nTransitions, 0);
  EXPECT_TRUE(doc->groundLevels.empty());
  EXPECT_FALSE(doc->IsModified());
  // No settings stored: the four default colours.
  EXPECT_EQ(doc->dialogColor, 0xC0C0C0u);
  EXPECT_EQ(doc->controlColor, 0xC0C0C0u);
  EXPECT_EQ(doc->viewColor, 0xDCDCDCu);
  EXPECT_EQ(doc->textColor, 0u);
}

TEST(DocumentColours, ComeFromSettingsSection) {
  RecordingPlatform host;
  // Settings are keyed by section and entry name.
  host.settings.values[{"Version 3.0", "DialogColor"}] = 0x112233;
  host.settings.values[{"Version 3.0", "ControlColor"}] = 0x445566;
  host.settings.values[{"Version 3.0", "ViewColor"}] = 0x778899;
  host.settings.values[{"Version 3.0", "TextColor"}] = 0x0000FF;
  // Another section must not be read.
  host.settings.values[{"Version 2.0", "TextColor"}] = 0x00FF00;
  CKestrelDoc doc(host.platform(), KESTREL_TOY_INI);
  EXPECT_EQ(doc.dialogColor, 0x112233u);
  EXPECT_EQ(doc.controlColor, 0x445566u);
  EXPECT_EQ(doc.viewColor, 0x778899u);
  EXPECT_EQ(doc.textColor, 0x0000FFu);
}

TEST_F(ToyDocTest, SecondModelIsBoundAndVectorsResized) {
  ASSERT_EQ(SwitchModel(kToyB), 1);
  EXPECT_EQ(doc->modelName, "Toy&Crossing(A-E,I=1/2)");
  EXPECT_STREQ(doc->model.Name(), "Toy&Crossing(A-E,I=1/2)");
  // This model reports one parameter more than model A, so the parameter vector must grow from 10
  // to 11 on the switch.
  EXPECT_EQ(doc->params.size(), 11u);
  // After resizing, the last fit flag is still the set Te flag.
  EXPECT_EQ(doc->fitFlags.back(), 1);
  EXPECT_TRUE(host.messages.messages.empty());
}

TEST_F(ToyDocTest, ReloadSizesVectorsFromStateTypes) {
  // Ground type 1 has two constants (100 and 3) and excited type 0 has four. That gives 2 + 4 + 1
  // = 7 fit flags.
  SetTypes(1, 0);
  EXPECT_EQ(doc->groundConst, (std::vector<double>{100.0, 3.0}));
  EXPECT_EQ(doc->excitedConst.size(), 4u);
  EXPECT_EQ(doc->fitFlags, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(doc->groundConstBackup, doc->groundConst);
}

struct FailedLoadCase {
  const char *name;
  int modelIndex;
  const char *text;  // empty: built from the library path below
  const char *caption;
  MessageIcon icon;
};
void PrintTo(const FailedLoadCase &c, std::ostream *os) { *os << c.name; }

// This joins the toy fixture with one failure case per instantiation.
class FailedLoad : public ToyDocTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, KeepsPreviousModelUsable) {
  const FailedLoadCase &c = GetParam();
  // Change the document first so "unchanged" means more than defaults.
  doc->groundConst[0] = 12.5;
  doc->params[7] = 2.0;
  const auto params = doc->params;
  // The library handle is compared afterwards to show that the old library was never replaced.
  const void *handle = doc->model.library().handle;
  // A library loaded for the attempt and then released leaves this count unchanged.
  const int liveBefore = kestrel_test_live_toys;

  doc->modelIndex = c.modelIndex;
  // A return of zero reports that the reload failed.
  EXPECT_EQ(doc->ReloadModel(), 0);

  ASSERT_EQ(host.messages.messages.size(), 1u);
  const RecordedMessage &m = host.messages.messages[0];
  std::string expected = c.text;
  if (expected.empty()) {
    // The broken build omits only Inten, so its message names the library path resolved from the
    // ini file.
    expected = "The model library '" + ModelLibraryPath(KESTREL_TOY_INI, c.modelIndex) +
               "' does not export 'Inten'.";
  }
  // The fixed text leads; a reason may follow it.
  EXPECT_EQ(m.text.rfind(expected, 0), 0u) << m.text;
  EXPECT_EQ(m.caption, c.caption);
  EXPECT_EQ(m.icon, c.icon);

  EXPECT_EQ(doc->model.library().handle, handle);
  EXPECT_EQ(doc->modelName, "Toy two-level (A)");
  EXPECT_EQ(doc->params, params);
  EXPECT_EQ(doc->groundConst[0], 12.5);
  // Any library opened for the attempt has been released again.
  EXPECT_EQ(kestrel_test_live_toys, liveBefore);
  // And the old model still calculates.
  EXPECT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nGroundLevels, 4);
}

// A missing ini entry is reported with an information icon and the "Kestrel" caption. The other
// two failures are reported as load errors.
INSTANTIATE_TEST_SUITE_P(
    Document, FailedLoad,
    ::testing::Values(FailedLoadCase{"MissingExport", kToyBroken, "", "Loading Model",
                                     MessageIcon::Error},
                      FailedLoadCase{"LibraryNotFound", kToyMissing, "LoadLibrary failed",
                                     "Loading Model", MessageIcon::Error},
                      FailedLoadCase{"NoIniEntry", kToyAbsent, "Kestrel.ini file failed", "Kestrel",
                                     MessageIcon::Information}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DocumentLibraries, SwitchingTwiceKeepsExactlyOneLoaded) {
  // No fixture runs here, so the count starts at zero.
  ASSERT_EQ(kestrel_test_live_toys, 0);
  {
    RecordingPlatform host;
    CKestrelDoc doc(host.platform(), KESTREL_TOY_INI);
    EXPECT_EQ(kestrel_test_live_toys, 1);
    doc.modelIndex = kToyB;
    ASSERT_EQ(doc.ReloadModel(), 1);
    // Each successful switch releases the previous library, so exactly one library stays loaded.
    EXPECT_EQ(kestrel_test_live_toys, 1);
    doc.modelIndex = kToyA;
    ASSERT_EQ(doc.ReloadModel(), 1);
    EXPECT_EQ(kestrel_test_live_toys, 1);
    EXPECT_EQ(doc.modelName, "Toy two-level (A)");
    EXPECT_EQ(doc.params.size(), 10u);
  }
  // Destroying the document releases its last library.
  EXPECT_EQ(kestrel_test_live_toys, 0);
}

TEST(DocumentWithoutModel, StaysEmptyAndRefusesCalculation) {
  RecordingPlatform host;
  const std::string missing =
      (std::filesystem::temp_directory_path() / "kestrel-no-such-dir/kestrel.ini").string();
  CKestrelDoc doc(host.platform(), missing);
  ASSERT_EQ(host.messages.messages.size(), 1u);
  // The fixed text, then why: the file that was read and what it lacks.
  EXPECT_EQ(host.messages.messages[0].text.rfind("Kestrel.ini file failed: ", 0), 0u);
  EXPECT_NE(host.messages.messages[0].text.find(missing + " could not be read"), std::string::npos)
      << host.messages.messages[0].text;
  EXPECT_FALSE(doc.HasModel());
  EXPECT_TRUE(doc.params.empty());
  EXPECT_TRUE(doc.fitFlags.empty());
  // Without a model, every quantum number count is zero.
  EXPECT_EQ(doc.QNCount(0), 0);

  host.messages.Clear();
  EXPECT_FALSE(doc.Calculate());
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(host.messages.messages[0].icon, MessageIcon::Error);
  EXPECT_NE(host.messages.messages[0].text.find("No model"), std::string::npos);
  // A refused calculation leaves the transition count and the modified flag untouched.
  EXPECT_EQ(doc.nTransitions, 0);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(ToyDocTest, StateTypeOutsideModelIsRefused) {
  // As a damaged project could leave it: a type the model does not have.
  doc->groundType = 7;
  EXPECT_FALSE(doc->Calculate());
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(host.messages.messages[0].icon, MessageIcon::Error);
  // Refusing the calculation builds no levels at all.
  EXPECT_TRUE(doc->groundLevels.empty());
}

TEST_F(ToyDocTest, CalculateMarksModifiedAndViewsHearOfUpdates) {
  int told = 0;
  // The returned id is what removes this listener later.
  const int id = doc->AddUpdateListener([&told] { ++told; });
  ASSERT_TRUE(doc->Calculate());
  EXPECT_TRUE(doc->IsModified());
  doc->UpdateAllViews();
  // A count of one means Calculate itself did not notify listeners. Only the explicit update call
  // did.
  EXPECT_EQ(told, 1);
  doc->RemoveUpdateListener(id);
  doc->UpdateAllViews();
  // The removed listener is not called again.
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace kestrel::test
