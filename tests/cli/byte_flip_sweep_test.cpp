// Every byte of a saved project of each model flipped in two ways: the
// commands that read a project (info, simulate, export, and set of one
// harmless value) must end with status 0, 1 or 2, never crash, and a
// command that refuses, or only reads, must leave the file byte-identical.
//
// The commands run in this process through kestrel-cli's own command
// classes, so thousands of damaged files take seconds rather than thousands
// of program starts; the projects are kept small (a low block limit), so
// that every calculation an intact limit allows is quick.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "base/recording_platform.h"
#include "cli/project_commands.h"
#include "cli/simulate.h"
#include "cli_support.h"
#include "document/document.h"
#include "io/project_file.h"

namespace {

using namespace kestrel;
using kestrel::test::ReadFile;
using kestrel::test::WriteFile;

// kestrel-cli's dispatch, for the commands that read a project.
int RunCli(const std::vector<std::string> &args) {
  CLI::App app{"", "kestrel-cli"};
  app.require_subcommand(1);
  cli::NewCommand newCommand;
  cli::InfoCommand info;
  cli::SetCommand set;
  cli::SimulateCommand simulate;
  cli::ExportCommand exportCommand;
  cli::Command *commands[] = {&newCommand, &info, &set, &simulate, &exportCommand};
  for (cli::Command *command : commands) command->Register(app);
  std::vector<std::string> words = {"kestrel-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError &) {
    return 2;
  }
  for (cli::Command *command : commands)
    if (command->selected()) return command->Run();
  return 2;
}

// Sends standard output and error to /dev/null while it lives: the sweep's
// commands say a great deal.
class Silence {
 public:
  Silence() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Silence() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  Silence(const Silence &) = delete;
  Silence &operator=(const Silence &) = delete;

 private:
  int out_ = -1, err_ = -1;
};

struct Model {
  int index;
  const char *library;
  // The block limit (parameter 7 in every model) that keeps the project small.
  double limit;
};

void PrintTo(const Model &m, std::ostream *os) {
  *os << "model " << m.index << " (" << m.library << ")";
}

const Model kModels[] = {
    {1, "spinrot", 2},    {2, "spinrot_caseb", 2}, {3, "introt", 2},
    {4, "multistate", 2}, {5, "symtop_jt", 2},     {6, "linear_hfs", 2},
    {7, "radical", 2},
};

// Levels of one state a calculation of the project would build, counted
// from the model's own block sequence without building any; stops counting
// past cap (a sequence that does not end counts as too long).
long long LevelsOf(CKestrelDoc &doc, int type, long long cap) {
  const int count = doc.model.QNnumG(type);
  if (count < 0 || count > 64) return cap + 1;
  std::vector<int> block(static_cast<std::size_t>(std::max(count, 1)), 0);
  doc.model.StartQN(type, block.data());
  long long levels = 0;
  for (long long blocks = 0; blocks <= cap; ++blocks) {
    const int n = doc.model.HamSize(type, block.data());
    levels += std::max(n, 0);
    if (levels > cap || n > 1000) return cap + 1;
    doc.model.NextQN(type, block.data(), doc.params.data());
    if (doc.model.ContQN(type, block.data(), doc.params.data()) == 0) return levels;
  }
  return cap + 1;
}

// The levels of both states of the project at path, or -1 when it does not
// open (then no command calculates it).
long long ProjectLevels(const std::string &path, long long cap) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!LoadProject(doc, path)) return -1;
  const long long ground = LevelsOf(doc, doc.groundType, cap);
  if (ground > cap) return ground;
  return ground + LevelsOf(doc, doc.UpperType(), cap);
}

// A folder in memory when the system has one: every saved project and
// stick file is flushed to disk, which on a real disk would make the sweep
// wait on the drive thousands of times.
std::filesystem::path SweepParent() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

struct Failure {
  std::size_t offset;
  int flip;
  std::string what;
};

class ByteFlipSweep : public ::testing::TestWithParam<Model> {
 protected:
  void SetUp() override {
    const Model &m = GetParam();
    ASSERT_TRUE(dir_.ok());
    for (const Model &model : kModels) {
      // Held open for the whole sweep, so each command's load of the model
      // only counts a reference instead of mapping the library again.
      const std::string path = std::string(KESTREL_PLUGIN_DIR "/") + model.library + ".so";
      void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(handle, nullptr) << path << " is not built: " << dlerror();
      handles_.push_back(handle);
    }
    project_ = (dir_.path() / "project.kst").string();
    output_ = (dir_.path() / "out.dat").string();
    {
      Silence quiet;
      ASSERT_EQ(RunCli({"new", "--ini", KESTREL_BUILD_INI, "--model", std::to_string(m.index), "-o",
                        project_}),
                0);
      ASSERT_EQ(RunCli({"set", "--ini", KESTREL_BUILD_INI, project_, "--param",
                        "7=" + std::to_string(m.limit)}),
                0);
    }
    original_ = ReadFile(project_);
    ASSERT_FALSE(original_.empty());
    baseLevels_ = ProjectLevels(project_, 1000000);
    ASSERT_GT(baseLevels_, 0);
  }
  void TearDown() override {
    for (void *handle : handles_) dlclose(handle);
  }

