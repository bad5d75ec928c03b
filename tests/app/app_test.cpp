// The application layer's workflows on documents of the toy plug-ins
// (tests/document/toy): model switches, opening a project with its report,
// setting up a simulation, and where a constants edit is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/constants_edit.h"
#include "app/model_switch.h"
#include "app/open_project.h"
#include "app/simulation.h"
#include "base/recording_platform.h"
#include "document/document.h"
#include "io/project_file.h"
#include "tests/support/temp_dir.h"

// Read by the toy plug-ins through the test program's symbol table: how many
// more calls ConNum answers truly (negative: all of them).
extern "C" int kestrel_test_toy_honest_calls;
// Starts at -1 so every test gets an honest model unless it sets a count. The variable is shared
// by the whole test program, so a test that lowers it must put -1 back straight after the call it
// targets.
int kestrel_test_toy_honest_calls = -1;

namespace kestrel {
namespace {

using test::TempDir;

// Models of the toy kestrel.ini.
constexpr int kToyA = 1;        // 2 state types: 4 and 2 constants; 10 parameters
// Model indices count in the toy ini's list. A fresh document loads kToyA, which is why the
// failure tests expect kToyA without ever switching to it.
constexpr int kToyB = 2;        // the same with 11 parameters
constexpr int kToyBroken = 3;   // lacks Inten
constexpr int kToyMissing = 4;  // its library file does not exist
constexpr int kToyAbsent = 5;   // not listed

// Each test gets its own RecordingPlatform, whose recorded messages the tests read, and a document
// built on it from the toy ini.
class AppTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  // host is declared before doc, so it already exists when NewDoc calls host.platform() during
  // member initialisation; swapping the two declarations would hand the document a platform not
  // yet built.
  std::unique_ptr<CKestrelDoc> doc = NewDoc();

  std::unique_ptr<CKestrelDoc> NewDoc() {
    return std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
  }
  // Copies only the texts, in the order they were reported. Tests clear host.messages before the
  // call under test, so index 0 is that call's message.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto &m : host.messages.messages) texts.push_back(m.text);
    return texts;
  }
  // Calculates and assigns the first two lines at their simulated positions.
  void AssignTwoLines(CKestrelDoc &d) {
    // A failed ASSERT inside this void helper only leaves the helper; the calling test then
    // carries on.
    ASSERT_TRUE(d.Calculate());
    ASSERT_GE(d.transitions.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      // The measured frequency is set right after each AddAssignment, to the line's own simulated
      // frequency.
      d.AddAssignment(d.BuildAssignment(d.transitions[i]), false);
      d.SetMeasuredFrequency(d.transitions[i].frequency);
    }
  }
};

