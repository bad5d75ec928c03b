// Where kestrel-cli writes: "-" is standard output for every export, a pipe
// or a device is written into and stays what it is, and a project or an
// output file without write permission is refused and left as it was,
// also when the tests run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel::cli_test;

class CliOutputTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-output"};
  const fs::path dir = scratch.path();
  const fs::path project = dir / "p.kst";

  void SetUp() override {
    if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
      FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
    ASSERT_EQ(Run("new --model 1 -o p.kst").status, 0);
    ASSERT_EQ(Run("set p.kst --param 7=3").status, 0);
  }

  // Runs kestrel-cli in the test folder; before, if given, is shell text
  // run first in the same shell (a reader for a pipe, say), which the shell
  // waits for before it exits.
  Result Run(const std::string &args, const std::string &before = "") {
    return RunShell("cd " + Q(dir) + " || exit 99; " + before +
                        "KESTREL_INI='" KESTREL_BUILD_INI "' '" KESTREL_BIN_DIR "/kestrel-cli' " +
                        args,
                    dir, "; status=$?; wait; exit $status");
  }
};

TEST_F(CliOutputTest, DashIsStandardOutputForEveryExport) {
  for (const char *what : {"sticks", "spectrum", "report", "catalogue", "lines"}) {
    SCOPED_TRACE(what);
    const std::string file = std::string(what) + ".out";
    const Result toFile = Run(std::string("export ") + what + " p.kst -o " + file);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const Result toStdout = Run(std::string("export ") + what + " p.kst -o -");
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_FALSE(Slurp(dir / file).empty());
    EXPECT_EQ(toStdout.out, Slurp(dir / file)) << "standard output holds the file alone";
    EXPECT_FALSE(fs::exists(dir / "-"));
  }
  // simulate keeps its summary apart from the stick plot.
  const Result simulated = Run("simulate p.kst --sticks -");
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  EXPECT_EQ(simulated.out, Slurp(dir / "sticks.out"));
  EXPECT_TRUE(Contains(simulated.err, "Lines: ")) << simulated.err;
  EXPECT_TRUE(Contains(simulated.err, "Stick plot: standard output")) << simulated.err;
  EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST_F(CliOutputTest, APipeAndADeviceAreWrittenIntoNotReplaced) {
  ASSERT_EQ(Run("export sticks p.kst -o sticks.dat").status, 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  const Result piped = Run("export sticks p.kst -o pipe", "timeout 30 cat pipe > from-pipe.dat & ");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(Slurp(dir / "from-pipe.dat"), Slurp(dir / "sticks.dat"));
  struct stat st;
  ASSERT_EQ(::lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
  const Result full = Run("export spectrum p.kst -o /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(Contains(full.err, "Cannot write in a file /dev/full: No space left on device"))
      << full.err;
  ASSERT_EQ(::lstat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(CliOutputTest, ReadOnlyProjectAndOutputsAreRefusedAndKeptByteIdentical) {
  ASSERT_EQ(::chmod(project.c_str(), 0444), 0);
  const std::string before = Slurp(project);
  const Result set = Run("set p.kst --te 1000");
  EXPECT_EQ(set.status, 1);
  EXPECT_TRUE(Contains(set.err, "p.kst")) << set.err;
  EXPECT_TRUE(Contains(set.err, "Permission denied")) << set.err;
  EXPECT_EQ(Slurp(project), before);

  const fs::path old = dir / "old.dat";
  std::ofstream(old) << "previous";
  ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
  for (const char *args : {"export sticks p.kst -o old.dat", "export spectrum p.kst -o old.dat",
                           "export report p.kst -o old.dat", "export catalogue p.kst -o old.dat",
                           "export lines p.kst -o old.dat", "simulate p.kst --sticks old.dat",
                           "set p.kst --te 1000 -o old.dat", "new --model 1 --force -o old.dat"}) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "old.dat")) << r.err;
    EXPECT_TRUE(Contains(r.err, "Permission denied")) << r.err;
    EXPECT_EQ(Slurp(old), "previous");
  }
  const Result exported = Run("export report p.kst -o old.dat");
  EXPECT_TRUE(Contains(exported.err, "Cannot write in a file old.dat: Permission denied"))
      << exported.err;
  struct stat st;
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

}  // namespace