  // A calculation this much larger than the intact project's is what only
  // the calculation's own size guard can be trusted to refuse or finish.
  long long LevelCap() const { return std::max<long long>(8 * baseLevels_, 400); }

  // Runs command on the damaged bytes and checks status and file.
  void Check(const std::string &damaged, std::size_t offset, int flip, const char *name,
             const std::vector<std::string> &args, bool mayWrite, std::vector<Failure> &failures) {
    WriteFile(project_, damaged);
    int status = -1;
    try {
      status = RunCli(args);
    } catch (const std::exception &e) {
      failures.push_back({offset, flip, std::string(name) + " threw " + e.what()});
      return;
    }
    if (status < 0 || status > 2)
      failures.push_back({offset, flip, std::string(name) + " exited " + std::to_string(status)});
    if ((!mayWrite || status != 0) && ReadFile(project_) != damaged)
      failures.push_back({offset, flip, std::string(name) + " changed the project"});
  }

  enum class Calculations { Bounded, Huge };

  // Every offset, both flips. Commands that never calculate run on every
  // damaged file; simulate and export run on those whose calculation is
  // bounded or huge, as asked.
  std::vector<Failure> Sweep(Calculations which, int &calculated, int &huge) {
    std::vector<Failure> failures;
    calculated = 0;
    huge = 0;
    const std::string ini = KESTREL_BUILD_INI;
    Silence quiet;
    for (std::size_t offset = 0; offset < original_.size(); ++offset) {
      for (const int flip : {0xFF, 0x01}) {
        std::string damaged = original_;
        damaged[offset] = static_cast<char>(static_cast<unsigned char>(damaged[offset]) ^ flip);
        WriteFile(project_, damaged);
        const long long levels = ProjectLevels(project_, LevelCap());
        const bool tooLarge = levels > LevelCap();
        if (tooLarge) ++huge;
        if (which == Calculations::Bounded) {
          Check(damaged, offset, flip, "info", {"info", "--ini", ini, project_}, false, failures);
          Check(damaged, offset, flip, "set", {"set", "--ini", ini, project_, "--title", "swept"},
                true, failures);
        }
        if (tooLarge != (which == Calculations::Huge)) continue;
        ++calculated;
        Check(damaged, offset, flip, "simulate",
              {"simulate", "--ini", ini, project_, "--top", "1", "--sticks", output_}, false,
              failures);
        Check(damaged, offset, flip, "export",
              {"export", "--ini", ini, "sticks", project_, "-o", output_}, false, failures);
      }
    }
    return failures;
  }

  void Report(const std::vector<Failure> &failures) {
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i)
      ADD_FAILURE() << "offset " << failures[i].offset << ", byte ^ 0x" << std::hex
                    << failures[i].flip << std::dec << ": " << failures[i].what;
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures in all";
  }

  cli_test::ScratchDir dir_{"kestrel-sweep", SweepParent()};
  std::vector<void *> handles_;
  std::string project_, output_, original_;
  long long baseLevels_ = 0;
};

TEST_P(ByteFlipSweep, EveryCommandEndsCleanlyAndRefusalsLeaveTheFile) {
  int calculated = 0, huge = 0;
  const std::vector<Failure> failures = Sweep(Calculations::Bounded, calculated, huge);
  Report(failures);
  // Most flips keep the project readable and its calculation small.
  EXPECT_GT(calculated, static_cast<int>(original_.size()));
  std::printf("%zu bytes: %d damaged files calculated; %d left to the test of huge ones\n",
              original_.size(), calculated, huge);
}

TEST_P(ByteFlipSweep, HugeCalculationsAreRefusedOrFinish) {
  int calculated = 0, huge = 0;
  const std::vector<Failure> failures = Sweep(Calculations::Huge, calculated, huge);
  Report(failures);
}

INSTANTIATE_TEST_SUITE_P(Models, ByteFlipSweep, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<Model> &info) {
                           return std::string(info.param.library);
                         });

}  // namespace
