// The manual is found beside the executable in the layout that both the
// build tree and an installation share (bin/ and share/doc/kestrel/html/),
// and nowhere else.
#include "base/manual_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

void MakeTree(const fs::path &root, bool withIndex) {
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/doc/kestrel/html");
  test::WriteFile((root / "bin/kestrel").string(), "");
  if (withIndex) test::WriteFile((root / "share/doc/kestrel/html/index.html").string(), "<html>");
}

TEST(ManualLocation, FoundBesideTheBinariesAndNormalised) {
  test::TempDir tmp;
  const fs::path root = tmp.path();
  MakeTree(root, true);
  const fs::path index = FindManual(root / "bin/kestrel");
  EXPECT_EQ(index, (root / "share/doc/kestrel/html/index.html").lexically_normal());
  // No "bin/.." left in what the help text shows.
  EXPECT_EQ(index.string().find(".."), std::string::npos);
  EXPECT_EQ(ManualHelpLine(root / "bin/kestrel"), "The manual: " + index.string());
}

TEST(ManualLocation, RelativeExecutableIsTakenFromTheWorkingFolder) {
  test::TempDir tmp;
  const fs::path root = tmp.path();
  MakeTree(root, true);
  const fs::path before = fs::current_path();
  fs::current_path(root / "bin");
  const fs::path index = FindManual("kestrel");
  fs::current_path(before);
  EXPECT_EQ(index, (fs::path(root) / "share/doc/kestrel/html/index.html").lexically_normal());
}

TEST(ManualLocation, MissingManualGivesNoPathAndSaysHowToBuildIt) {
  test::TempDir tmp;
  const fs::path root = tmp.path();
  MakeTree(root, false);
  EXPECT_TRUE(FindManual(root / "bin/kestrel").empty());
  EXPECT_TRUE(FindManual(fs::path()).empty());
  // A folder named index.html is not a manual.
  fs::create_directories(root / "share/doc/kestrel/html/index.html");
  EXPECT_TRUE(FindManual(root / "bin/kestrel").empty());
  EXPECT_NE(ManualHelpLine(root / "bin/kestrel").find("docs"), std::string::npos);
}

TEST(ManualLocation, CurrentExecutableIsThisTest) {
  const fs::path exe = CurrentExecutable();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::equivalent(exe, fs::path(KESTREL_BIN_DIR) / "base_test"));
}

}  // namespace
}  // namespace kestrel
