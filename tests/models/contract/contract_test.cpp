// The plug-in contract, checked on every model plug-in that the build's
// plug-in folder holds when this test runs. Models are found at run time, so
// a model added later is covered without editing this file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/loaded_plugin.h"
#include "support/model_host.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DiscoverPlugins() {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(KESTREL_PLUGIN_DIR, ec)) {
    if (entry.is_regular_file(ec) && entry.path().extension() == ".so") {
      paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string InstanceName(const ::testing::TestParamInfo<std::string> &info) {
  std::string name = fs::path(info.param).stem().string();
  for (char &ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// Departures from the generic fallbacks that individual models are defined
// with, keyed by the model's display name.
constexpr const char *kLinearHfsName = "LinearHF_new(I=1/2,S=1/2)";
constexpr const char *kSymtopJtName = "Sym.Rotor&JT(A-E,I=1/2,S=1/2,C3v)";

// The first blocks of every state type are enough to meet every code path of
// a block's matrix; larger blocks only cost time.
constexpr std::size_t kBlocksChecked = 4;
// Any delivered model with default parameters has far fewer blocks; a
// sequence that reaches this many is taken to never end.
constexpr std::size_t kBlockSequenceLimit = 100000;
// Blocks above this dimension are skipped in the matrix checks (time only).
constexpr int kLargestBlockChecked = 400;

class ModelContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    plugin_ = std::make_unique<LoadedPlugin>(GetParam());
    ASSERT_TRUE(plugin_->ok()) << GetParam() << ": " << plugin_->error;
    name_ = plugin_->Name() ? plugin_->Name() : "";
  }
  const LoadedPlugin &p() const { return *plugin_; }
  bool OneType() const { return p().StaNum() == 1; }

  std::unique_ptr<LoadedPlugin> plugin_;
  std::string name_;
};

TEST_P(ModelContract, ExportsAll21NamesWithCLinkage) {
  void *handle = dlopen(GetParam().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const char *names[KESTREL_EXPORT_COUNT] = {KESTREL_EXPORT_NAMES};
  for (const char *n : names) EXPECT_NE(dlsym(handle, n), nullptr) << "missing export " << n;
  dlclose(handle);
  EXPECT_FALSE(name_.empty());
  EXPECT_GE(p().StaNum(), 1);
}

TEST_P(ModelContract, NamesOutsideTheRangesFallBack) {
  for (int t = 0; t < p().StaNum(); t++) {
    const int nc = p().ConNum(t);
    const int nq = p().QNnumG(t) + p().QNnumB(t);
    for (int i : {-1, nc, nc + 5, 100000}) {
      EXPECT_STREQ(p().ConName(t, i), "Constant") << "type " << t << " constant " << i;
    }
    for (int i : {-1, nq, nq + 3, 100000}) {
      EXPECT_STREQ(p().QNName(t, i), "QN") << "type " << t << " quantum number " << i;
    }
    for (int i = 0; i < nc; i++) EXPECT_NE(p().ConName(t, i), nullptr) << t << "," << i;
    for (int i = 0; i < nq; i++) EXPECT_NE(p().QNName(t, i), nullptr) << t << "," << i;
  }
  for (int i : {-1, 0, 1, 2, 3, 4, 5, 6, p().ParNum(), p().ParNum() + 9}) {
    EXPECT_STREQ(p().ParName(i), "Parameter") << "parameter " << i;
  }
  for (int i = 7; i < p().ParNum(); i++) {
    ASSERT_NE(p().ParName(i), nullptr);
    EXPECT_STRNE(p().ParName(i), "Parameter") << "model parameter " << i << " has no name";
  }
}

TEST_P(ModelContract, UnknownStateTypesHaveFallbackNamesAndNoCounts) {
  // A model with one state type may ignore the type argument altogether.
  auto same_as_type0 = [&](const char *got, const char *type0) {
    return OneType() && got && type0 && std::string(got) == type0;
  };
  for (int t : {p().StaNum(), p().StaNum() + 7}) {
    const char *st = p().StName(t);
    EXPECT_TRUE(std::string(st) == "State" || same_as_type0(st, p().StName(0))) << st;
    for (int count : {p().ConNum(t), p().QNnumG(t), p().QNnumB(t)}) {
      EXPECT_TRUE(count == 0 || OneType()) << "type " << t << " count " << count;
    }
    if (OneType()) {
      EXPECT_EQ(p().ConNum(t), p().ConNum(0));
      EXPECT_EQ(p().QNnumG(t), p().QNnumG(0));
      EXPECT_EQ(p().QNnumB(t), p().QNnumB(0));
    }
    const char *cn = p().ConName(t, 0);
    EXPECT_TRUE(std::string(cn) == "Constant" || same_as_type0(cn, p().ConName(0, 0)) ||
                (name_ == kLinearHfsName && std::string(cn) == "??"))
        << "type " << t << ": " << cn;
    // Several models name their quantum numbers by index alone, whatever the
    // type, so type 0's name is accepted for any model.
    const char *qn = p().QNName(t, 0);
    EXPECT_TRUE(std::string(qn) == "QN" || std::string(qn) == p().QNName(0, 0) ||
                (name_ == kSymtopJtName && std::string(qn) == "State"))
        << "type " << t << ": " << qn;
  }
}

TEST_P(ModelContract, InitCoAndInitPaFillExactlyTheAnnouncedCounts) {
  constexpr double kSentinel = -123456.75;
  constexpr int kGuard = 8;
  for (int t = 0; t < p().StaNum(); t++) {
    const int nc = p().ConNum(t);
    ASSERT_GE(nc, 0);
    std::vector<double> c(nc + kGuard, kSentinel);
    p().InitCo(t, c.data());
    for (int i = 0; i < nc; i++) {
      EXPECT_TRUE(std::isfinite(c[i]) && c[i] != kSentinel) << "type " << t << " constant " << i;
    }
    for (int i = nc; i < nc + kGuard; i++)
      EXPECT_EQ(c[i], kSentinel) << "wrote past constant " << i;
  }
  const int np = p().ParNum();
  ASSERT_GE(np, 7);
  std::vector<double> par(np + kGuard, kSentinel);
  p().InitPa(par.data());
  for (int i = 0; i < np; i++) {
    EXPECT_TRUE(std::isfinite(par[i]) && par[i] != kSentinel) << "parameter " << i;
  }
  for (int i = np; i < np + kGuard; i++)
    EXPECT_EQ(par[i], kSentinel) << "wrote past parameter " << i;
  EXPECT_GE(par[0], 0.0) << "default temperature";
  EXPECT_GE(par[3], 0.0) << "default minimum intensity";
}

TEST_P(ModelContract, CountingAndBuildingPassesSeeTheSameBlocks) {
  std::vector<double> par = p().DefaultParams();
  for (int t = 0; t < p().StaNum(); t++) {
    const auto counted = CountingPassBlocks(p(), t, par, kBlockSequenceLimit);
    ASSERT_LT(counted.size(), kBlockSequenceLimit) << "type " << t << ": block sequence never ends";
    // The block functions are pure: a second counting pass is the same.
    EXPECT_EQ(CountingPassBlocks(p(), t, par, kBlockSequenceLimit), counted) << "type " << t;
    long long total = 0;
    for (auto blk : counted) {
      const int n = p().HamSize(t, blk.data());
      EXPECT_GE(n, 0);
      total += n;
    }
    EXPECT_GT(total, 0) << "type " << t << " has no levels with default parameters";

    // Building pass as the host runs it: no ContQN, stop at the counted total.
    std::vector<int> blk(std::max(p().QNnumG(t), 1), 0);
    p().StartQN(t, blk.data());
    long long built = 0;
    std::size_t b = 0;
    while (built < total) {
      ASSERT_LT(b, counted.size()) << "type " << t << ": building pass runs past the count";
      EXPECT_EQ(blk, counted[b]) << "type " << t << " block " << b;
      built += p().HamSize(t, blk.data());
      p().NextQN(t, blk.data(), par.data());
      b++;
    }
    EXPECT_EQ(built, total);
    for (; b < counted.size(); b++) {
      auto rest = counted[b];
      EXPECT_EQ(p().HamSize(t, rest.data()), 0) << "counted block " << b << " is never built";
    }
  }
}

// Fills the block's matrix over a poisoned matrix and poisoned labels.
struct BuiltBlock {
  RowMatrix h;
  LabelRows labels;
  BuiltBlock(const LoadedPlugin &p, int type, std::vector<double> &c, std::vector<int> &blk, int n)
      : h(n), labels(n, p.QNnumB(type)) {
    std::fill(h.storage.begin(), h.storage.end(), std::nan(""));
    std::fill(labels.storage.begin(), labels.storage.end(), INT_MIN);
    p.Hamilt(type, c.data(), blk.data(), h.get(), labels.get());
  }
};

TEST_P(ModelContract, HamiltWritesEverySymmetricEntryAndEveryLabel) {
  std::vector<double> par = p().DefaultParams();
  for (int t = 0; t < p().StaNum(); t++) {
    std::vector<double> c = p().DefaultConstants(t);
    const int nb = p().QNnumB(t);
    for (auto blk : CountingPassBlocks(p(), t, par, kBlocksChecked)) {
      const int n = p().HamSize(t, blk.data());
      if (n <= 0 || n > kLargestBlockChecked) continue;
      BuiltBlock block(p(), t, c, blk, n);
      double scale = 1.0;
      for (double v : block.h.storage) {
        ASSERT_TRUE(std::isfinite(v)) << "type " << t << ": entry left unwritten or not finite";
        scale = std::max(scale, std::fabs(v));
      }
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < i; j++) {
          // Both triangles may be computed separately: allow their rounding.
          EXPECT_NEAR(block.h.at(i, j), block.h.at(j, i), 1e-12 * scale)
              << "type " << t << " [" << i << "][" << j << "]";
        }
      }
      for (int i = 0; i < n; i++) {
        for (int q = 0; q < nb; q++) {
          EXPECT_NE(block.labels.rows[i][q], INT_MIN) << "type " << t << " label row " << i;
        }
      }
    }
  }
}

