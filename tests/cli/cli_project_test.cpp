// kestrel-cli's project subcommands (new, info, set, simulate, export, fit)
// run as a separate program on real project files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "cli/simulate.h"
#include "cli_support.h"
#include "document/document.h"
#include "io/project_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::cli_test;

// A document of the build's model list with messages recorded.
struct Doc {
  // Declaring host before doc matters: members are built in declaration order, and doc's
  // initializer reads host.platform().
  RecordingPlatform host;
  CKestrelDoc doc{host.platform(), KESTREL_BUILD_INI};
};

// The Doc lives on the heap, so host and doc stay together at one address while the pointer is
// handed around. A failed load only records a test failure; the returned document is still used by
// the caller.
std::unique_ptr<Doc> Open(const fs::path &project) {
  auto d = std::make_unique<Doc>();
  EXPECT_TRUE(LoadProject(d->doc, project.string())) << project;
  return d;
}

// Each test gets its own scratch directory. Every command runs with that directory as its working
// directory, so relative output lands there too.
class CliProjectTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-project"};
  // This initializer can read scratch because scratch is declared first.
  const fs::path dir = scratch.path();
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body. Without the plugin, the tests
    // stop here rather than failing later on confusing CLI output.
    if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
      FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
  }
  fs::path P(const std::string &name) const { return dir / name; }

  // Runs kestrel-cli with args (already shell-quoted), KESTREL_INI = the build's list.
  Result Run(const std::string &args) {
    // The macros join with the literals at compile time, so only args is appended at run time.
    // KESTREL_INI is set for this one command only. The quotes keep a binary path with spaces in
    // one shell word.
    return RunShell("KESTREL_INI='" KESTREL_BUILD_INI "' '" KESTREL_BIN_DIR "/kestrel-cli' " + args,
                    dir);
  }

  // A spin-rotation project (J up to 4) whose excited rotational constant
  // differs from the ground one, flags on both (B+C)/2 and Te.
  fs::path NewProject(const std::string &name) {
    const fs::path p = P(name);
    // Model 1 is the first listed model; numbering starts at 1, as BadArgumentsExitTwo checks.
    EXPECT_EQ(Run("new --model 1 -o " + Q(p)).status, 0);
    // Parameter 7 is MaxJ, as info later prints "[7] MaxJ = 4". Excited constant 0 is set to
    // kTrueExcitedB. Only the two constant-0 flags are set here, yet the first test also finds
    // Te's flag on afterwards.
    const Result set =
        Run("set " + Q(p) + " --param 7=4 --excited 0=1.03 --flag ground:0=1 --flag excited:0=1");
    EXPECT_EQ(set.status, 0) << set.err;
    return p;
  }

  // Assigns every line of the project's simulation at its calculated
  // position (synthetic measurements of the true constants), through the
  // document's own pick operations; then moves the constants away from the
  // truth and saves. positioned = false leaves the last record waiting for
  // its position, as a pick confirmed but not yet clicked does.
  void AssignAllLines(const fs::path &project, bool positioned = true, int maxLines = 1000) {
    auto d = Open(project);
    CKestrelDoc &doc = d->doc;
    // The constants are still the true ones here, so each calculated frequency is an exact
    // synthetic measurement.
    ASSERT_TRUE(doc.Calculate());
    // More than 4 lines are needed so that a full assignment outnumbers the three fitted
    // quantities.
    ASSERT_GT(doc.nTransitions, 4);
    // maxLines caps the count. For example, the "too few lines" case passes 3, giving exactly 3
    // records.
    const int n = std::min<int>(doc.nTransitions, maxLines);
    for (int i = 0; i < n; ++i) {
      // Copied by value, so t stays valid whatever the calls below do to the transitions
      // container.
      const CTransition t = doc.transitions[static_cast<std::size_t>(i)];
      doc.AddAssignment(doc.BuildAssignment(t), false);
      // SetMeasuredFrequency positions the record just added. When positioned is false, only the
      // last record (i = n-1) is skipped and stays pending.
      if (positioned || i + 1 < n) doc.SetMeasuredFrequency(t.frequency);
    }
    // Each AddAssignment call must have added exactly one active record.
    ASSERT_EQ(static_cast<int>(doc.activeAssignments.size()), n);
    // The constants are moved off the truth: ground 1.0513 becomes 1.0498, excited becomes 1.032,
    // and Te becomes 22500.03. A successful fit must bring all three back within the tolerances
    // checked later.
    doc.groundConst[0] = kTrueGroundB - 0.0015;
    doc.excitedConst[0] = kTrueExcitedB + 0.002;
    doc.Te = kTrueTe + 0.03;
    // Recalculating before the save makes the stored calculation match the moved constants, not
    // the true ones.
    ASSERT_TRUE(doc.Calculate());
    ASSERT_TRUE(SaveProject(doc, project.string()));
  }

  // This must equal the ground (B+C)/2 a new model-1 project starts with. NewProject never sets
  // it, and the synthetic measurements come from that default.
  static constexpr double kTrueGroundB = 1.0513;
  static constexpr double kTrueExcitedB = 1.03;
  static constexpr double kTrueTe = 22500.0;
};

