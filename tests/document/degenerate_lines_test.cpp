// Lines between levels that double precision cannot tell apart: the K
// doublets of the doublet rotor (model 1) near the oblate and the prolate
// limit, compared with an exact 60-digit calculation
// (tests/document/doublet_rotor_lines.py). The lines joining two degenerate
// sets are grouped as the exact calculation groups them; each group's total
// must be the exact one, the threshold must keep or drop whole groups, and
// the eigenvectors (so strengths and labels) must not depend on rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::test {
namespace {

struct RotorCase {
  const char *name;
  double lower[3];  // (B+C)/2, A-(B+C)/2, (B-C)/2 in cm-1
  double upper[3];
  double temperature;  // K
  double threshold;    // "Min. Intensity"
  double maxJ;
};

// The oblate case sits its threshold among group totals whose lines the
// solver's arbitrary mixing spread across it; in the prolate one several
// groups are above the threshold while each of their lines is below it.
// The third is the stored reference job "spinrot_band" of the calculation
// tests, whose stick list these checks vouch for.
const RotorCase kCases[] = {
    {"oblate", {1.0513, 0.11762, 0.11512}, {1.02, 0.11762, 0.11512}, 20.0, 1e-3, 11.0},
    {"prolate", {0.3, 1.2, 0.0005}, {0.29, 1.15, 0.0005}, 40.0, 2e-3, 11.0},
    {"defaults", {1.0513, 0.11762, 0.11512}, {1.0513, 0.11762, 0.11512}, 50.0, 0.1, 7.0},
};

constexpr double kTe = 22500.0;  // the document's default band origin, cm-1
constexpr double kBoltzmann = 20836482459.868256e-9 / 29.9792458;  // cm-1 per K

// A line's group: 2J'' and its set, 2J' and its set (a set named by the
// first rank of the block it holds).
using GroupKey = std::tuple<int, int, int, int>;

struct ExactLines {
  std::map<std::pair<int, int>, int> lowerSet, upperSet;  // (2J, rank) -> set
  std::map<GroupKey, std::vector<double>> groups;          // exact strengths
};

ExactLines ReadExact(const std::string &name) {
  ExactLines exact;
  std::ifstream in(KESTREL_TEST_DATA_DIR "/document/doublet_rotor_" + name + ".txt");
  EXPECT_TRUE(in) << name;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "L" || tag == "U") {
      int twoJ = 0, rank = 0, first = 0;
      f >> twoJ >> rank >> first;
      (tag == "L" ? exact.lowerSet : exact.upperSet)[{twoJ, rank}] = first;
    } else if (tag == "S") {
      int jLo = 0, rLo = 0, jUp = 0, rUp = 0;
      double frequency = 0.0, strength = 0.0;
      f >> jLo >> rLo >> jUp >> rUp >> frequency >> strength;
      exact.groups[{jLo, exact.lowerSet.at({jLo, rLo}), jUp, exact.upperSet.at({jUp, rUp})}]
          .push_back(strength);
    }
  }
  return exact;
}

struct Session {
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
};

std::unique_ptr<Session> Calculated(const RotorCase &c, double upperScale = 1.0,
                                    bool parallel = true) {
  auto s = std::make_unique<Session>();
  s->doc = std::make_unique<CKestrelDoc>(s->host.platform(), KESTREL_BUILD_INI);
  CKestrelDoc &d = *s->doc;
  d.modelIndex = 1;
  EXPECT_EQ(d.ReloadModel(), 1);
  d.microwave = 0;
  d.Te = kTe;
  d.memorySize = 1000000;
  d.parallelBlocks = parallel;
  d.params[0] = c.temperature;
  d.params[3] = c.threshold;
  d.params[7] = c.maxJ;
  for (int i = 0; i < 3; ++i) {
    d.groundConst[static_cast<std::size_t>(i)] = c.lower[i];
    d.excitedConst[static_cast<std::size_t>(i)] = c.upper[i];
  }
  d.excitedConst[0] *= upperScale;
  EXPECT_TRUE(d.Calculate());
  return s;
}

// <j'' m 1 0 | j' m>, Condon-Shortley.
double ClebschGordan0(int twoJLo, int twoM, int twoJUp) {
  const double j = 0.5 * twoJLo, m = 0.5 * twoM;
  if (twoJUp == twoJLo + 2) return std::sqrt((j - m + 1) * (j + m + 1) / ((2 * j + 1) * (j + 1)));
  if (twoJUp == twoJLo) return m / std::sqrt(j * (j + 1));
  return -std::sqrt((j - m) * (j + m) / (j * (2 * j + 1)));
}

// The strength of a line from the two levels' eigenvectors, in double
// precision (the stick list holds floats): the a-type moment of the doublet
// rotor's basis, as the exact calculation forms it.
double StrengthOf(const CKestrelDoc &d, const CTransition &t, double temperature) {
  const CState &lo = *d.groundLevels[static_cast<std::size_t>(t.groundIndex)];
  const CState &up = *d.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
  const int jLo = lo.qn[0], jUp = up.qn[0];
  const int nLo = jLo + 1, nUp = jUp + 1, shift = (jUp - jLo) / 2;
  double sa = 0.0;
  for (int i = 0; i < nLo; ++i) {
    const int iu = i + shift, twoM = 2 * i - jLo;
    if (iu < 0 || iu >= nUp || std::abs(twoM) > jUp) continue;
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(iu);
    sa += ClebschGordan0(jLo, twoM, jUp) *
          (lo.vector[a] * up.vector[b] +
           lo.vector[a + static_cast<std::size_t>(nLo)] * up.vector[b + static_cast<std::size_t>(nUp)]);
  }
  const double kT = kBoltzmann * temperature, e0 = d.groundLevels[0]->energy;
  const double population =
      std::exp(-(lo.energy - e0) / kT) - std::exp(-(up.energy + kTe - e0) / kT);
  return population * (jLo + 1) * sa * sa;
}

