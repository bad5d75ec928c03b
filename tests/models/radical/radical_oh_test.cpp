// The OH 18-cm lines through the command-line tool: a project of the
// radical model started from the published ground-state constants of OH
// X2Pi (v = 0), the four measured hyperfine components of the J = 3/2
// Lambda doublet of 2Pi3/2 assigned from a line list, and a fit of p, b_F and
// d that must bring the residuals below 5 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "host/ini_file.h"
#include "io/project_file.h"
#include "tests/cli/cli_support.h"
#include "tests/support/loaded_plugin.h"

namespace {

using namespace kestrel;
using namespace kestrel::cli_test;

constexpr const char *kModelName = "Linear radical (S=1/2 or 1, I=1/2 to 5/2)";
constexpr int k2PiSpinHalf = 2;

int ModelIndex() {
  for (int i = 1; i < 20; i++)
    if (ReadIniString(KESTREL_BUILD_INI, "Models", ModelKey(i)) == kModelName) return i;
  return 0;
}

TEST(RadicalOh, EighteenCentimetreLinesFitFromPublishedConstants) {
  const int model = ModelIndex();
  ASSERT_GT(model, 0) << "the build's kestrel.ini does not list " << kModelName;
  test::LoadedPlugin plugin(test::PluginPath("radical"));
  ASSERT_TRUE(plugin.ok()) << plugin.error;
  auto index = [&](const std::string &name) {
    for (int i = 0; i < plugin.ConNum(k2PiSpinHalf); i++)
      if (name == plugin.ConName(k2PiSpinHalf, i)) return std::to_string(i);
    ADD_FAILURE() << "no constant " << name;
    return std::string("0");
  };

  ScratchDir scratch{"kestrel-radical-oh"};
  const fs::path dir = scratch.path();
  auto run = [&](const std::string &args) {
    return RunShell(std::string("KESTREL_INI='") + KESTREL_BUILD_INI +
                        "' '" KESTREL_BIN_DIR "/kestrel-cli' " + args,
                    dir);
  };
  const fs::path project = dir / "oh.kst";
  ASSERT_EQ(run("new --model " + std::to_string(model) + " -o " + Q(project)).status, 0);
  // Microwave mode in MHz, 2Pi with I = 1/2, blocks up to F = 3.
  Result r = run("set " + Q(project) + " --ground-type 2 --microwave 1 --param 6=1 --param 7=3" +
                 " --param 0=100 --param 3=0");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // OH X2Pi v = 0 as published, converted to MHz (1 cm-1 = 29979.2458 MHz):
  // rotation, spin-orbit, spin-rotation and Lambda doubling from the
  // far-infrared and microwave analyses of the ground state, magnetic
  // hyperfine from the molecular-beam measurements.
  const double mhz = 29979.2458;
  const std::vector<std::pair<std::string, double>> published = {
      {"B", 18.535087 * mhz}, {"D", 0.00190982 * mhz},
      {"A", -139.05 * mhz},   {"gamma", -0.1195 * mhz},
      {"p", 0.235226 * mhz},  {"q", -0.0386867 * mhz},
      {"a", 86.11},           {"b_F", -73.25},
      {"c", 130.64},          {"d", 56.68}};
  std::string set = "set " + Q(project);
  for (const auto &[name, value] : published) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    set += " --ground " + index(name) + "=" + text;
  }
  for (const char *fitted : {"p", "b_F", "d"}) set += " --flag ground:" + index(fitted) + "=1";
  r = run(set);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // Upper level (f, parity +) then lower level (e, parity -) of 2Pi3/2
  // J = 3/2: F P J Omega ef.
  const fs::path lines = dir / "oh18cm.txt";
  WriteBytes(lines,
             "# OH X2Pi3/2 J = 3/2 Lambda doublet, MHz\n"
             "1 1 3/2 3/2 -1\t2 -1 3/2 3/2 1\t1612.2310\n"
             "1 1 3/2 3/2 -1\t1 -1 3/2 3/2 1\t1665.4018\n"
             "2 1 3/2 3/2 -1\t2 -1 3/2 3/2 1\t1667.3590\n"
             "2 1 3/2 3/2 -1\t1 -1 3/2 3/2 1\t1720.5300\n");
  r = run("assign " + Q(project) + " --lines " + Q(lines));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Assigned 4 of 4 lines as active records.")) << r.out;

  // Before the fit the published constants already give the quartet to
  // about a megahertz, and in the measured order: the four lines are off by
  // nearly the same amount (the Lambda doubling), whereas 1-1 and 2-2 the
  // wrong way round would leave two of them some 4 MHz apart.
  {
    RecordingPlatform host;
    CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
    ASSERT_TRUE(LoadProject(doc, project.string()));
    ASSERT_TRUE(doc.Calculate());
    EXPECT_LT(doc.RmsResidual(), 2.0);
    double lowest = 1e9, highest = -1e9;
    for (const auto &record : doc.activeAssignments) {
      const double residual = doc.AssignmentResidual(*record);
      lowest = std::min(lowest, residual);
      highest = std::max(highest, residual);
    }
    EXPECT_LT(highest - lowest, 0.5);
  }

  r = run("fit " + Q(project) + " --accept");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(LoadProject(doc, project.string()));
  ASSERT_TRUE(doc.Calculate());
  ASSERT_EQ(doc.activeAssignments.size(), 4u);
  EXPECT_LT(doc.RmsResidual(), 0.005);
  // The fitted constants stay those of OH: p takes up the megahertz of the
  // Lambda doubling that the other fixed constants leave (well under a per
  // cent of it), the hyperfine constants move by a few per cent at most.
  auto fitted = [&](const std::string &name) { return doc.groundConst[std::stoul(index(name))]; };
  EXPECT_NEAR(fitted("p"), 0.235226 * mhz, 0.005 * 0.235226 * mhz);
  EXPECT_NEAR(fitted("d"), 56.68, 3.0);
  EXPECT_NEAR(fitted("b_F"), -73.25, 4.0);
}

}  // namespace