TEST_F(CliProjectTest, EndToEndNewSetSimulateExportAndAcceptedFit) {
  const fs::path project = NewProject("band.kst");
  // The title contains a space, so it is single-quoted for the shell.
  const Result titled = Run("set " + Q(project) + " --title 'CN band' --memory 20000");
  ASSERT_EQ(titled.status, 0) << titled.err;
  {
    auto d = Open(project);
    EXPECT_EQ(d->doc.modelName, "Asym.Rotor(&spin-rot.)");
    EXPECT_EQ(d->doc.plotTitle, "CN band");
    EXPECT_EQ(d->doc.memorySize, 20000);
    EXPECT_EQ(d->doc.params[7], 4.0);
    EXPECT_EQ(d->doc.excitedConst[0], 1.03);
    // There are 31 flags: 15 ground constants (0 to 14), 15 excited ones, then Te. So index 15 is
    // excited constant 0 and index 30 is Te.
    EXPECT_EQ(d->doc.fitFlags, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  }
  AssignAllLines(project);

  // simulate and export sticks share one writer: the files are identical.
  const fs::path sticks = P("sticks.dat"), sticks2 = P("sticks2.dat");
  const Result sim = Run("simulate " + Q(project) + " --sticks " + Q(sticks));
  ASSERT_EQ(sim.status, 0) << sim.err;
  // The number is parsed right after "Lines: ", which is 7 characters, hence the + 7 below.
  const auto at = sim.out.find("Lines: ");
  ASSERT_NE(at, std::string::npos) << sim.out;
  const int nLines = std::atoi(sim.out.c_str() + at + 7);
  ASSERT_EQ(Run("export sticks " + Q(project) + " -o " + Q(sticks2)).status, 0);
  const std::string stickText = Slurp(sticks);
  EXPECT_EQ(stickText, Slurp(sticks2));
  const auto stickLines = CrlfLines(stickText);
  // Each stick takes three CRLF lines. For example, 20 lines give 60 lines of text.
  EXPECT_EQ(static_cast<int>(stickLines.size()), 3 * nLines);

  const fs::path spectrum = P("spectrum.dat");
  ASSERT_EQ(Run("export spectrum " + Q(project) + " -o " + Q(spectrum)).status, 0);
  const auto samples = CrlfLines(Slurp(spectrum));
  ASSERT_GT(samples.size(), 100u);
  // previous starts at 0, so the first frequency must be positive and every later one strictly
  // larger.
  double previous = 0.0, peak = 0.0;
  for (const std::string &line : samples) {
    double f = 0.0, y = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%le", &f, &y), 2) << line;
    EXPECT_GT(f, previous);
    EXPECT_NEAR(f, kTrueTe, 100.0) << "frequencies include Te";
    previous = f;
    peak = std::max(peak, y);
  }
  EXPECT_GT(peak, 0.0);

  const fs::path report = P("band.asn");
  ASSERT_EQ(Run("export report " + Q(project) + " -o " + Q(report)).status, 0);
  const auto reportLines = CrlfLines(Slurp(report));
  ASSERT_GE(reportLines.size(), 3u);
  EXPECT_EQ(reportLines[0], "Model: Asym.Rotor(&spin-rot.)");
  EXPECT_EQ(reportLines[1], "Tag: CN band");
  int records = 0;
  for (const std::string &line : reportLines)
    if (line.find("> -> |") != std::string::npos && line[0] != '|') ++records;
  EXPECT_EQ(records, nLines) << "one report line per assigned line";

  // A fit that is only looked at changes nothing.
  const std::string before = Slurp(project);
  const Result look = Run("fit " + Q(project));
  ASSERT_EQ(look.status, 0) << look.err;
  EXPECT_TRUE(Contains(look.out, "chisq = ")) << look.out;
  EXPECT_EQ(Slurp(project), before);

  // With --accept, the fitted constants are written back to the project file.
  const Result fit = Run("fit " + Q(project) + " --accept");
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_TRUE(Contains(fit.out, "Standart diviation = ")) << fit.out;
  EXPECT_TRUE(Contains(fit.out, "Ground state constants:\n(B+C)/2 = ")) << fit.out;
  EXPECT_TRUE(Contains(fit.out, "Excited state constants:\n(B+C)/2 = ")) << fit.out;
  EXPECT_TRUE(Contains(fit.out, "\nTe = ")) << fit.out;
  auto fitted = Open(project);
  // The tolerances are far tighter than the offsets applied in AssignAllLines (1.5e-3, 2e-3 and
  // 0.03), so the fit really had to converge.
  EXPECT_NEAR(fitted->doc.groundConst[0], kTrueGroundB, 1e-7);
  EXPECT_NEAR(fitted->doc.excitedConst[0], kTrueExcitedB, 1e-7);
  EXPECT_NEAR(fitted->doc.Te, kTrueTe, 1e-6);
  // Accepting a fit keeps every assignment record.
  EXPECT_EQ(static_cast<int>(fitted->doc.activeAssignments.size()), nLines);

  // info shows the recovered set-up and residuals of (nearly) zero.
  const Result info = Run("info " + Q(project));
  ASSERT_EQ(info.status, 0) << info.err;
  // "(*)" marks flagged entries and "( )" unflagged ones. Constant 0 and Te were flagged, constant
  // 1 was not.
  for (const char *part :
       {"Model: Asym.Rotor(&spin-rot.) (model 1)\n", "Title: CN band\n", "Electronic transitions\n",
        "  [0] (*) (B+C)/2 = 1.0513", "  [1] ( ) A-(B+C)/2 = 0.11762\n", "(*) Te = 22500",
        "  [0] Temperature = 3\n", "  [5] Theor. Plot Res. = 0.0005\n", "  [6] Units = 0 (cm-1)\n",
        "  [7] MaxJ = 4\n", "Data files: 0\n", "Inactive: 0\n", "Fit: possible\n"})
    EXPECT_TRUE(Contains(info.out, part)) << part << "\n" << info.out;
  EXPECT_TRUE(Contains(info.out, "Active: " + std::to_string(nLines) + "\n"));
  const auto rms = info.out.find("RMS residual: ");
  ASSERT_NE(rms, std::string::npos);
  // 14 is the length of "RMS residual: ". Residuals near zero show that the fitted constants
  // reproduce the synthetic measurements.
  EXPECT_LT(std::atof(info.out.c_str() + rms + 14), 1e-6);
}

TEST_F(CliProjectTest, FitThatIsNotAllowedExitsOneWithTheReason) {
  // set is applied before assigning, lines caps the number of records, and reason only needs to
  // appear somewhere in stderr.
  struct Case {
    const char *name;
    const char *set;  // flags for the case
    bool positioned;
    int lines;
    const char *reason;
  } cases[] = {
      {"no flag", "--flag ground:0=0 --flag excited:0=0 --flag te=0", true, 1000,
       "No constant and not Te is flagged for fitting."},
      {"too few lines", "", true, 3,
       "The fit needs more active assigned lines than fitted quantities (3 lines, 3 fitted)."},
      {"pending", "", false, 1000, "has no measured position yet"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = NewProject(std::string(c.name) + ".kst");
    // An empty set string begins with '\0', so the extra set command is skipped.
    if (*c.set) {
      ASSERT_EQ(Run("set " + Q(project) + " " + c.set).status, 0);
    }
    // In "too few lines", 3 records face 3 fitted quantities (ground B, excited B, Te). The fit
    // needs strictly more lines than that.
    AssignAllLines(project, c.positioned, c.lines);
    const std::string before = Slurp(project);
    const Result r = Run("fit " + Q(project) + " --accept");
    // A job that cannot be done exits 1, which keeps it apart from bad arguments (exit 2).
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    // A refusal must print nothing on stdout, not even partial fit output.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(Slurp(project), before);
  }
}

TEST_F(CliProjectTest, BadArgumentsExitTwo) {
  const fs::path project = NewProject("p.kst");
  const std::string p = Q(project);
  // Every case must be rejected while the arguments are parsed: exit 2, with no file written.
  const std::string cases[] = {
      "new",                                   // -o missing
      "new --model 0 -o " + Q(P("x.kst")),     // models count from 1
      "info",                                  // project missing
      "set " + p + " --ground 0",              // no '='
      "set " + p + " --ground x=1",            // index not a number
      "set " + p + " --excited 0=inf",         // not finite
      "set " + p + " --te abc",                // not a number
      "set " + p + " --microwave 2",           // 0 or 1
      "set " + p + " --flag ground:0=2",       // 0 or 1
      "set " + p + " --flag rotation:0=1",     // no such state
      "set " + p + " --memory lots",           // not an integer
      "set " + p + " --bogus",                 // unknown option
      "simulate " + p + " --model 2",          // a project brings its model
      "export pdf " + p + " -o " + Q(P("x")),  // no such export
      "export sticks " + p,                    // -o missing
      "fit " + p + " --capture 4",             // modes 0..3
      "fit " + p + " -o " + Q(P("y.kst")),     // -o only with --accept
      "set " + p + " --ini " + Q(P("no.ini")),
  };
  const std::string before = Slurp(project);
  for (const std::string &args : cases) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    // rfind(prefix, 0) == 0 is a starts-with test; the message must begin with the prefix.
    EXPECT_EQ(r.err.rfind("kestrel-cli: error:", 0), 0u) << r.err;
  }
  EXPECT_EQ(Slurp(project), before);
  // A rejected "new" must not create its output file.
  EXPECT_FALSE(fs::exists(P("x.kst")));
}

TEST_F(CliProjectTest, RefusedJobsLeaveTheProjectByteIdentical) {
  const fs::path project = NewProject("p.kst");
  AssignAllLines(project);
  const std::string p = Q(project);
  // Values that do not fit the model are bad arguments (2); jobs that cannot
  // be done are refused (1).
  struct Case {
    std::string args;
    int status;
    const char *message;
  } cases[] = {
      {"set " + p + " --ground 15=1", 2, "the ground state (type 0, Gyrex) has constants 0 to 14"},
      {"set " + p + " --excited 20=1", 2,
       "the excited state (type 0, Gyrex) has constants 0 to 14"},
      {"set " + p + " --param 16=1", 2, "has parameters 0 to 15"},
      {"set " + p + " --param 6=3", 2, "the unit must be 0 (cm-1), 1 (MHz) or 2 (GHz)"},
      {"set " + p + " --ground-type 1", 2, "has state types 0 to 0"},
      {"set " + p + " --flag excited:15=1", 2, "has constants 0 to 14"},
      {"set " + p + " --memory 9999", 2, "10000 to 1000000"},
      {"set " + p + " --data " + Q(P("absent.dat")), 1, "could not be found"},
      // A valid change before an invalid one is not applied either.
      {"set " + p + " --title New --ground 0=2 --microwave 1 --ground 99=1", 2,
       "constants 0 to 14"},
      {"set " + Q(P("absent.kst")) + " -o " + p, 1, "Unable to read the project file"},
      {"export report " + p + " -o " + p, 1, "is the project itself"},
      {"new -o " + p, 1, "already exists"},
  };
  // One snapshot serves all cases, so every refusal in turn must leave the same bytes.
  const std::string before = Slurp(project);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // This also covers the mixed case above: a valid title change given before an invalid index is
    // dropped along with it.
    EXPECT_EQ(Slurp(project), before);
  }
}