TEST_P(ModelContract, DHamiltIsTheDifferenceOfTwoHamiltonians) {
  std::vector<double> par = p().DefaultParams();
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int t = 0; t < p().StaNum(); t++) {
    const int nc = p().ConNum(t);
    std::vector<double> c(nc);
    for (double &v : c) v = dist(rng);
    for (auto blk : CountingPassBlocks(p(), t, par, kBlocksChecked)) {
      const int n = p().HamSize(t, blk.data());
      if (n <= 0 || n > kLargestBlockChecked) continue;
      BuiltBlock h0(p(), t, c, blk, n);
      for (int k = 0; k < nc; k++) {
        std::vector<double> ck = c;
        ck[k] += 1.0;
        BuiltBlock h1(p(), t, ck, blk, n);
        RowMatrix d(n);
        std::fill(d.storage.begin(), d.storage.end(), std::nan(""));
        std::vector<double> trial = c;  // DHamilt must not need nor change c
        p().DHamilt(t, trial.data(), blk.data(), d.get(), k);
        double scale = 1.0;
        for (std::size_t i = 0; i < d.storage.size(); i++) {
          scale = std::max({scale, std::fabs(h0.h.storage[i]), std::fabs(h1.h.storage[i])});
        }
        int mismatches = 0;
        for (std::size_t i = 0; i < d.storage.size() && mismatches < 3; i++) {
          const double want = h1.h.storage[i] - h0.h.storage[i];
          // The subtraction cancels entries of the size of H; allow its rounding.
          if (!(std::fabs(d.storage[i] - want) <= 1e-12 * scale)) {
            ADD_FAILURE() << "type " << t << " constant " << k << " (" << p().ConName(t, k)
                          << ") entry " << i / n << "," << i % n << ": DHamilt " << d.storage[i]
                          << ", difference " << want;
            mismatches++;
          }
        }
        EXPECT_EQ(trial, c);
      }
    }
  }
}

