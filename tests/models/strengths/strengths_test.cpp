// Line strengths of whole small spectra, compared pair by pair with
// reference files written by the plug-ins when every coupling coefficient was
// still computed afresh for each pair and component. Each case sets up a
// model the way a user would (its own constants, weights, filters,
// temperature and threshold), builds both states as the host does and offers
// every pair to Inten, so faster intensity code has to give the very lines
// and strengths it gave before, down to the float's last bits.
//
// KESTREL_WRITE_STRENGTHS=<folder> writes the reference files instead of
// comparing (only ever from a build whose strengths are known to be right).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

using Overrides = std::vector<std::pair<int, double>>;

struct StrengthCase {
  const char *name;  // test name and file stem
  const char *plugin;
  int groundType;
  int excitedType;  // ignored in microwave mode
  bool microwave;
  double te;  // band origin, working unit
  Overrides params;
  Overrides ground;
  Overrides excited;
};

// Every case switches on all that the model's Inten reads: all dipole
// components (or both 2E-2E sums), first-order terms that fill every
// component of the eigenvectors, its level filters, a threshold or none.
const StrengthCase kCases[] = {
    {"introt_microwave",
     "introt",
     0,
     0,
     true,
     0.0,
     {{0, 50.0}, {3, 0.0}, {7, 6.0}, {8, 3.0}, {9, 0.5}, {10, 1.0}, {11, 0.3}},
     {{3, 0.05}, {4, 0.03}, {5, 0.002}, {6, 1e-4}, {7, 1e-5}, {8, 1e-6}, {9, 1e-5}, {10, 1e-6}},
     {}},
    {"introt_band",
     "introt",
     0,
     0,
     false,
     1000.0,
     {{0, 20.0}, {3, 1e-4}, {7, 6.0}, {9, 1.0}, {10, 1.0}, {11, 1.0}},
     {{3, 0.02}, {4, 0.01}},
     {{0, 5.5}, {1, 1.4}, {2, 1.1}, {3, 0.04}, {5, 0.003}}},
    {"spinrot_microwave",
     "spinrot",
     0,
     0,
     true,
     0.0,
     {{0, 30.0}, {3, 0.0}, {7, 4.0}, {9, 1.0}, {10, 0.6}, {11, 0.4}},
     {{3, 0.02}, {4, 0.015}, {5, 0.001}, {11, 0.03}, {12, 0.02}, {13, 0.01}, {14, 0.005}},
     {}},
    {"spinrot_band_lower_k",
     "spinrot",
     0,
     0,
     false,
     2000.0,
     {{0, 10.0}, {3, 0.0}, {7, 4.0}, {9, 1.0}, {10, 1.0}, {11, 0.0}, {12, 1.0}, {14, 1.0}},
     {{11, 0.03}, {14, 0.01}},
     {{0, 1.0}, {11, 0.02}, {4, 0.01}}},
    {"caseb_microwave",
     "spinrot_caseb",
     0,
     0,
     true,
     0.0,
     {{0, 30.0}, {3, 0.0}, {7, 4.0}, {9, 1.0}, {10, 0.6}, {11, 0.4}},
     {{3, 0.02}, {4, 0.015}, {5, 0.001}, {11, 0.3}, {12, 0.2}, {13, 0.1}, {14, 0.05}},
     {}},
    {"caseb_band_upper_k",
     "spinrot_caseb",
     0,
     0,
     false,
     2000.0,
     {{0, 10.0}, {3, 1e-6}, {7, 4.0}, {9, 0.3}, {10, 1.0}, {11, 0.5}, {13, 1.0}, {15, 1.0}},
     {{11, 0.3}, {14, 0.05}},
     {{0, 1.25}, {11, 0.2}, {4, 0.01}}},
    {"multistate_microwave",
     "multistate",
     0,
     0,
     true,
     0.0,
     {{0, 30.0}, {3, 0.0}, {7, 5.0}, {8, 3.0}, {9, 1.0}, {10, 0.5}, {11, 0.25}},
     {{3, 0.004}, {4, 0.003}, {5, 0.0002}},
     {}},
    {"multistate_bands",
     "multistate",
     0,
     1,
     false,
     1000.0,
     {{0, 10.0}, {3, 0.0}, {7, 3.0}, {9, 1.0}, {10, 1.0}, {11, 1.0}, {12, 2.0}},
     {{3, 0.004}},
     {{0, 0.11}, {4, 0.002}, {11, 5.0}, {12, 0.13}, {13, 0.031}, {14, 0.029}, {16, 0.003}}},
    {"symtop_2a_microwave",
     "symtop_jt",
     0,
     0,
     true,
     0.0,
     {{0, 20.0}, {3, 0.0}, {7, 2.5}, {8, 2.0}, {11, -2.0}},
     {{10, 0.01}, {12, 0.02}, {13, 0.003}, {15, 0.001}},
     {}},
    {"symtop_2a_to_2e",
     "symtop_jt",
     0,
     1,
     false,
     1000.0,
     {{0, 10.0}, {3, 0.0}, {7, 2.5}},
     {{10, 0.01}},
     {{5, 0.4}, {12, 0.05}, {13, 0.02}, {14, 0.01}, {15, 0.01}}},
    {"symtop_2e_to_2e",
     "symtop_jt",
     1,
     1,
     false,
     1000.0,
     {{0, 10.0}, {3, 0.0}, {7, 2.5}, {12, 0.7}, {13, 0.4}},
     {{5, 0.3}, {12, 0.04}, {13, 0.02}},
     {{0, 4.8}, {5, 0.35}, {12, 0.05}, {14, 0.01}}},
    // Hyperfine constants of every kind, so that every case (a) amplitude of
    // both levels is filled; Sigma-Pi (q = +1), Delta-Pi (q = -1), Pi-Delta
    // and Sigma microwave (q = 0) cover every coupling coefficient.
    {"linear_sigma_to_pi",
     "linear_hfs",
     0,
     1,
     false,
     1000.0,
     {{0, 10.0}, {3, 0.0}, {7, 8.0}},
     {{3, 0.01}, {4, 1e-4}, {5, 0.001}, {6, 0.02}, {7, 0.005}},
     {{2, 5.0},
      {4, 0.01},
      {5, 0.003},
      {6, 0.002},
      {9, 0.02},
      {10, 0.01},
      {11, 0.005},
      {12, 0.003}}},
    {"linear_sigma_microwave",
     "linear_hfs",
     0,
     0,
     true,
     0.0,
     {{0, 10.0}, {3, 0.0}, {7, 8.0}},
     {{3, 0.01}, {4, 1e-4}, {5, 0.001}, {6, 0.02}, {7, 0.005}},
     {}},
    {"linear_pi_to_delta",
     "linear_hfs",
     1,
     2,
     false,
     2000.0,
     {{0, 20.0}, {3, 1e-6}, {7, 7.0}},
     {{2, 3.0}, {4, 0.01}, {5, 0.003}, {6, 0.002}, {9, 0.02}, {10, 0.01}, {11, 0.005}, {12, 0.003}},
     {{0, 0.055},
      {2, 2.0},
      {3, 1e-4},
      {4, 0.02},
      {7, 1e-4},
      {9, 0.03},
      {10, 0.02},
      {11, 0.01},
      {12, 0.004}}},
    {"linear_delta_to_pi",
     "linear_hfs",
     2,
     1,
     false,
     2000.0,
     {{0, 20.0}, {3, 0.0}, {7, 7.0}},
     {{2, 4.0}, {4, 0.01}, {8, 1e-3}, {9, 0.02}, {10, 0.01}, {11, 0.005}, {12, 0.003}},
     {{0, 0.061},
      {2, 2.5},
      {5, 0.004},
      {6, 0.001},
      {9, 0.03},
      {10, 0.02},
      {11, 0.01},
      {12, 0.004}}},
    // radical: Lambda doubling, magnetic and quadrupole hyperfine on, so that
    // every parity combination and every J of the blocks carries weight;
    // rotation within 2Pi (I = 1), 2Sigma+ to 2Pi (I = 1) and 3Sigma- to
    // 3Pi (I = 1/2) cover q = 0 and +-1, both spins and both F bases.
    {"radical_2pi_microwave",
     "radical",
     10,
     10,
     true,
     0.0,
     {{0, 30.0}, {3, 0.0}, {7, 4.5}},
     {{3, 20.0},
      {7, 0.05},
      {9, 0.01},
      {11, 0.02},
      {12, 0.03},
      {13, 0.01},
      {14, 0.02},
      {17, 0.05},
      {18, 0.01}},
     {}},
    {"radical_2sigma_to_2pi",
     "radical",
     8,
     10,
     false,
     1000.0,
     {{0, 20.0}, {3, 0.0}, {7, 4.5}},
     {{3, 0.02}, {5, 0.03}, {6, 0.01}, {8, 0.04}},
     {{0, 1.1}, {3, 15.0}, {7, 0.03}, {9, 0.01}, {11, 0.02}, {12, 0.03}, {14, 0.01}, {17, 0.03}}},
    {"radical_3sigma_to_3pi",
     "radical",
     5,
     6,
     false,
     1000.0,
     {{0, 20.0}, {3, 1e-5}, {7, 5.5}},
     {{3, 0.01}, {5, 0.5}, {7, 0.03}, {8, 0.01}},
     {{0, 1.05},
      {3, 5.0},
      {7, 0.3},
      {9, 0.02},
      {11, 0.005},
      {13, 0.1},
      {14, 0.02},
      {15, 0.01},
      {17, 0.01}}},
};

