// The manual's example plug-in is a working model: the page shows the very
// file the build compiles, the host binds its 21 exports, and its levels,
// derivatives and line strengths are those of a linear rotor.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/model_host.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk, so the byte-for-byte comparison below is
// exact; a file that cannot be opened yields an empty string.
std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page must hold the example inside a c code fence, with the closing fence directly after the
// source's last byte, so the file must end with a newline.
TEST(ManualExamplePlugin, PageShowsTheFileTheBuildCompiles) {
  const fs::path docs = KESTREL_DOCS_SOURCE_DIR;
  const std::string source = ReadText(docs / "examples" / "linear_rotor.c");
  // Guards the search below: an empty source would match any empty c fence.
  ASSERT_FALSE(source.empty());
  EXPECT_NE(ReadText(docs / "reference" / "plugins.md").find("```c\n" + source + "```"),
            std::string::npos)
      << "docs/reference/plugins.md does not hold docs/examples/linear_rotor.c verbatim";
}

class ExamplePlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string detail;
    ASSERT_EQ(host.Open(KESTREL_EXAMPLE_PLUGIN, detail), LibraryOpenResult::Ok) << detail;
  }
  // Builds the one-element Hamiltonian of block J through a single row pointer, with no label
  // rows, and returns its only entry.
  double Energy(double *c, int j) {
    int blk[1] = {j};
    double row[1] = {0.0};
    double *rows[1] = {row};
    host.Hamilt(0, c, blk, rows, nullptr);
    return row[0];
  }
  ModelHost host;
};

// With x = J(J+1) the level is c[0] x - c[1] x^2, e.g. J = 7 gives x = 56 and 56 c[0] - 3136 c[1];
// the derivative by constant 1 is therefore -x^2.
TEST_F(ExamplePlugin, LevelsAndDerivativesOfALinearRotor) {
  EXPECT_STREQ(host.Name(), "Linear rotor (example)");
  std::vector<double> c = host.DefaultConstants(0);
  ASSERT_EQ(c.size(), 2u);
  std::vector<double> p = host.DefaultParameters();
  EXPECT_EQ(host.Blocks(0, p.data()).size(), 31u);  // J = 0 .. Jmax = 30
  for (int j : {0, 1, 7}) {
    const double x = j * (j + 1.0);
    EXPECT_DOUBLE_EQ(Energy(c.data(), j), c[0] * x - c[1] * x * x);
    int blk[1] = {j};
    double row[1] = {0.0};
    double *rows[1] = {row};
    host.DHamilt(0, c.data(), blk, rows, 1);
    EXPECT_DOUBLE_EQ(row[0], -x * x);
  }
}

TEST_F(ExamplePlugin, StrengthsAreJPlusOneTimesThePopulationDifference) {
  std::vector<double> c = host.DefaultConstants(0);
  std::vector<double> p = host.DefaultParameters();
  p[3] = 0.0;
  const KestrelIntenFn inten = host.IntenEntry();
  ASSERT_NE(inten, nullptr);
  int counter = 0;
  int initialised = 0;
  double v[1] = {1.0};
  // s starts at -1 so a call that never writes its output fails both the positive and the zero
  // expectations.
  auto strength = [&](int jLo, int jUp) {
    int lo[1] = {jLo};
    int up[1] = {jUp};
    float s = -1.0f;
    inten(&counter, &initialised, p.data(), Energy(c.data(), jLo), 0, v, lo,
          Energy(c.data(), jUp), 0, v, up, &s);
    return s;
  };
  // The first call takes the J = 0 level as the reference.
  const double kT = 0.6950348 * p[0];
  // For J = 3 the expected value is (exp(-E3/kT) - exp(-E4/kT)) * 4.
  for (int j : {0, 3, 10}) {
    const double expected = (std::exp(-Energy(c.data(), j) / kT) -
                             std::exp(-Energy(c.data(), j + 1) / kT)) *
                            (j + 1);
    EXPECT_NEAR(strength(j, j + 1), expected, 1e-6 * expected) << "J=" << j;
  }
  // Only upward steps of one J carry strength: J 3 to 5 and J 4 to 3 both give zero.
  EXPECT_EQ(strength(3, 5), 0.0f);
  EXPECT_EQ(strength(4, 3), 0.0f);
}

}  // namespace
}  // namespace kestrel
