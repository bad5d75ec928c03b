// kestrel-cli on calculations that must not run: jobs refused before they
// allocate, and Ctrl-C during a long job.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel::cli_test;

class CliCalculateTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-calculate"};
  const fs::path dir = scratch.path();

  // Starts kestrel-cli with args, standard output and error into files of
  // dir (so standard error is not a terminal); returns the child's id.
  // A signal given as ignored is ignored when the program starts, as nohup
  // leaves SIGHUP.
  pid_t Start(const std::vector<std::string> &args, int ignored = 0) {
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (ignored != 0) signal(ignored, SIG_IGN);
      setenv("KESTREL_INI", KESTREL_BUILD_INI, 1);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(99);
      std::vector<char *> argv;
      std::string program = KESTREL_BIN_DIR "/kestrel-cli";
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (auto &a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(98);
    }
    return pid;
  }
  // The exit status, or -signal when the child was killed by one.
  static int Wait(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  }
  std::string Err() const { return Slurp(dir / "stderr"); }
};

struct Refused {
  const char *name;
  std::vector<std::string> args;
  const char *says;
};

TEST_F(CliCalculateTest, JobsTooLargeAreRefusedWithTheParameterToLower) {
  const Refused cases[] = {
      {"MaxJ 51200", {"simulate", "--model", "1", "--param", "7=51200"}, "of memory"},
      {"MaxJ 1e308", {"simulate", "--model", "1", "--param", "7=1e308"}, "did not end"},
      {"Jmax 5000", {"simulate", "--model", "5", "--param", "7=5000"}, "of memory"},
  };
  for (const Refused &c : cases) {
    const fs::path sticks = dir / "refused.stk";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--sticks", sticks.string()});
    EXPECT_EQ(Wait(Start(args)), 1) << c.name;
    const std::string err = Err();
    EXPECT_NE(err.find("not started"), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find("Lower \""), std::string::npos) << c.name << ": " << err;
    EXPECT_FALSE(fs::exists(sticks)) << c.name;
  }
}

// Ctrl-C while the levels or the pairs of a long job are being worked on:
// status 130, a word on standard error, and the output file not touched.
// Standard error is a file here, so no progress line may appear in it.
TEST_F(CliCalculateTest, InterruptStopsTheCalculationAndWritesNothing) {
  const fs::path sticks = dir / "kept.stk";
  std::ofstream(sticks, std::ios::binary) << "earlier contents\n";
  const pid_t pid =
      Start({"simulate", "--model", "3", "--microwave", "--param", "0=300", "--param", "3=0",
             "--param", "7=150", "--param", "8=150", "--sticks", sticks.string()});
  // Long enough for the program to be inside the calculation, far shorter
  // than the job (about half a billion pairs).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(Wait(pid), 130);
  const std::string err = Err();
  EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
  EXPECT_EQ(err.find('%'), std::string::npos) << err;
  EXPECT_EQ(Slurp(sticks), "earlier contents\n");
  EXPECT_TRUE(Slurp(dir / "stdout").empty());
}

// A signal while the stick plot is being written, after the calculation:
// Ctrl-C, kill and a closed terminal end the program as they would without
// its handlers, and the earlier file is left as it was, with no
// half-written temporary file beside it. A signal ignored from the start
// (nohup) stays ignored, and the file is written.
TEST_F(CliCalculateTest, SignalsDuringTheWriteLeaveNoTemporaryFile) {
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const fs::path sticks = out / "kept.stk";
  // About a million rows: far longer to format and write than the moment
  // the signal takes.
  const std::string project = (dir / "catalogue.kst").string();
  ASSERT_EQ(Wait(Start({"new", "--model", "3", "-o", project})), 0) << Err();
  ASSERT_EQ(Wait(Start({"set", project, "--microwave", "1", "--param", "0=300", "--param", "3=0",
                        "--param", "7=61", "--param", "8=61", "--memory", "1000000"})),
            0)
      << Err();
  const struct {
    int signal;
    bool ignored;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  int tooLate = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.ignored ? " ignored" : ""));
    std::ofstream(sticks, std::ios::binary) << "earlier contents\n";
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    const pid_t pid = Start({"simulate", project, "--top", "0", "--sticks", sticks.string()},
                            c.ignored ? c.signal : 0);
    // The signal goes the moment the file to be written is created, before
    // the program can have noted its name: the program holds the signal
    // back until it has.
    bool created = false;
    alignas(inotify_event) char events[4096];
    for (pollfd ready{watch, POLLIN, 0}; !created && poll(&ready, 1, 120000) == 1;) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
        created = created || (event->mask & IN_CREATE) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (got <= 0) break;
    }
    close(watch);
    ASSERT_EQ(kill(pid, c.signal), 0);
    const int status = Wait(pid);
    ASSERT_TRUE(created) << "no file was created: " << Err();
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(out)) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"kept.stk"});
    if (c.ignored) {
      EXPECT_EQ(status, 0) << Err();
      EXPECT_NE(Slurp(sticks), "earlier contents\n");
      continue;
    }
    if (status == 0) {  // the file was written before the signal came
      ++tooLate;
      continue;
    }
    EXPECT_EQ(status, -c.signal);
    EXPECT_EQ(Slurp(sticks), "earlier contents\n");
  }
  if (tooLate == 3) GTEST_SKIP() << "every file was written before its signal came";
}

}  // namespace
