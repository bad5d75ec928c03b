// The plain-C toy plug-in, opened the way the host opens a model: by path,
// then every export looked up by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrel_plugin.h"

namespace {

class CPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(KESTREL_C_TOY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }

  template <typename Fn>
  Fn Get(const char *name) {
    Fn fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // Hamilt of one block into a dense n x n matrix.
  std::vector<std::vector<double>> Matrix(std::vector<double> c, int j) {
    auto hamSize = Get<KestrelHamSizeFn>("HamSize");
    auto hamilt = Get<KestrelHamiltFn>("Hamilt");
    int blk[1] = {j};
    const int n = hamSize(0, blk);
    std::vector<std::vector<double>> m(n, std::vector<double>(n, 99.0));  // must be cleared
    std::vector<double *> rows;
    for (auto &r : m) rows.push_back(r.data());
    std::vector<std::vector<int>> labels(n, std::vector<int>(1, -1));
    std::vector<int *> labelRows;
    for (auto &r : labels) labelRows.push_back(r.data());
    hamilt(0, c.data(), blk, rows.data(), labelRows.data());
    for (int i = 0; i < n; i++) EXPECT_EQ(labels[i][0], i) << "v label of basis function " << i;
    return m;
  }

  void *handle_ = nullptr;
};

TEST_F(CPluginTest, EveryContractNameResolvesAndNothingElseIsExported) {
  for (const char *name : {KESTREL_EXPORT_NAMES})
    EXPECT_NE(dlsym(handle_, name), nullptr) << "missing export " << name;
  // Hidden visibility and --exclude-libs: neither the plug-in's own helper
  // nor the statically linked angmom leak into the dynamic symbol table.
  for (const char *name : {"ToyBlockSize", "ClebschGordan1", "LnFactorial", "SixJ"})
    EXPECT_EQ(dlsym(handle_, name), nullptr) << name << " should not be exported";
}

TEST_F(CPluginTest, NamesCountsAndFallbacks) {
  EXPECT_STREQ(Get<KestrelNameFn>("Name")(), "C toy two-level rotor");
  EXPECT_EQ(Get<KestrelStaNumFn>("StaNum")(), 1);
  auto stName = Get<KestrelStNameFn>("StName");
  EXPECT_STREQ(stName(0), "Ground");
  EXPECT_STREQ(stName(5), "State");
  auto conNum = Get<KestrelConNumFn>("ConNum");
  EXPECT_EQ(conNum(0), 3);
  EXPECT_EQ(conNum(1), 0);
  auto conName = Get<KestrelConNameFn>("ConName");
  EXPECT_STREQ(conName(0, 1), "Delta");
  EXPECT_STREQ(conName(0, 3), "Constant");
  EXPECT_STREQ(conName(0, -1), "Constant");
  auto parName = Get<KestrelParNameFn>("ParName");
  EXPECT_STREQ(parName(7), "J max");
  EXPECT_STREQ(parName(0), "Parameter");
  EXPECT_STREQ(parName(8), "Parameter");
  auto qnName = Get<KestrelQNNameFn>("QNName");
  EXPECT_STREQ(qnName(0, 0), "J");
  EXPECT_STREQ(qnName(0, 1), "v");
  EXPECT_STREQ(qnName(0, 2), "QN");

  std::vector<double> c(4, -7.0);
  Get<KestrelInitCoFn>("InitCo")(0, c.data());
  EXPECT_EQ(c, (std::vector<double>{1.0, 0.5, 0.1, -7.0})) << "writes exactly ConNum entries";
  std::vector<double> p(Get<KestrelParNumFn>("ParNum")(), 0.0);
  ASSERT_EQ(p.size(), 8u);
  Get<KestrelInitPaFn>("InitPa")(p.data());
  EXPECT_EQ(p[0], 10.0);
  EXPECT_EQ(p[7], 3.0);
}

// The host's counting pass: the first block always, then while ContQN says so.
TEST_F(CPluginTest, BlockEnumerationFollowsTheParameterLimit) {
  auto startQN = Get<KestrelStartQNFn>("StartQN");
  auto nextQN = Get<KestrelNextQNFn>("NextQN");
  auto contQN = Get<KestrelContQNFn>("ContQN");
  auto hamSize = Get<KestrelHamSizeFn>("HamSize");
  std::vector<double> p(8, 0.0);
  Get<KestrelInitPaFn>("InitPa")(p.data());
  for (double jmax : {3.0, 0.0, -2.0}) {
    p[7] = jmax;
    int blk[1];
    int total = 0, blocks = 0;
    startQN(0, blk);
    do {
      total += hamSize(0, blk);
      ++blocks;
      nextQN(0, blk, p.data());
    } while (contQN(0, blk, p.data()));
    const int expectedBlocks = jmax < 0 ? 1 : static_cast<int>(jmax) + 1;
    EXPECT_EQ(blocks, expectedBlocks) << jmax;
    EXPECT_EQ(total, 1 + 2 * (expectedBlocks - 1)) << jmax;
  }
}

TEST_F(CPluginTest, HamiltonianAndItsDerivatives) {
  const std::vector<double> c = {1.5, 0.75, 0.2};
  const auto h = Matrix(c, 2);
  ASSERT_EQ(h.size(), 2u);
  // Eigenvalues of [[E, W], [W, E + Delta]]: E + Delta/2 -/+ sqrt(Delta^2/4 + W^2).
  const double e = 1.5 * 6.0;
  EXPECT_DOUBLE_EQ(h[0][0], e);
  EXPECT_DOUBLE_EQ(h[1][1], e + 0.75);
  EXPECT_DOUBLE_EQ(h[0][1], 0.2);
  EXPECT_DOUBLE_EQ(h[1][0], 0.2);
  ASSERT_EQ(Matrix(c, 0).size(), 1u);

  auto dHamilt = Get<KestrelDHamiltFn>("DHamilt");
  int blk[1] = {2};
  for (int k = 0; k < 3; k++) {
    std::vector<double> shifted = c;
    shifted[k] += 1.0;
    const auto h1 = Matrix(shifted, 2);
    std::vector<std::vector<double>> d(2, std::vector<double>(2, 99.0));
    double *rows[2] = {d[0].data(), d[1].data()};
    std::vector<double> unused(c);
    dHamilt(0, unused.data(), blk, rows, k);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        EXPECT_DOUBLE_EQ(d[i][j], h1[i][j] - h[i][j]) << "k " << k << " at " << i << "," << j;
  }
}

// Inten with the angmom coefficient: J = 0 -> 1 has <0 0 1 0 | 1 0> = 1, so
// the strength is the overlap squared times the population difference.
TEST_F(CPluginTest, LineStrengthUsesAngmomAndThePopulations) {
  auto inten = Get<KestrelIntenFn>("Inten");
  std::vector<double> p(8, 0.0);
  Get<KestrelInitPaFn>("InitPa")(p.data());
  const double kB = 20836482459.868256e-9 / 29.9792458;  // cm-1 per K
  double vLo[1] = {1.0};
  double vUp[2] = {0.8, 0.6};
  int qLo[2] = {0, 0}, qUp[2] = {1, 0};
  int counter = 0, initialised = 0;
  float s = -1.0f;
  const double eLo = 0.0, eUp = 2.0;
  inten(&counter, &initialised, p.data(), eLo, 0, vLo, qLo, eUp, 0, vUp, qUp, &s);
  EXPECT_EQ(initialised, 1);
  EXPECT_EQ(counter, 1);
  const double expected = 0.8 * 0.8 * (1.0 - std::exp(-eUp / (kB * p[0])));
  EXPECT_NEAR(s, expected, 1e-6 * expected);

  // J = 1 -> 3 breaks the selection rule: strength 0, counter unchanged.
  int q3[2] = {3, 0};
  inten(&counter, &initialised, p.data(), eLo, 0, vLo, qLo, eUp, 0, vUp, q3, &s);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(counter, 1);

  // J = 1 -> 2 with <1 0 1 0 | 2 0>^2 = 2/3; E0 stays that of the first call.
  double wLo[2] = {1.0, 0.0}, wUp[2] = {0.6, 0.8};
  int q1[2] = {1, 0}, q2[2] = {2, 0};
  inten(&counter, &initialised, p.data(), 2.0, 0, wLo, q1, 6.0, 0, wUp, q2, &s);
  const double kT = kB * p[0];
  const double expected12 = 2.0 / 3.0 * 0.36 * (std::exp(-2.0 / kT) - std::exp(-6.0 / kT));
  EXPECT_NEAR(s, expected12, 1e-6 * expected12);
  EXPECT_EQ(counter, 2);

  // Upper level the more populated (E_up below E_lo): nothing stored.
  inten(&counter, &initialised, p.data(), 5.0, 0, vUp, qUp, 1.0, 0, vLo, qLo, &s);
  EXPECT_EQ(s, 0.0f);
}

}  // namespace