// The old model's state is dirtied first (ground type 1, an assignment, the dynamic constant,
// every flag) so that each reset after the switch can be seen.
TEST_F(AppTest, SwitchingModelsTakesTheNewModelsDefaultsAndDropsTheOldResults) {
  app::ConstantsEdit types;
  types.groundType = 1;
  types.ground = {{0, 50.0}};
  app::ApplyConstantsEdit(*doc, types);
  AssignTwoLines(*doc);
  doc->dynConstIndex = 1;
  doc->fitFlags.assign(doc->fitFlags.size(), 1);

  ASSERT_EQ(app::SwitchModel(*doc, kToyB), app::ModelSwitch::Switched);
  EXPECT_EQ(doc->modelIndex, kToyB);
  EXPECT_EQ(doc->modelName, "Toy&Crossing(A-E,I=1/2)");
  EXPECT_EQ(doc->groundType, 0);
  EXPECT_EQ(doc->excitedType, 0);
  EXPECT_EQ(doc->params.size(), 11u);
  // These are model B's defaults for type 0. The backup equals them, so the switch leaves nothing
  // to undo to.
  EXPECT_EQ(doc->groundConst, (std::vector<double>{10.0, 1.0, 0.5, 2.0}));
  EXPECT_EQ(doc->groundConstBackup, doc->groundConst);
  // Nine flags: 4 ground constants of type 0, 4 excited constants of type 0, and the Te flag last.
  // Only the Te flag is set.
  EXPECT_EQ(doc->fitFlags, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(doc->dynConstIndex, 0);
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_TRUE(doc->transitions.empty());
  EXPECT_TRUE(doc->groundLevels.empty());
  EXPECT_TRUE(doc->Calculate());

  // The model already loaded: nothing at all happens.
  doc->groundConst[0] = 12.0;
  // Switching to the model already loaded returns Unchanged before anything is reset. So the
  // hand-edited 12.0 and the calculated lines both survive.
  EXPECT_EQ(app::SwitchModel(*doc, kToyB), app::ModelSwitch::Unchanged);
  EXPECT_EQ(doc->groundConst[0], 12.0);
  EXPECT_FALSE(doc->transitions.empty());
}

// Three different failures (a library lacking an entry point, a missing library file, a model not
// listed) must each leave model A, its values and its results exactly as they were.
TEST_F(AppTest, AFailedModelSwitchPutsEverythingBack) {
  app::ConstantsEdit edit;
  edit.excitedType = 1;
  edit.excited = {{1, 7.0}};
  edit.te = 321.0;
  app::ApplyConstantsEdit(*doc, edit);
  AssignTwoLines(*doc);
  const std::vector<double> ground = doc->groundConst, excited = doc->excitedConst,
                            params = doc->params;
  const std::vector<int> flags = doc->fitFlags;
  // The library handle is compared after each failure, to show that the old library is still the
  // one loaded.
  const void *library = doc->model.library().handle;
  const std::size_t lines = doc->transitions.size();

  // Each failing model comes with the text its single message must begin with.
  const struct {
    int index;
    const char *message;
  } cases[] = {
      {kToyBroken, "The model library '"},
      {kToyMissing, "LoadLibrary failed"},
      {kToyAbsent, "Kestrel.ini file failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    // Cleared for each case, so the count of one message applies to this switch alone.
    host.messages.Clear();
    EXPECT_EQ(app::SwitchModel(*doc, c.index), app::ModelSwitch::Failed);
    ASSERT_EQ(Messages().size(), 1u);
    // rfind with position 0 only matches at the start, so the test reads as "the message begins
    // with c.message".
    EXPECT_EQ(Messages()[0].rfind(c.message, 0), 0u) << Messages()[0];
    EXPECT_EQ(doc->modelIndex, kToyA);
    EXPECT_EQ(doc->model.library().handle, library);
    EXPECT_EQ(doc->groundType, 0);
    // The excited type 1 set by the edit is kept, not reset to the default 0.
    EXPECT_EQ(doc->excitedType, 1);
    EXPECT_EQ(doc->groundConst, ground);
    EXPECT_EQ(doc->excitedConst, excited);
    EXPECT_EQ(doc->params, params);
    EXPECT_EQ(doc->fitFlags, flags);
    EXPECT_EQ(doc->Te, 321.0);
    EXPECT_EQ(doc->activeAssignments.size(), 2u);
    EXPECT_EQ(doc->transitions.size(), lines);
  }
  EXPECT_TRUE(doc->Calculate()) << "the old model still works";
}

TEST_F(AppTest, OpeningAProjectReportsMissingDataFilesAndLeftOutRecords) {
  TempDir dir;
  const std::string data = dir.File("trace.dat"), gone = dir.File("gone.dat");
  // Only trace.dat is written; gone.dat is never created, so it is the missing one.
  test::WriteFile(data, "1 2\n3 4\n");
  // The missing file comes first. The report keeps the stored order, and the opened document keeps
  // only the file that exists.
  doc->dataFiles = {gone, data};
  AssignTwoLines(*doc);
  // A record whose lower level has one quantum number too many cannot be
  // followed by this model.
  doc->activeAssignments[1]->lower.qn.push_back(7);
  const std::string project = dir.File("p.kst");
  ASSERT_TRUE(SaveProject(*doc, project));

  // The project is opened on a separate platform, so only the messages of opening are counted, not
  // those of the save.
  RecordingPlatform other;
  CKestrelDoc opened(other.platform(), KESTREL_TOY_INI);
  const app::OpenedProject result = app::OpenProject(opened, project);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.report.storedDataFiles, (std::vector<std::string>{gone, data}));
  EXPECT_EQ(result.report.missingDataFiles, std::vector<std::string>{gone});
  ASSERT_EQ(result.report.leftOutRecords.size(), 1u);
  EXPECT_NE(result.report.leftOutRecords[0].find("lower level of active assignment 2"),
            std::string::npos)
      << result.report.leftOutRecords[0];
  EXPECT_EQ(opened.dataFiles, std::vector<std::string>{data});
  EXPECT_EQ(opened.activeAssignments.size(), 1u);
  // The user has been told both, too.
  ASSERT_EQ(other.messages.messages.size(), 2u);
  EXPECT_EQ(other.messages.messages[0].text,
            "The data file '" + gone + "' could not be found\n(it does not exist)");
  EXPECT_NE(other.messages.messages[1].text.find("were left out"), std::string::npos);

  // A project file that does not exist gives ok false and an empty report, and the document it was
  // opened into stays as it was.
  const app::OpenedProject refused = app::OpenProject(opened, dir.File("absent.kst"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.report.storedDataFiles.empty());
  EXPECT_EQ(opened.dataFiles, std::vector<std::string>{data}) << "the document is as it was";
}

TEST_F(AppTest, OpeningNeverLeavesTheDocumentHalfChanged) {
  TempDir dir;
  // A project of the other toy model.
  const std::string project = dir.File("b.kst");
  {
    RecordingPlatform other;
    CKestrelDoc b(other.platform(), KESTREL_TOY_INI);
    ASSERT_EQ(app::SwitchModel(b, kToyB), app::ModelSwitch::Switched);
    b.groundConst[0] = 42.0;
    b.Te = 99.0;
    ASSERT_TRUE(SaveProject(b, project));
  }
  // The document: model A with a set-up of its own and an assignment.
  app::ConstantsEdit edit;
  edit.excitedType = 1;
  edit.excited = {{0, 5.0}};
  edit.te = 321.0;
  app::ApplyConstantsEdit(*doc, edit);
  AssignTwoLines(*doc);
  doc->plotTitle = "kept";
  doc->dataFiles = {"/kept/trace.dat"};
  // Sliced to ProjectState, so that the check after the failed open uses ProjectState's equality.
  // The backups, the library and the results are then checked one by one.
  const ProjectState before = *doc;
  const std::vector<double> groundBackup = doc->groundConstBackup,
                            excitedBackup = doc->excitedConstBackup;
  const double teBackup = doc->TeBackup;
  const void *library = doc->model.library().handle;
  const std::size_t lines = doc->transitions.size();

  // The model of the file answers truly while the file is read (its two
  // constant counts), then one constant more: the document has already
  // taken the file's model and set-up when that shows.
  host.messages.Clear();
  // Set back to -1 straight after the call, so the second open below and the later tests get
  // honest answers.
  kestrel_test_toy_honest_calls = 2;
  const app::OpenedProject opened = app::OpenProject(*doc, project);
  kestrel_test_toy_honest_calls = -1;
  EXPECT_FALSE(opened.ok);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("changed while the project was read"), std::string::npos);
  EXPECT_TRUE(static_cast<const ProjectState &>(*doc) == before) << "model, types and values";
  EXPECT_EQ(doc->modelIndex, kToyA);
  EXPECT_EQ(doc->model.library().handle, library);
  EXPECT_EQ(doc->groundConstBackup, groundBackup);
  EXPECT_EQ(doc->excitedConstBackup, excitedBackup);
  EXPECT_EQ(doc->TeBackup, teBackup);
  EXPECT_EQ(doc->activeAssignments.size(), 2u);
  EXPECT_EQ(doc->transitions.size(), lines);
  EXPECT_TRUE(doc->Calculate()) << "the old model still works";

  // Answered truly throughout, the same file opens.
  ASSERT_TRUE(app::OpenProject(*doc, project).ok);
  EXPECT_EQ(doc->modelIndex, kToyB);
  EXPECT_EQ(doc->groundConst[0], 42.0);
  EXPECT_EQ(doc->TeBackup, 99.0);
  EXPECT_TRUE(doc->activeAssignments.empty());
}

// A set-up applies the edit and calculates in one step. Afterwards the constants cannot be undone,
// because the set-up is the undo point itself.
TEST_F(AppTest, ASimulationSetUpIsCalculatedOnceAndIsItsOwnUndoPoint) {
  app::ConstantsEdit edit;
  edit.groundType = 1;  // 1 x 1 blocks, no labels
  edit.ground = {{0, 50.0}};
  edit.params = {{7, 2.0}};
  edit.te = 100.0;
  ASSERT_EQ(app::CheckConstantsEdit(*doc, edit), "");
  const app::ConstantsEditResult result = app::SetUpSimulation(*doc, edit);
  EXPECT_TRUE(result.ok && result.calculated);
  EXPECT_EQ(doc->groundType, 1);
  // Type 1 has two constants: the edited 50.0 and the type's default 3.0 for constant 1.
  EXPECT_EQ(doc->groundConst, (std::vector<double>{50.0, 3.0}));
  EXPECT_EQ(doc->nGroundLevels, 2);
  EXPECT_EQ(doc->Te, 100.0);
  EXPECT_FALSE(doc->CanUndoConstants()) << "nothing to go back to";
  EXPECT_FALSE(doc->transitions.empty());

  // A set-up that changes nothing still leaves the simulation calculated.
  auto fresh = NewDoc();
  ASSERT_TRUE(fresh->transitions.empty());
  // Even an empty edit leaves a fresh document calculated; the toy defaults give 36 lines.
  EXPECT_TRUE(app::SetUpSimulation(*fresh, app::ConstantsEdit{}).calculated);
  EXPECT_EQ(fresh->nTransitions, 36);
}

// For a refused edit, position is the entry's place in its list, index is the offending index or
// type, and count is what it was checked against. Example: ground {0,…},{4,…} fails at position 1
// with index 4 against type 0's 4 constants.
TEST_F(AppTest, EachRefusedPartOfAnEditIsNamed) {
  using Kind = app::ConstantsEditProblem::Kind;
  struct Case {
    const char *what;
    app::ConstantsEdit edit;
    Kind kind;
    std::size_t position;
    int index;
    int count;
  };
  const auto edit = [](auto change) {
    app::ConstantsEdit e;
    change(e);
    return e;
  };
  const Case cases[] = {
      {"valid", edit([](auto &e) {
         // Index 3 is the last of type 0's four ground constants, so this edit passes at the
         // boundary.
         e.ground = {{3, 1.0}};
       }),
       Kind::None, 0, 0, 0},
      {"ground type", edit([](auto &e) { e.groundType = 2; }), Kind::GroundType, 0, 2, 2},
      {"excited type", edit([](auto &e) { e.excitedType = -1; }), Kind::ExcitedType, 0, -1, 2},
      {"ground constant", edit([](auto &e) {
         e.ground = {{0, 1.0}, {4, 1.0}};
       }),
       Kind::GroundConstant, 1, 4, 4},
      // Indices count in the vector of the type the edit switches to.
      {"constant of the new type", edit([](auto &e) {
         e.excitedType = 1;
         e.excited = {{2, 1.0}};
       }),
       Kind::ExcitedConstant, 0, 2, 2},
      {"parameter", edit([](auto &e) {
         e.params = {{10, 1.0}};
       }),
       Kind::Parameter, 0, 10, 10},
      {"unit", edit([](auto &e) {
         e.params = {{6, 1.5}};
       }),
       Kind::Unit, 0, 6, 3},
      {"ground flag", edit([](auto &e) {
         e.flags = {{app::FlagTarget::Ground, 4, 1}};
       }),
       Kind::GroundFlag, 0, 4, 4},
      {"excited flag", edit([](auto &e) {
         e.flags = {{app::FlagTarget::Te, 0, 1}, {app::FlagTarget::Excited, 9, 1}};
       }),
       Kind::ExcitedFlag, 1, 9, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const app::ConstantsEditProblem p = app::FindConstantsEditProblem(*doc, c.edit);
    EXPECT_EQ(p.kind, c.kind);
    // The problem converts to true exactly when its kind is not None.
    EXPECT_EQ(static_cast<bool>(p), c.kind != Kind::None);
    // CheckConstantsEdit's text is empty exactly when FindConstantsEditProblem finds nothing.
    EXPECT_EQ(app::CheckConstantsEdit(*doc, c.edit).empty(), c.kind == Kind::None);
    if (c.kind == Kind::None) continue;
    EXPECT_EQ(p.position, c.position);
    EXPECT_EQ(p.index, c.index);
    EXPECT_EQ(p.count, c.count);
  }

  RecordingPlatform none;
  // A document whose ini does not exist has no model, so even an empty edit is refused with
  // NoModel.
  CKestrelDoc empty(none.platform(), "/no/such/kestrel.ini");
  EXPECT_EQ(app::FindConstantsEditProblem(empty, app::ConstantsEdit{}).kind, Kind::NoModel);
}

}  // namespace
}  // namespace kestrel
