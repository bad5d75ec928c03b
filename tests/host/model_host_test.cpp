// ModelHost on the plain-C toy plug-in of tests/plugin_api, whose blocks
// and matrices are known in closed form: binding, the calls without a model,
// the block sequence and sizes, solving a block, derivative matrices, and
// finding models of a kestrel.ini by number and by name.
#include "host/model_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel {
namespace {

namespace fs = std::filesystem;

ModelHost OpenToy() {
  ModelHost host;
  std::string detail;
  EXPECT_EQ(host.Open(KESTREL_C_TOY_PATH, detail), LibraryOpenResult::Ok) << detail;
  return host;
}

TEST(ModelHostTest, WithoutAModelEveryCallAnswersHarmlessly) {
  const ModelHost host;
  EXPECT_FALSE(host.loaded());
  EXPECT_STREQ(host.Name(), "");
  EXPECT_STREQ(host.StName(0), "");
  EXPECT_STREQ(host.ConName(0, 0), "");
  EXPECT_STREQ(host.QNName(0, 0), "");
  EXPECT_EQ(host.StaNum(), 0);
  EXPECT_EQ(host.ConNum(0), 0);
  EXPECT_EQ(host.ParNum(), 0);
  EXPECT_EQ(host.QNCount(0), 0);
  EXPECT_EQ(host.QNBase(0, 0), 1) << "a base nobody divides by zero with";
  EXPECT_FALSE(host.HasStateType(0));
  EXPECT_TRUE(host.DefaultConstants(0).empty());
  EXPECT_TRUE(host.DefaultParameters().empty());
  double p[8] = {};
  EXPECT_TRUE(host.Blocks(0, p).empty());
  EXPECT_EQ(host.BlockSize(0, std::vector<int>{2}), 0);
  int counter = 0, initialised = 0, qn[2] = {0, 0};
  double v[1] = {1.0};
  float strength = -1.0f;
  host.Inten(&counter, &initialised, p, 0.0, 0, v, qn, 1.0, 0, v, qn, &strength);
  EXPECT_EQ(strength, 0.0f);
  EXPECT_EQ(counter, 0);
}

TEST(ModelHostTest, AFailedOpenKeepsTheModelThatWasBound) {
  ModelHost host = OpenToy();
  ASSERT_TRUE(host.loaded());
  const void *handle = host.library().handle;
  std::string detail;
  EXPECT_EQ(host.Open("/no/such/model.so", detail), LibraryOpenResult::LoadFailed);
  EXPECT_FALSE(detail.empty());
  // A real library that is no model: the first export looked up is missing.
  EXPECT_EQ(host.Open("libm.so.6", detail), LibraryOpenResult::MissingExport);
  EXPECT_EQ(detail, "Name");
  EXPECT_EQ(host.library().handle, handle);
  EXPECT_STREQ(host.Name(), "C toy two-level rotor");

  ModelHost other = std::move(host);
  EXPECT_FALSE(host.loaded());  // a moved-from host holds no library
  EXPECT_EQ(other.library().handle, handle);
  other.Close();
  EXPECT_FALSE(other.loaded());
  EXPECT_EQ(other.ConNum(0), 0);
}

TEST(ModelHostTest, DefaultsCountsAndTheBlockSequence) {
  const ModelHost host = OpenToy();
  EXPECT_EQ(host.StaNum(), 1);
  EXPECT_TRUE(host.HasStateType(0));
  EXPECT_FALSE(host.HasStateType(1));
  EXPECT_EQ(host.QNCount(0), 2);
  EXPECT_EQ(host.DefaultConstants(0), (std::vector<double>{1.0, 0.5, 0.1}));
  EXPECT_TRUE(host.DefaultConstants(1).empty()) << "a type without constants";
  std::vector<double> p = host.DefaultParameters();
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[7], 3.0);

  EXPECT_EQ(host.Blocks(0, p.data()), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}}));
  p[7] = -2.0;  // ContQN refuses every block: the first still counts
  EXPECT_EQ(host.Blocks(0, p.data()), (std::vector<std::vector<int>>{{0}}));

  // Only the block values count; labels after them are ignored.
  EXPECT_EQ(host.BlockSize(0, std::vector<int>{0, 5}), 1);
  EXPECT_EQ(host.BlockSize(0, std::vector<int>{2, 1}), 2);
  EXPECT_EQ(host.BlockSize(0, std::vector<int>{}), 0) << "no block values at all";
  EXPECT_EQ(host.BlockSize(0, std::vector<int>{-1}), 0);
}

TEST(ModelHostTest, SolvedBlockAndDerivativeMatrixFollowTheClosedForm) {
  const ModelHost host = OpenToy();
  std::vector<double> c = {1.5, 0.75, 0.2};
  int blk[1] = {2};
  BlockSolver solved;
  host.SolveBlock(0, c.data(), blk, 2, solved);
  // [[E, W], [W, E + Delta]] with E = 6 B: E + Delta/2 -/+ sqrt(Delta^2/4 + W^2).
  const double centre = 6.0 * 1.5 + 0.375, half = std::sqrt(0.375 * 0.375 + 0.04);
  EXPECT_NEAR(solved.d[solved.order[0]], centre - half, 1e-12);
  EXPECT_NEAR(solved.d[solved.order[1]], centre + half, 1e-12);
  for (int r = 0; r < 2; ++r) {
    const int k = solved.order[r];
    const double x = solved.matrix.rows[0][k], y = solved.matrix.rows[1][k];
    EXPECT_NEAR(x * x + y * y, 1.0, 1e-12) << "normalised eigenvector " << r;
  }
  EXPECT_EQ(solved.labels[0][0], 0);
  EXPECT_EQ(solved.labels[1][0], 1);

  // H = [[6 B, W], [W, 6 B + Delta]] is linear in its constants.
  RowMatrix d;
  for (int k = 0; k < 3; ++k) {
    host.DerivativeMatrix(0, c.data(), blk, 2, k, d);
    const double expected[2][2] = {{k == 0 ? 6.0 : 0.0, k == 2 ? 1.0 : 0.0},
                                   {k == 2 ? 1.0 : 0.0, k == 0 ? 6.0 : (k == 1 ? 1.0 : 0.0)}};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(d.rows[i][j], expected[i][j]) << k;
  }
}

class ModelListTest : public ::testing::Test {
 protected:
  fs::path ini;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrel-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    ini = fs::path(pattern) / "kestrel.ini";
    std::ofstream(ini) << "[Models]\nlib1=First, A&B\nlib2=Second\nlib4=Beyond the gap\n"
                          "[DllLibs]\nlib1=/models/first.so\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(ini.parent_path(), ec);
  }
};

TEST_F(ModelListTest, ModelsAreFoundByNumberAndByName) {
  const auto first = FindModel(ini.string(), 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 1);
  EXPECT_EQ(first->name, "First, A&B");
  EXPECT_EQ(first->library, "/models/first.so");
  const auto second = FindModel(ini.string(), std::string("Second"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->index, 2);
  EXPECT_EQ(second->library, "") << "listed without a library";
  EXPECT_FALSE(FindModel(ini.string(), 3));
  // The list ends at the first missing value.
  EXPECT_FALSE(FindModel(ini.string(), std::string("Beyond the gap")));
  EXPECT_FALSE(FindModel(ini.string(), std::string("Unknown")));
  EXPECT_FALSE(FindModel((ini.parent_path() / "absent.ini").string(), 1));
}

}  // namespace
}  // namespace kestrel