// Inten over every level pair of the first blocks, as the host offers them:
// within each state type (microwave) and between any two types with a band
// origin (electronic). The contract test does not know each model's rule, so
// it checks what holds for all: no negative, infinite or NaN strength, some
// line somewhere, and nothing at all once the threshold is above every line.
// A plug-in that declares its Inten stateless (the optional StatelessInten
// export) gives every pair the strength of the one-thread sweep when, after
// the first call alone, two threads offer the other pairs at once, one of
// them backwards; the counter cells of the threads add up to the sweep's.
TEST_P(ModelContract, StatelessIntenGivesTheSameStrengthsOnTwoThreads) {
  void *handle = dlopen(GetParam().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto declared =
      reinterpret_cast<KestrelStatelessIntenFn>(dlsym(handle, KESTREL_STATELESS_INTEN_EXPORT));
  const bool stateless = declared != nullptr && declared() != 0;
  dlclose(handle);
  if (!stateless) GTEST_SKIP() << "Inten not declared stateless";

  std::vector<double> par = p().DefaultParams();
  par[0] = 300.0;
  par[3] = 0.0;
  const int type = 0;
  std::vector<HostLevel> levels = BuildHostLevels(p(), type, p().DefaultConstants(type), par,
                                                  LevelOrder::kLowestFirst, 2 * kBlocksChecked);
  const PairSweep sequential = SweepPairs(p(), par, type, levels, type, levels, 0.0);
  ASSERT_GT(sequential.max_strength, 0.0f);

  const std::size_t n = levels.size(), pairs = n * n;
  std::vector<float> strength(pairs, -1.0f);
  auto offer = [&](std::size_t k, int &counter, int &initialised) {
    const HostLevel &lo = levels[k / n], &up = levels[k % n];
    p().Inten(&counter, &initialised, par.data(), lo.energy, type,
              const_cast<double *>(lo.vector.data()), const_cast<int *>(lo.qn.data()), up.energy,
              type, const_cast<double *>(up.vector.data()), const_cast<int *>(up.qn.data()),
              &strength[k]);
    initialised = 1;
  };
  int first = 0, initialised = 0;
  offer(0, first, initialised);
  int forward = 0, backward = 0;
  std::thread other([&]() {
    int init = 1;
    for (std::size_t k = pairs - 1; k > pairs / 2; --k) offer(k, backward, init);
  });
  int init = 1;
  for (std::size_t k = 1; k <= pairs / 2; ++k) offer(k, forward, init);
  other.join();
  for (std::size_t k = 0; k < pairs; ++k)
    ASSERT_EQ(strength[k], sequential.strength[k]) << "pair " << k / n << ", " << k % n;
  EXPECT_EQ(first + forward + backward, sequential.counter);
}

// A plug-in that declares a pair window (the optional PairWindow export)
// names a quantum number each of its levels has, and its Inten refuses
// every pair beyond the window with a strength of 0 and the counter left
// alone. The host then offers only the first pair and the pairs inside the
// window: in every sweep that gives each offered pair the strength of the
// full sweep, and the full sweep's counter, so the refused calls changed
// nothing a later call reads.
TEST_P(ModelContract, PairWindowRefusesUncountedWhatLiesOutsideIt) {
  void *handle = dlopen(GetParam().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto declared =
      reinterpret_cast<KestrelPairWindowFn>(dlsym(handle, KESTREL_PAIR_WINDOW_EXPORT));
  dlclose(handle);
  if (declared == nullptr) GTEST_SKIP() << "no pair window declared";

  const int types = p().StaNum();
  std::vector<int> index(static_cast<std::size_t>(types), -1), width(index.size(), -1);
  for (int t = 0; t < types; t++) {
    width[t] = declared(t, &index[t]);
    if (width[t] < 0) continue;
    ASSERT_GE(index[t], 0) << "type " << t;
    ASSERT_LT(index[t], p().QNnumG(t) + p().QNnumB(t)) << "type " << t;
  }

  std::vector<double> par = p().DefaultParams();
  par[0] = 300.0;
  par[3] = 0.0;
  // Twice the usual blocks, so that the quantum number spans well beyond
  // any window.
  std::vector<std::vector<HostLevel>> levels(static_cast<std::size_t>(types));
  for (int t = 0; t < types; t++) {
    levels[t] = BuildHostLevels(p(), t, p().DefaultConstants(t), par, LevelOrder::kLowestFirst,
                                2 * kBlocksChecked);
  }
  int outside = 0, sweeps = 0, lines = 0;
  for (int lo = 0; lo < types; lo++) {
    for (int up = 0; up < types; up++) {
      if (width[lo] < 0 || width[up] < 0) continue;
      for (const double origin : {0.0, 1000.0}) {
        if (origin == 0.0 && lo != up) continue;
        std::vector<HostLevel> &lower = levels[lo], &upper = levels[up];
        const PairSweep full = SweepPairs(p(), par, lo, lower, up, upper, origin);
        const long long w = std::max(width[lo], width[up]);
        auto beyond = [&](std::size_t g, std::size_t x) {
          const long long d =
              static_cast<long long>(upper[x].qn[index[up]]) - lower[g].qn[index[lo]];
          return d > w || -d > w;
        };
        for (std::size_t g = 0; g < lower.size(); g++) {
          for (std::size_t x = 0; x < upper.size(); x++) {
            if (!beyond(g, x)) continue;
            outside++;
            // Each pair beyond the window alone, after the full sweep's
            // set-up: it must neither count nor give a line.
            int alone = 0, set = 1;
            float v = -1.0f;
            HostLevel &a = lower[g], &b = upper[x];
            p().Inten(&alone, &set, par.data(), a.energy, lo, a.vector.data(), a.qn.data(),
                      b.energy + origin, up, b.vector.data(), b.qn.data(), &v);
            ASSERT_EQ(v, 0.0f) << "types " << lo << "->" << up << " pair " << g << "," << x;
            ASSERT_EQ(alone, 0) << "types " << lo << "->" << up << " pair " << g << "," << x;
          }
        }
        // The sweep as the host makes it with the window.
        int counter = 0, initialised = 0;
        for (std::size_t g = 0; g < lower.size(); g++) {
          for (std::size_t x = 0; x < upper.size(); x++) {
            if ((g != 0 || x != 0) && beyond(g, x)) continue;
            HostLevel &a = lower[g], &b = upper[x];
            float v = -1.0f;
            p().Inten(&counter, &initialised, par.data(), a.energy, lo, a.vector.data(),
                      a.qn.data(), b.energy + origin, up, b.vector.data(), b.qn.data(), &v);
            initialised = 1;
            ASSERT_EQ(v, full.strength[g * upper.size() + x])
                << "types " << lo << "->" << up << " origin " << origin << " pair " << g << ","
                << x;
            lines += v > 0.0f;
          }
        }
        EXPECT_EQ(counter, full.counter) << "types " << lo << "->" << up << " origin " << origin;
        sweeps++;
      }
    }
  }
  EXPECT_GT(sweeps, 0) << "a pair window declared for no state type";
  EXPECT_GT(outside, 0) << "no pair beyond the window among the levels checked";
  EXPECT_GT(lines, 0) << "no line inside the window";
}

TEST_P(ModelContract, IntenStrengthsAreNonNegativeAndRespectTheThreshold) {
  std::vector<double> par = p().DefaultParams();
  const int types = p().StaNum();
  std::vector<std::vector<HostLevel>> levels(types);
  for (int t = 0; t < types; t++) {
    std::vector<double> c = p().DefaultConstants(t);
    levels[t] = BuildHostLevels(p(), t, c, par, LevelOrder::kLowestFirst, kBlocksChecked);
  }
  struct Sweep {
    int lower, upper;
    double origin;  // working unit
  };
  std::vector<Sweep> sweeps;
  for (int lo = 0; lo < types; lo++) {
    sweeps.push_back({lo, lo, 0.0});
    for (int up = 0; up < types; up++) sweeps.push_back({lo, up, 1000.0});
  }
  auto check = [&](double min_intensity, float &max_seen) {
    par[3] = min_intensity;
    for (const Sweep &s : sweeps) {
      const PairSweep r =
          SweepPairs(p(), par, s.lower, levels[s.lower], s.upper, levels[s.upper], s.origin);
      for (std::size_t i = 0; i < r.strength.size(); i++) {
        const float v = r.strength[i];
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f)
            << "types " << s.lower << "->" << s.upper << " origin " << s.origin << " pair " << i
            << " strength " << v;
        max_seen = std::max(max_seen, v);
      }
    }
  };
  float max_strength = 0.0f;
  check(0.0, max_strength);
  ASSERT_GT(max_strength, 0.0f) << "no line among the first " << kBlocksChecked
                                << " blocks with default constants";
  float above = 0.0f;
  check(2.0 * max_strength, above);
  EXPECT_EQ(above, 0.0f) << "a strength survived a threshold above every strength";
}

// Boltzmann constant per kelvin in the working unit of parameter 6.
double BoltzmannConstant(double unit) {
  const double hzPerKelvin = 20836482459.868256;
  if (std::trunc(unit) == 2.0) return hzPerKelvin * 1e-9;
  if (std::trunc(unit) == 1.0) return hzPerKelvin * 1e-6;
  return hzPerKelvin * 1e-9 / 29.9792458;
}

// Levels of the first blocks of every state type and the sweeps the host
// makes over them: within each type (microwave) and from each type to each
// with a band origin (electronic).
struct SweepSet {
  struct Sweep {
    int lower, upper;
    double origin;  // working unit
  };
  std::vector<std::vector<HostLevel>> levels;
  std::vector<Sweep> sweeps;

  SweepSet(const LoadedPlugin &p, const std::vector<double> &par) {
    const int types = p.StaNum();
    levels.resize(static_cast<std::size_t>(types));
    for (int t = 0; t < types; t++) {
      levels[t] = BuildHostLevels(p, t, p.DefaultConstants(t), par, LevelOrder::kLowestFirst,
                                  kBlocksChecked);
    }
    for (int lo = 0; lo < types; lo++) {
      sweeps.push_back({lo, lo, 0.0});
      for (int up = 0; up < types; up++) sweeps.push_back({lo, up, 1000.0});
    }
  }
  PairSweep Run(const LoadedPlugin &p, std::vector<double> &par, const Sweep &s) {
    return SweepPairs(p, par, s.lower, levels[s.lower], s.upper, levels[s.upper], s.origin);
  }
  // The smallest nonzero distance between two energies the sweeps meet.
  double SmallestGap() const {
    std::vector<double> e;
    for (const Sweep &s : sweeps) {
      for (const HostLevel &l : levels[s.lower]) e.push_back(l.energy);
      for (const HostLevel &l : levels[s.upper]) e.push_back(l.energy + s.origin);
    }
    std::sort(e.begin(), e.end());
    double gap = INFINITY;
    for (std::size_t i = 1; i < e.size(); i++) {
      if (e[i] > e[i - 1]) gap = std::min(gap, e[i] - e[i - 1]);
    }
    return gap;
  }
};

// At or below 0 K every model gives the limit T -> 0+ of its spectrum:
// exactly the strengths of a temperature so small that no level other than
// the reference has a population a double can hold, not 0/0 and not an
// empty spectrum.
TEST_P(ModelContract, IntenAtOrBelowZeroKelvinGivesTheColdLimit) {
  std::vector<double> par = p().DefaultParams();
  par[3] = 0.0;
  SweepSet set(p(), par);
  // exp(-800) is 0 in double: every level a gap or more above its reference
  // is empty.
  const double coldest = set.SmallestGap() / (800.0 * BoltzmannConstant(par[6]));
  ASSERT_GT(coldest, 0.0);
  int lines = 0;
  for (const SweepSet::Sweep &s : set.sweeps) {
    par[0] = coldest;
    const PairSweep limit = set.Run(p(), par, s);
    for (double t : {0.0, -20.0}) {
      par[0] = t;
      const PairSweep cold = set.Run(p(), par, s);
      for (std::size_t i = 0; i < cold.strength.size(); i++) {
        const float v = cold.strength[i];
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f)
            << "T " << t << " types " << s.lower << "->" << s.upper << " pair " << i << ": " << v;
        ASSERT_EQ(v, limit.strength[i]) << "T " << t << " types " << s.lower << "->" << s.upper
                                        << " origin " << s.origin << " pair " << i;
        lines += t == 0.0 && v > 0.0f;
      }
    }
  }
  EXPECT_GT(lines, 0) << "no line out of the reference levels at 0 K";
}

