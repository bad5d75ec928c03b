// The checks every front end applies to the values of a calculation: values
// refused in an edit, values warned about, and why a calculation found no
// lines; on the models of the build's list.
#include "app/calculation_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/constants_edit.h"
#include "app/model_switch.h"
#include "app/simulation.h"
#include "base/recording_platform.h"
#include "document/document.h"

namespace {

using namespace kestrel;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bundles a platform with a document of the build's model list. Model 1 is the one a new document
// loads, so only other models are switched to. A failed switch is only expected here; the cases
// then assert HasModel.
struct ModelDoc {
  RecordingPlatform host;
  CKestrelDoc doc{host.platform(), KESTREL_BUILD_INI};
  explicit ModelDoc(int model) {
    if (model != 1) {
      EXPECT_EQ(app::SwitchModel(doc, model), app::ModelSwitch::Switched);
    }
  }
};

// Each line ends with a newline, so no lines give "". That is what the "no warnings" checks
// compare against.
std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &line : lines) all += line + "\n";
  return all;
}

// FAIL() records a fatal failure naming the first library not found and returns from this function
// only.
void RequireModels() {
  for (const char *lib : {"spinrot", "multistate", "symtop_jt", "linear_hfs"})
    if (!std::filesystem::exists(std::string(KESTREL_PLUGIN_DIR "/") + lib + ".so"))
      FAIL() << lib << ".so is not built in " KESTREL_PLUGIN_DIR;
}

