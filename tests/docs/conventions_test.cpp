// The conventions that the manual states where a model differs from the
// usual literature definitions, checked on the plug-in's own matrices, so
// that the page and the model cannot part: linear_hfs's "b" is the
// Fermi-contact b_F, its "Aj" multiplies [R^2, Lz Sz]+ (A_D / 2), its Pi
// state carries an extra -6 D on the Omega = 3/2 diagonal and Delta does not,
// and its "Gama d" enters with the opposite sign to gamma_D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace kestrel::test {
namespace {

constexpr int kSigma = 0, kPi = 1, kDelta = 2;

class LinearHfsConventions : public ::testing::Test {
 protected:
  LoadedPlugin plugin{PluginPath("linear_hfs")};
  void SetUp() override { ASSERT_TRUE(plugin.ok()) << plugin.error; }

  // Element (i, j) of block blk with the named constants set, all others 0.
  double Element(int type, std::vector<int> blk, const std::vector<std::pair<int, double>> &set,
                 int i, int j) {
    std::vector<double> c(static_cast<size_t>(plugin.ConNum(type)), 0.0);
    for (const auto &[k, v] : set) c[static_cast<size_t>(k)] = v;
    const int n = plugin.HamSize(type, blk.data());
    RowMatrix m(n);
    LabelRows labels(n, plugin.QNnumB(type));
    plugin.Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
    return m.at(i, j);
  }
  int Index(int type, const char *name) {
    for (int i = 0; i < plugin.ConNum(type); i++)
      if (std::string(plugin.ConName(type, i)) == name) return i;
    ADD_FAILURE() << "no constant " << name;
    return 0;
  }
};

// Sigma, N = 0: F = 1 lies at b/4 and F = 0 at -3b/4 whatever c is, so the
// splitting is "b" itself: the Fermi-contact b_F, not the Frosch-Foley b.
TEST_F(LinearHfsConventions, SigmaBIsTheFermiContactConstant) {
  const int b = Index(kSigma, "b"), c = Index(kSigma, "c");
  for (double cValue : {0.0, 0.3, -0.7}) {
    const double f1 = Element(kSigma, {1}, {{b, 0.2}, {c, cValue}}, 0, 0);  // N=0, J=1/2, F=1
    const double f0 = Element(kSigma, {0}, {{b, 0.2}, {c, cValue}}, 0, 0);  // N=0, J=1/2, F=0
    EXPECT_NEAR(f1, 0.05, 1e-14) << "c = " << cValue;
    EXPECT_NEAR(f0, -0.15, 1e-14) << "c = " << cValue;
  }
}

// Sigma, N = 2, J = 3/2 (block F = 1, function 3): <N.S> = -(N+1)/2 and
// N(N+1) = 6, so -"Gama d" N(N+1) <N.S> = +9 "Gama d".
TEST_F(LinearHfsConventions, SigmaGamaDHasTheOppositeSignToGammaD) {
  EXPECT_NEAR(Element(kSigma, {1}, {{Index(kSigma, "Gama d"), 1.0}}, 3, 3), 9.0, 1e-12);
}

// Pi and Delta, block (F = Lambda, +): the functions (J = F - 1/2, Omega =
// Lambda - 1/2), (F + 1/2, Lambda - 1/2), (F + 1/2, Lambda + 1/2); for Pi,
// functions 1 and 2 have J = 3/2 (x = 2).
// Table: state, constant, function, expected diagonal element.
TEST_F(LinearHfsConventions, PiAndDeltaDiagonalsAsThePageWritesThem) {
  struct Case {
    int type;
    const char *constant;
    int function;
    double expected;
    const char *why;
  } cases[] = {
      // Aj [R^2, Lz Sz]+: -Lambda R^2 for Omega = Lambda - 1/2, +Lambda R^2 above.
      {kPi, "Aj", 1, -1.0 * 4.0, "Pi 1/2: R^2 = x^2 - 1 + 1"},
      {kPi, "Aj", 2, +1.0 * 2.0, "Pi 3/2: R^2 = x^2 - 1 - 1"},
      // -D (R^4)_ii = -D (r^2 + x^2 - Lambda^2), and -6 D more on Pi 3/2 only.
      {kPi, "D", 1, -(16.0 + 3.0), "Pi 1/2"},
      {kPi, "D", 2, -(4.0 + 3.0) - 6.0, "Pi 3/2 with the extra -6 D"},
      // Delta, function 2 is J = 5/2 (x = 3), Omega = 5/2: r = 3, x^2 - 4 = 5.
      {kDelta, "D", 2, -(9.0 + 5.0), "Delta 5/2 without an extra term"},
  };
  for (const Case &k : cases) {
    const int lambda = k.type;
    const int f = lambda;
    EXPECT_NEAR(Element(k.type, {f, 1}, {{Index(k.type, k.constant), 1.0}}, k.function,
                        k.function),
                k.expected, 1e-12)
        << k.why;
  }
}

}  // namespace
}  // namespace kestrel::test