TEST_F(CliProjectTest, SimulateAndSetRefuseTheSameValuesAlike) {
  const fs::path project = NewProject("p.kst");
  const std::string before = Slurp(project);
  // The same change given to both commands: the same status 2 and the same
  // words, and the project untouched.
  const char *changes[] = {
      "--te nan",        "--te inf",         "--te 1e309",       "--te -inf",
      "--param 6=7",     "--param 6=0.5",    "--param 16=1",     "--param 0=nan",
      "--ground 15=1",   "--ground 0=1e309", "--excited 99=2",   "--excited 0=-inf",
      "--ground-type 1", "--ground-type -1", "--excited-type 7", "--ground-type 99999999999",
      "--param 7=1e999", "--param -1=3",
  };
  for (const char *change : changes) {
    SCOPED_TRACE(change);
    // simulate runs without a project, on model 1, to match the model of the project that set
    // edits.
    const Result simulate = Run(std::string("simulate --model 1 ") + change);
    const Result set = Run("set " + Q(project) + " " + change);
    EXPECT_EQ(simulate.status, 2) << simulate.err;
    EXPECT_EQ(set.status, 2) << set.err;
    EXPECT_EQ(simulate.err.rfind("kestrel-cli: error: ", 0), 0u) << simulate.err;
    // Identical stderr text shows that both commands reject these values with the same words.
    EXPECT_EQ(simulate.err, set.err);
    EXPECT_TRUE(simulate.out.empty()) << simulate.out;
    // No bound the user cannot use.
    EXPECT_FALSE(Contains(set.err, "e+308") || Contains(set.err, "2147483647")) << set.err;
    EXPECT_EQ(Slurp(project), before);
  }
}