struct Group {
  std::vector<double> floats;
  double exactTotal = 0.0;  // from the eigenvectors in double precision
};

std::map<GroupKey, Group> GroupsOf(const CKestrelDoc &d, const ExactLines &exact,
                                   double temperature) {
  std::map<GroupKey, Group> groups;
  for (const CTransition &t : d.transitions) {
    const CState &lo = *d.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CState &up = *d.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    const GroupKey key{lo.qn[0], exact.lowerSet.at({lo.qn[0], lo.rank}), up.qn[0],
                       exact.upperSet.at({up.qn[0], up.rank})};
    Group &g = groups[key];
    g.floats.push_back(t.intensity);
    g.exactTotal += StrengthOf(d, t, temperature);
  }
  return groups;
}

std::string Name(const GroupKey &k) {
  std::ostringstream out;
  out << "2J'' " << std::get<0>(k) << " set " << std::get<1>(k) << ", 2J' " << std::get<2>(k)
      << " set " << std::get<3>(k);
  return out.str();
}

class DegenerateLines : public ::testing::TestWithParam<RotorCase> {};

// Every group above the threshold is there, whole, with the exact total
// (1e-9 from the eigenvectors, float precision in the stick list) and the
// exact split among its lines (the symmetry-forbidden ones absent); no
// group below it is there at all.
TEST_P(DegenerateLines, GroupsAreKeptWholeWithTheExactTotals) {
  const RotorCase &c = GetParam();
  const ExactLines exact = ReadExact(c.name);
  ASSERT_FALSE(exact.groups.empty());
  auto s = Calculated(c);
  const std::map<GroupKey, Group> got = GroupsOf(*s->doc, exact, c.temperature);

  int multiLine = 0, keptForTheirSum = 0;
  for (const auto &[key, strengths] : exact.groups) {
    double total = 0.0;
    for (double x : strengths) total += x;
    if (std::fabs(total - c.threshold) < 1e-6 * c.threshold) continue;  // too close to call
    const auto it = got.find(key);
    if (total < c.threshold) {
      EXPECT_EQ(it, got.end()) << Name(key) << " below the threshold: " << total;
      continue;
    }
    ASSERT_NE(it, got.end()) << Name(key) << " lost, exact total " << total;
    const Group &g = it->second;
    EXPECT_NEAR(g.exactTotal, total, 1e-9 * total) << Name(key);
    double floats = 0.0;
    for (double x : g.floats) floats += x;
    EXPECT_NEAR(floats, total, 1e-6 * total) << Name(key);

    std::vector<double> want;
    for (double x : strengths)
      if (x > 1e-12 * total) want.push_back(x);
    std::vector<double> have = g.floats;
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    ASSERT_EQ(have.size(), want.size()) << Name(key);
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(have[i], want[i], 1e-6 * total) << Name(key) << " line " << i;
    multiLine += want.size() > 1 ? 1 : 0;
    keptForTheirSum += want.size() > 1 && want.back() < c.threshold ? 1 : 0;
  }
  for (const auto &[key, group] : got)
    EXPECT_NE(exact.groups.find(key), exact.groups.end()) << Name(key) << " is not a line";
  // The cases do what they are for: many groups of two lines, and (near
  // the prolate limit) groups whose every line is below the threshold.
  EXPECT_GT(multiLine, 2);
  if (std::string(c.name) == "prolate") {
    EXPECT_GT(keptForTheirSum, 0);
  }
}

// The same lines, labels and strengths from one thread and from two, and
// after a change of a constant in the twelfth digit.
TEST_P(DegenerateLines, StrengthsAndLabelsDoNotDependOnRounding) {
  const RotorCase &c = GetParam();
  auto base = Calculated(c, 1.0, false);
  const CKestrelDoc &a = *base->doc;
  for (const auto &[scale, parallel] : {std::pair{1.0, true}, std::pair{1.0 + 1e-12, false}}) {
    auto other = Calculated(c, scale, parallel);
    const CKestrelDoc &b = *other->doc;
    ASSERT_EQ(a.transitions.size(), b.transitions.size()) << scale;
    for (std::size_t i = 0; i < a.transitions.size(); ++i) {
      const CTransition &x = a.transitions[i], &y = b.transitions[i];
      ASSERT_EQ(x.groundIndex, y.groundIndex) << i;
      ASSERT_EQ(x.excitedIndex, y.excitedIndex) << i;
      EXPECT_EQ(a.groundLevels[static_cast<std::size_t>(x.groundIndex)]->qn,
                b.groundLevels[static_cast<std::size_t>(y.groundIndex)]->qn);
      EXPECT_EQ(a.excitedLevels[static_cast<std::size_t>(x.excitedIndex)]->qn,
                b.excitedLevels[static_cast<std::size_t>(y.excitedIndex)]->qn);
      const double sx = StrengthOf(a, x, c.temperature), sy = StrengthOf(b, y, c.temperature);
      EXPECT_NEAR(sy, sx, 1e-12 * sx) << "line " << i << " scale " << scale;
      // Floats: equal, or one unit apart where the double lies on an edge.
      EXPECT_LE(std::fabs(y.intensity - x.intensity),
                std::nextafter(static_cast<float>(x.intensity), 1e30f) -
                    static_cast<float>(x.intensity))
          << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rotors, DegenerateLines, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::test