// A strength beyond float's range (here: a reference raised far above the
// levels, so that their populations overflow, to 1e43 and to infinity in
// double) is stored as the largest float: the line stays, never infinite,
// never NaN, and the conversion is never undefined.
TEST_P(ModelContract, IntenStrengthBeyondTheFloatRangeSaturates) {
  std::vector<double> par = p().DefaultParams();
  par[3] = 0.0;
  SweepSet set(p(), par);
  const double kT = BoltzmannConstant(par[6]) * par[0];
  int checked = 0;
  for (const SweepSet::Sweep &s : set.sweeps) {
    const PairSweep normal = set.Run(p(), par, s);
    std::vector<HostLevel> &lower = set.levels[s.lower];
    std::vector<HostLevel> &upper = set.levels[s.upper];
    const auto first = std::find_if(normal.strength.begin(), normal.strength.end(),
                                    [](float v) { return v > 0.0f; });
    if (first == normal.strength.end()) continue;
    const std::size_t g = static_cast<std::size_t>(first - normal.strength.begin()) / upper.size();
    const std::size_t x = static_cast<std::size_t>(first - normal.strength.begin()) % upper.size();
    for (double depth : {100.0 * kT, 1000.0 * kT}) {
      // The simulation's first call carries a line whose levels lie depth
      // above where they are, which makes it the reference; then the host's
      // whole loop follows.
      int counter = 0, flag = 0;
      float primed = 0.0f;
      p().Inten(&counter, &flag, par.data(), lower[g].energy + depth, s.lower,
                lower[g].vector.data(), lower[g].qn.data(), upper[x].energy + s.origin + depth,
                s.upper, upper[x].vector.data(), upper[x].qn.data(), &primed);
      float largest = 0.0f;
      for (std::size_t i = 0; i < lower.size(); i++) {
        for (std::size_t j = 0; j < upper.size(); j++) {
          flag = 1;
          float v = -1.0f;
          p().Inten(&counter, &flag, par.data(), lower[i].energy, s.lower, lower[i].vector.data(),
                    lower[i].qn.data(), upper[j].energy + s.origin, s.upper, upper[j].vector.data(),
                    upper[j].qn.data(), &v);
          ASSERT_TRUE(std::isfinite(v) && v >= 0.0f)
              << "depth " << depth << " pair " << i << "," << j << ": " << v;
          // Levels closer than rounding can resolve at the raised
          // populations (degenerate ones) have no meaningful difference.
          const double gap = upper[j].energy + s.origin - lower[i].energy;
          if (normal.strength[i * upper.size() + j] > 0.0f && gap > 1e-6 * kT) {
            EXPECT_GT(v, 0.0f) << "line " << i << "," << j << " dropped at depth " << depth;
          }
          largest = std::max(largest, v);
        }
      }
      EXPECT_EQ(largest, FLT_MAX) << "types " << s.lower << "->" << s.upper << " depth " << depth;
      checked++;
    }
  }
  EXPECT_GT(checked, 0) << "no line to raise beyond the float range";
}

INSTANTIATE_TEST_SUITE_P(Plugins, ModelContract, ::testing::ValuesIn(DiscoverPlugins()),
                         InstanceName);
// An empty plug-in folder is reported by the test below, more plainly than
// by Google Test's uninstantiated-suite check.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModelContract);

TEST(ModelContractDiscovery, PluginFolderHoldsModels) {
  EXPECT_FALSE(DiscoverPlugins().empty()) << "no *.so in " << KESTREL_PLUGIN_DIR;
}

}  // namespace
}  // namespace kestrel::test