TEST_F(CliProjectTest, MeaninglessValuesAreNamedAndAnEmptyRunSaysWhy) {
  const fs::path sticks = P("sticks.dat");
  struct Case {
    std::string args;
    const char *warning;
  } cases[] = {
      {"simulate --model 1 --param 0=0", "warning: Parameter 0 (Temperature) = 0 K"},
      {"simulate --model 1 --param 1=-0.1", "warning: Parameter 1 (Doppler width) = -0.1"},
      {"simulate --model 1 --param 7=0", "warning: Parameter 7 (MaxJ) = 0 is below the first"},
      {"simulate --model 6 --param 7=-1", "warning: Parameter 7 (Max F) = -1"},
      {"simulate --model 1 --param 3=1e9 --sticks " + Q(sticks),
       "warning: no lines: all 11676 lines are weaker than the minimum intensity"},
      {"simulate --model 6 --excited-type 2",
       "warning: no lines: the model gives no transition "
       "between the ground state (type 0, Sigma) and the "
       "excited state (type 2, Delta)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    // Meaningless values are only warned about; the run still exits 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, c.warning)) << r.err;
  }
  // set warns in the same way and still saves.
  const Result set = Run("set " + Q(NewProject("q.kst")) + " --param 2=-1");
  EXPECT_EQ(set.status, 0);
  EXPECT_TRUE(Contains(set.err, "warning: Parameter 2 (Natural width) = -1 is negative"))
      << set.err;
  // A run with default values must leave stderr empty, so the warnings above come only from the
  // odd values.
  const Result sound = Run("simulate --model 1 --top 0");
  EXPECT_EQ(sound.status, 0);
  EXPECT_TRUE(sound.err.empty()) << sound.err;
}

TEST_F(CliProjectTest, InfoShowsWhatIsStoredWithoutCalculating) {
  const fs::path project = NewProject("p.kst");
  AssignAllLines(project);
  // A "MaxJ" no calculation could finish: info must not start one.
  {
    auto d = Open(project);
    // A MaxJ this large would make any calculation run without end. The test only completes if
    // info reads the stored values without calculating.
    d->doc.params[7] = 1e300;
    ASSERT_TRUE(SaveProject(d->doc, project.string()));
  }
  const std::string before = Slurp(project);
  const Result r = Run("info " + Q(project));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "[7] MaxJ = 1e+300")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Levels when saved: ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Active: ")) << r.out;
  // info must not rewrite the project.
  EXPECT_EQ(Slurp(project), before);
}