void PrintTo(const StrengthCase &c, std::ostream *os) { *os << c.name; }

struct Spectrum {
  int counter = 0;
  std::vector<HostLine> lines;
  // Pairs whose strength changed when offered again, in another order,
  // within the same simulation.
  std::vector<std::string> orderDependent;
};

Spectrum Simulate(const LoadedPlugin &p, const StrengthCase &c) {
  std::vector<double> params = p.DefaultParams();
  for (auto [i, v] : c.params) params[static_cast<std::size_t>(i)] = v;
  auto constants = [&](int type, const Overrides &overrides) {
    std::vector<double> k = p.DefaultConstants(type);
    for (auto [i, v] : overrides) k[static_cast<std::size_t>(i)] = v;
    return k;
  };
  std::vector<HostLevel> ground = BuildHostLevels(
      p, c.groundType, constants(c.groundType, c.ground), params, LevelOrder::kLowestFirst);
  const int upperType = c.microwave ? c.groundType : c.excitedType;
  std::vector<HostLevel> excited =
      c.microwave ? ground
                  : BuildHostLevels(p, upperType, constants(upperType, c.excited), params,
                                    LevelOrder::kAsBuilt);
  const PairSweep sweep =
      SweepPairs(p, params, c.groundType, ground, upperType, excited, c.microwave ? 0.0 : c.te);
  Spectrum s;
  s.counter = sweep.counter;

  // Within one simulation only the first call's set-up (and, for species
  // references, the first pair of each species) may carry over from call to
  // call: offered again in a shuffled order, with the flag left at 1, every
  // pair must get the strength it got in the host's order.
  std::vector<std::size_t> order(sweep.strength.size());
  for (std::size_t i = 0; i < order.size(); i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  int counter = 0, initialised = 1;
  for (std::size_t i : order) {
    HostLevel &lo = ground[i / excited.size()];
    HostLevel &up = excited[i % excited.size()];
    float v = -1.0f;
    p.Inten(&counter, &initialised, params.data(), lo.energy, c.groundType, lo.vector.data(),
            lo.qn.data(), up.energy + (c.microwave ? 0.0 : c.te), upperType, up.vector.data(),
            up.qn.data(), &v);
    if (std::bit_cast<std::uint32_t>(v) != std::bit_cast<std::uint32_t>(sweep.strength[i]) &&
        s.orderDependent.size() < 5) {
      s.orderDependent.push_back(std::to_string(i / excited.size()) + " -> " +
                                 std::to_string(i % excited.size()));
    }
  }

  for (std::size_t g = 0; g < ground.size(); g++) {
    for (std::size_t x = 0; x < excited.size(); x++) {
      const float v = sweep.strength[g * excited.size() + x];
      if (v > 0.0f) s.lines.push_back({g, x, excited[x].energy - ground[g].energy, v});
    }
  }
  return s;
}

std::string ReferencePath(const std::string &folder, const StrengthCase &c) {
  return folder + "/" + c.name + ".txt";
}

void Write(const std::string &path, const StrengthCase &c, const Spectrum &s) {
  std::FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fprintf(f, "# %s (%s): ground level, excited level, strength of every line\n", c.name,
               c.plugin);
  std::fprintf(f, "counter %d\nlines %zu\n", s.counter, s.lines.size());
  for (const HostLine &l : s.lines)
    std::fprintf(f, "%zu %zu %.9e\n", l.ground, l.excited, l.strength);
  std::fclose(f);
}

bool Read(const std::string &path, Spectrum &s) {
  std::ifstream in(path);
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    if (line.rfind("counter", 0) == 0) {
      row.ignore(7) >> s.counter;
    } else if (line.rfind("lines", 0) == 0) {
      row.ignore(5) >> count;
    } else {
      HostLine l;
      double v = 0.0;
      if (!(row >> l.ground >> l.excited >> v)) return false;
      l.strength = static_cast<float>(v);
      s.lines.push_back(l);
    }
  }
  return count == s.lines.size() && count > 0;
}