// For each case, the model's defaults must warn about nothing. Then one parameter is changed and
// must yield exactly one warning containing the given text, or none when the text is empty.
TEST(ValueChecks, EachMeaninglessValueIsNamedAndSoundOnesAreNot) {
  RequireModels();
  struct Case {
    const char *name;
    int model;
    int param;
    double value;
    // Empty: no warning at all.
    const char *warning;
  } cases[] = {
      {"zero temperature", 1, 0, 0.0, "Parameter 0 (Temperature) = 0 K is at or below 0 K"},
      {"negative temperature", 4, 0, -3.0, "Parameter 0 (Temperature) = -3 K"},
      {"negative Doppler width", 1, 1, -0.01, "Parameter 1 (Doppler width) = -0.01 is negative"},
      {"negative natural width", 5, 2, -1.0, "Parameter 2 (Natural width) = -1 is negative"},
      {"zero plot resolution", 1, 5, 0.0, "Parameter 5 (Theor. Plot Res.) = 0 is not positive"},
      {"MaxJ below J = 1/2", 1, 7, 0.0, "Parameter 7 (MaxJ) = 0 is below the first block"},
      {"MaxJ truncated below J = 1/2", 1, 7, 0.9, "whose J is 1/2"},
      {"case (b) MaxJ below the first block", 2, 7, -1.0, "Parameter 7 (MaxJ) = -1"},
      {"Max J below the first block", 4, 7, -1.0, "Parameter 7 (Max J) = -1"},
      {"Jmax below the first block", 5, 7, 0.0, "Parameter 7 (Jmax) = 0"},
      {"Max F below the first block", 6, 7, -2.0, "Parameter 7 (Max F) = -2"},
      {"stored NaN parameter", 3, 3, kNaN, "Parameter 3 (Min. Intensity) is nan"},
      {"sound temperature", 1, 0, 300.0, ""},
      {"MaxJ at the first block", 1, 7, 1.0, ""},
      {"Max F at the first block", 6, 7, 0.0, ""},
      {"zero width is allowed", 1, 2, 0.0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelDoc m(c.model);
    ASSERT_TRUE(m.doc.HasModel());
    // Checking the defaults first shows that the one warning found afterwards comes from the
    // changed value.
    EXPECT_EQ(Joined(app::MeaninglessValues(m.doc)), "") << "the defaults are sound";
    m.doc.params[static_cast<std::size_t>(c.param)] = c.value;
    const std::vector<std::string> warnings = app::MeaninglessValues(m.doc);
    if (c.warning[0] == '\0') {
      EXPECT_TRUE(warnings.empty()) << Joined(warnings);
    } else {
      ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }
}

// Non-finite values already stored in the document are named by where they sit: Te, a ground
// constant, an excited constant.
TEST(ValueChecks, StoredValuesThatAreNotNumbersAreNamed) {
  RequireModels();
  ModelDoc m(1);
  m.doc.Te = kNaN;
  m.doc.groundConst[1] = kInf;
  m.doc.excitedConst[0] = -kInf;
  const std::string all = Joined(app::MeaninglessValues(m.doc));
  EXPECT_NE(all.find("Te is nan"), std::string::npos) << all;
  EXPECT_NE(all.find("Ground constant 1 (A-(B+C)/2) is inf"), std::string::npos) << all;
  EXPECT_NE(all.find("Excited constant 0 ((B+C)/2) is -inf"), std::string::npos) << all;
  // In microwave mode the excited state and Te play no part.
  m.doc.microwave = 1;
  const std::string microwave = Joined(app::MeaninglessValues(m.doc));
  EXPECT_EQ(microwave.find("Te is"), std::string::npos) << microwave;
  EXPECT_EQ(microwave.find("Excited constant"), std::string::npos) << microwave;
}

// Every case must be refused as a whole. FindConstantsEditProblem gives the kind and
// CheckConstantsEdit names the value, and neither changes the document.
TEST(ValueChecks, AnEditWithAValueThatIsNotFiniteIsRefusedWhole) {
  RequireModels();
  using Kind = app::ConstantsEditProblem::Kind;
  struct Case {
    const char *name;
    app::ConstantsEdit edit;
    Kind kind;
    const char *text;
  };
  std::vector<Case> cases;
  {
    app::ConstantsEdit e;
    // The first entry is valid and the second is NaN. The whole edit is still refused, and ground
    // constant 0 keeps its old value.
    e.ground = {{0, 1.0}, {2, kNaN}};
    cases.push_back({"ground NaN", e, Kind::GroundValue, "Ground constant 2 ((B-C)/2)"});
  }
  {
    app::ConstantsEdit e;
    e.excited = {{1, -kInf}};
    cases.push_back({"excited -inf", e, Kind::ExcitedValue, "Excited constant 1"});
  }
  {
    app::ConstantsEdit e;
    e.params = {{0, kInf}};
    cases.push_back({"parameter inf", e, Kind::ParameterValue, "Parameter 0 (Temperature)"});
  }
  {
    app::ConstantsEdit e;
    e.params = {{7, kNaN}};
    cases.push_back({"model parameter NaN", e, Kind::ParameterValue, "Parameter 7 (MaxJ)"});
  }
  {
    app::ConstantsEdit e;
    e.te = kNaN;
    cases.push_back({"Te NaN", e, Kind::TeValue, "Te must be a finite number, not nan."});
  }
  {
    app::ConstantsEdit e;
    // A negative index counts as a missing constant (GroundConstant), not as a bad value.
    e.ground = {{-1, 1.0}};
    cases.push_back({"negative index", e, Kind::GroundConstant, "There is no ground constant -1"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelDoc m(1);
    const std::vector<double> ground = m.doc.groundConst, params = m.doc.params;
    const app::ConstantsEditProblem p = app::FindConstantsEditProblem(m.doc, c.edit);
    EXPECT_EQ(p.kind, c.kind);
    const std::string text = app::CheckConstantsEdit(m.doc, c.edit);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(m.doc.groundConst, ground);
    EXPECT_EQ(m.doc.params, params);
  }
}

// Each case sets up a simulation and asks NoLinesReason why no lines came out. Its answer must be
// empty when there are lines, and otherwise start with "no lines: " and name the cause.
TEST(ValueChecks, ARunWithoutLinesSaysWhy) {
  RequireModels();
  struct Case {
    const char *name;
    int model;
    int groundType, excitedType;
    int param;  // -1: none changed
    double value;
    const char *reason;  // empty: there are lines
  } cases[] = {
      {"defaults have lines", 1, 0, 0, -1, 0.0, ""},
      {"threshold above every line", 1, 0, 0, 3, 1e30,
       "are weaker than the minimum intensity (parameter 3, Min. Intensity = 1e+30)"},
      {"Sigma to Delta", 6, 0, 2, -1, 0.0,
       "no transition between the ground state (type 0, Sigma) and the excited state (type 2, "
       "Delta)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelDoc m(c.model);
    app::ConstantsEdit edit;
    edit.groundType = c.groundType;
    edit.excitedType = c.excitedType;
    if (c.param >= 0) edit.params = {{c.param, c.value}};
    ASSERT_EQ(app::CheckConstantsEdit(m.doc, edit), "");
    ASSERT_TRUE(app::SetUpSimulation(m.doc, edit).ok);
    const int lines = m.doc.nTransitions;
    const std::string reason = app::NoLinesReason(m.doc);
    if (c.reason[0] == '\0') {
      EXPECT_GT(lines, 0);
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(lines, 0);
      EXPECT_EQ(reason.rfind("no lines: ", 0), 0u) << reason;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // Asking for the reason does not recalculate: the line count is the one the set-up left.
    EXPECT_EQ(m.doc.nTransitions, lines) << "the results are left as they were";
  }
}

}  // namespace