TEST_F(CliProjectTest, AFileThatIsNoProjectAndAnUnknownModelAreToldApart) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"random bytes",
       std::string("\x9c\x03\xf1\x7f\x00\xaa\x13\x88\x20\x41\xfe\x11\x00\x00\x01\x02", 16) +
           std::string(300, '\xe7'),
       "is not a Kestrel project: it does not begin with the name of a model"},
      {"text", "#!/bin/sh\necho hello\n", "is not a Kestrel project"},
      {"empty", "", "is not a Kestrel project: the file is empty"},
      {"unknown model", std::string("\x0dNo such model") + std::string(400, '\0'),
       "Unable to find the right model: the project's model 'No such model' is not in the model "
       "list of " KESTREL_BUILD_INI " (it lists 'Asym.Rotor(&spin-rot.)', "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = P("file.kst");
    {
      std::ofstream out(file, std::ios::binary);
      out << c.bytes;
    }
    // Both commands must tell each kind of broken file apart in the same way.
    for (const char *command : {"info ", "simulate "}) {
      const Result r = Run(command + Q(file));
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
      // The model-lookup message may appear only in the unknown-model case, never for a file that
      // is not a project.
      EXPECT_FALSE(Contains(r.err, "Unable to find") && std::string(c.name) != "unknown model")
          << r.err;
    }
    // A file that is refused must not be overwritten.
    EXPECT_EQ(Slurp(file), c.bytes);
  }
}