class StoredStrengths : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(StoredStrengths, EveryLineKeepsItsStrength) {
  const StrengthCase &c = GetParam();
  const LoadedPlugin p(PluginPath(c.plugin));
  ASSERT_TRUE(p.ok()) << p.error;
  const Spectrum got = Simulate(p, c);

  if (const char *folder = std::getenv("KESTREL_WRITE_STRENGTHS")) {
    Write(ReferencePath(folder, c), c, got);
    GTEST_SKIP() << "wrote " << ReferencePath(folder, c);
  }

  for (const std::string &pair : got.orderDependent) {
    ADD_FAILURE() << "pair " << pair << " changed when offered in another order";
  }

  Spectrum want;
  ASSERT_TRUE(Read(ReferencePath(KESTREL_STRENGTHS_DIR, c), want))
      << "unreadable " << ReferencePath(KESTREL_STRENGTHS_DIR, c);
  EXPECT_EQ(got.counter, want.counter) << "pairs past the selection rule";
  ASSERT_EQ(got.lines.size(), want.lines.size()) << "number of lines";
  int reported = 0;
  for (std::size_t i = 0; i < want.lines.size() && reported < 10; i++) {
    const HostLine &g = got.lines[i];
    const HostLine &w = want.lines[i];
    // The reference holds nine digits, more than a float has; two parts in
    // 1e7 is one float ulp, well inside the six digits a %e export prints.
    const bool same = g.ground == w.ground && g.excited == w.excited &&
                      std::fabs(g.strength - w.strength) <= 2e-7 * std::fabs(w.strength);
    if (!same) {
      ADD_FAILURE() << "line " << i << ": got " << g.ground << " -> " << g.excited << " "
                    << g.strength << ", want " << w.ground << " -> " << w.excited << " "
                    << w.strength;
      reported++;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, StoredStrengths, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::test