TEST_F(CliProjectTest, SetClearsTheAssignmentOnlyOnStructuralChanges) {
  const fs::path project = NewProject("p.kst");
  AssignAllLines(project);
  // The record count is taken from the saved project and compared after each change.
  const std::size_t records = Open(project)->doc.activeAssignments.size();
  ASSERT_GT(records, 0u);

  // A constant, a parameter and Te: records are kept and follow their levels.
  const fs::path moved = P("moved.kst");
  // Changing a constant and Te is not structural, so the records are kept.
  ASSERT_EQ(Run("set " + Q(project) + " --excited 0=1.04 --te 22400 -o " + Q(moved)).status, 0);
  {
    auto d = Open(moved);
    ASSERT_EQ(d->doc.activeAssignments.size(), records);
    EXPECT_EQ(d->doc.Te, 22400.0);
    // Stored positions come from the re-tracking with the new constants.
    auto before = Open(project);
    // The stored calculated frequencies are recomputed with the new constants, so the first
    // record's value must change.
    EXPECT_NE(d->doc.activeAssignments[0]->calcFrequency,
              before->doc.activeAssignments[0]->calcFrequency);
  }
  // The microwave mode: cleared, the mode switched, the flags kept.
  const fs::path mw = P("mw.kst");
  // Switching to microwave mode is a structural change: the assignment is cleared and the command
  // says so on stdout.
  const Result r = Run("set " + Q(project) + " --microwave 1 -o " + Q(mw));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "The assignment was cleared")) << r.out;
  auto d = Open(mw);
  EXPECT_TRUE(d->doc.activeAssignments.empty());
  EXPECT_EQ(d->doc.microwave, 1);
  // Fit flags survive the clearing.
  EXPECT_EQ(d->doc.fitFlags[0], 1);
}

TEST_F(CliProjectTest, DataFilesAreReplacedAndReadAndKeptWhenMissing) {
  const fs::path project = NewProject("p.kst");
  const fs::path data = P("trace.dat");
  {
    std::ofstream out(data, std::ios::binary);
    // Three points with CRLF endings; info must count exactly 3.
    out << "22499.5 1\r\n22500.0 3\r\n22500.5 2\r\n";
  }
  ASSERT_EQ(Run("set " + Q(project) + " --data " + Q(data)).status, 0);
  const Result info = Run("info " + Q(project));
  EXPECT_TRUE(Contains(info.out, "Data files: 1\n  " + data.string() + " (3 points)\n"))
      << info.out;

  // A data file that has gone missing stays listed after an unrelated change.
  fs::rename(data, P("elsewhere.dat"));
  const Result titled = Run("set " + Q(project) + " --title T");
  ASSERT_EQ(titled.status, 0) << titled.err;
  // The missing file only produces a warning; the title change still succeeds.
  EXPECT_TRUE(Contains(titled.err, "could not be found")) << titled.err;
  fs::rename(P("elsewhere.dat"), data);
  auto d = Open(project);
  // The missing path stays listed as it was.
  EXPECT_EQ(d->doc.dataFiles, std::vector<std::string>{data.string()});
  EXPECT_EQ(d->doc.plotTitle, "T");
  // --data without paths empties the list.
  ASSERT_EQ(Run("set " + Q(project) + " --data").status, 0);
  EXPECT_TRUE(Open(project)->doc.dataFiles.empty());
}

// The lines simulate lists: the strongest first, ties in stick-list order,
// as many as asked and no more than there are.
TEST(StrongestLines, StrongestFirstAndTiesInListOrder) {
  std::vector<kestrel::CTransition> lines;
  // Only the second field varies. Strengths 2, 5, 1, 5, 3, 5, 0.5, 3 sit at indices 0 to 7.
  for (const double s : {2.0, 5.0, 1.0, 5.0, 3.0, 5.0, 0.5, 3.0}) lines.push_back({0.0, s, 0, 0});
  const struct {
    int count;
    std::vector<int> expected;
  } cases[] = {
      {0, {}},
      {-3, {}},
      {1, {1}},
      {3, {1, 3, 5}},
      {5, {1, 3, 5, 4, 7}},
      {8, {1, 3, 5, 4, 7, 0, 2, 6}},
      {100, {1, 3, 5, 4, 7, 0, 2, 6}},
  };
  // The three 5s come first (indices 1, 3, 5), then the 3s (4, 7), then 2 (0), 1 (2) and 0.5 (6).
  // Counts of 0 or below give nothing, and 100 is capped at 8.
  for (const auto &c : cases)
    EXPECT_EQ(kestrel::cli::StrongestLines(lines, c.count), c.expected) << c.count;
  // Empty input gives an empty result whatever the count.
  EXPECT_TRUE(kestrel::cli::StrongestLines({}, 5).empty());
}

}  // namespace
