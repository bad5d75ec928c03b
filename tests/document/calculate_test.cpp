// The full calculation on the delivered models: the stick list against a
// stored reference, a second thread changing nothing, progress and cancel,
// and jobs refused before they start.
//
// KESTREL_WRITE_STICKS=<file> writes the reference instead of comparing
// (only from a build whose stick lists are known to be right).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/recording_platform.h"
#include "document/calculation.h"
#include "document/document.h"

namespace kestrel::test {
namespace {

using Overrides = std::vector<std::pair<int, double>>;

struct Job {
  const char *name;
  int model;  // N of libN in the build's kestrel.ini
  int groundType;
  int excitedType;
  bool microwave;
  Overrides params;
};

// Small jobs of every delivered model, in both modes, with all that makes
// blocks mix (first-order terms through the default constants) and no
// threshold where the model allows it.
const Job kJobs[] = {
    {"spinrot_band", 1, 0, 0, false, {{0, 50.0}, {7, 7.0}}},
    {"spinrot_microwave", 1, 0, 0, true, {{0, 300.0}, {3, 0.0}, {7, 5.0}}},
    {"spinrot_caseb_band", 2, 0, 0, false, {{0, 50.0}, {7, 7.0}}},
    {"introt_microwave",
     3,
     0,
     0,
     true,
     {{0, 300.0}, {3, 0.0}, {7, 7.0}, {8, 7.0}, {9, 0.5}, {10, 1.0}, {11, 0.3}}},
    {"multistate_band", 4, 0, 1, false, {{0, 30.0}, {7, 8.0}}},
    {"symtop_jt_band", 5, 0, 1, false, {{0, 30.0}, {7, 5.5}}},
    {"linear_hfs_band", 6, 0, 1, false, {{0, 30.0}}},
};

struct Session {
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
};

std::unique_ptr<Session> SetUpJob(const Job &job) {
  auto s = std::make_unique<Session>();
  s->doc = std::make_unique<CKestrelDoc>(s->host.platform(), KESTREL_BUILD_INI);
  CKestrelDoc &d = *s->doc;
  d.modelIndex = job.model;
  d.groundType = job.groundType;
  d.excitedType = job.microwave ? job.groundType : job.excitedType;
  EXPECT_EQ(d.ReloadModel(), 1) << job.name;
  for (auto [i, v] : job.params) d.params[static_cast<std::size_t>(i)] = v;
  d.microwave = job.microwave ? 1 : 0;
  d.memorySize = 1000000;
  return s;
}

std::string Hex(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return text;
}

// One line per stick: level indices, then frequency and strength as bits.
std::string StickText(const Job &job, const CKestrelDoc &d) {
  std::ostringstream out;
  out << "job " << job.name << ' ' << d.transitions.size() << '\n';
  for (const CTransition &t : d.transitions)
    out << t.groundIndex << ' ' << t.excitedIndex << ' ' << Hex(t.frequency) << ' '
        << Hex(t.intensity) << '\n';
  return out.str();
}

std::string ReferencePath() { return KESTREL_TEST_DATA_DIR "/document/calculated_sticks.txt"; }

TEST(CalculateReference, StickListsAreThoseOfTheStoredReference) {
  std::string all;
  for (const Job &job : kJobs) {
    auto s = SetUpJob(job);
    ASSERT_TRUE(s->doc->HasModel()) << job.name;
    ASSERT_TRUE(s->doc->Calculate()) << job.name;
    EXPECT_GT(s->doc->nTransitions, 0) << job.name;
    all += StickText(job, *s->doc);
  }
  if (const char *out = std::getenv("KESTREL_WRITE_STICKS")) {
    std::ofstream(out, std::ios::binary) << all;
    GTEST_SKIP() << "reference written to " << out;
  }
  std::ifstream in(ReferencePath(), std::ios::binary);
  ASSERT_TRUE(in) << ReferencePath();
  std::stringstream stored;
  stored << in.rdbuf();
  // Job by job, so that a failure names the job and its first differing line.
  std::istringstream want(stored.str()), got(all);
  std::string w, g;
  int line = 0;
  while (std::getline(want, w)) {
    ++line;
    ASSERT_TRUE(std::getline(got, g)) << "stick list ends early at line " << line;
    ASSERT_EQ(g, w) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, g)) << "more sticks than the reference";
}

// Everything a level carries, compared exactly.
void ExpectSameLevels(const std::vector<std::unique_ptr<CState>> &a,
                      const std::vector<std::unique_ptr<CState>> &b, const char *what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]->energy),
              std::bit_cast<std::uint64_t>(b[i]->energy))
        << what << " level " << i;
    EXPECT_EQ(a[i]->qn, b[i]->qn) << what << " level " << i;
    EXPECT_EQ(a[i]->rank, b[i]->rank);
    EXPECT_EQ(a[i]->column, b[i]->column);
    ASSERT_EQ(a[i]->vector.size(), b[i]->vector.size());
    for (std::size_t k = 0; k < a[i]->vector.size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i]->vector[k]),
                std::bit_cast<std::uint64_t>(b[i]->vector[k]))
          << what << " level " << i << " component " << k;
  }
}

class CalculateJob : public ::testing::TestWithParam<Job> {};

TEST_P(CalculateJob, SecondThreadChangesNothing) {
  auto sequential = SetUpJob(GetParam());
  auto parallel = SetUpJob(GetParam());
  sequential->doc->parallelBlocks = false;
  // Only linear_hfs, whose Hamiltonian calls the angular-momentum library,
  // keeps to one thread; the comparison means something for the others.
  EXPECT_EQ(parallel->doc->model.ReentrantBlocks(), GetParam().model != 6);
  ASSERT_TRUE(sequential->doc->Calculate());
  ASSERT_TRUE(parallel->doc->Calculate());
  ExpectSameLevels(sequential->doc->groundLevels, parallel->doc->groundLevels, "ground");
  ExpectSameLevels(sequential->doc->excitedLevels, parallel->doc->excitedLevels, "excited");
  EXPECT_EQ(StickText(GetParam(), *sequential->doc), StickText(GetParam(), *parallel->doc));
  EXPECT_EQ(sequential->doc->intenCounter, parallel->doc->intenCounter);
}

// Jobs large enough for the pair loop to run on two threads (introt and
// spinrot declare a stateless Inten).
const Job kTwoThreadJobs[] = {
    {"spinrot_microwave_j16", 1, 0, 0, true, {{0, 300.0}, {3, 0.0}, {7, 16.0}}},
    {"introt_microwave_j25",
     3,
     0,
     0,
     true,
     {{0, 300.0}, {3, 0.0}, {7, 25.0}, {8, 25.0}, {9, 0.0}, {10, 1.0}, {11, 0.0}}},
};

// The jobs large enough for two threads: the same stick list, counter and
// count of lines left out as on one thread, with room for every line and with a
// buffer that cuts the list in the middle.
TEST(CalculateJob, PairLoopOnTwoThreadsGivesTheOneThreadStickList) {
  for (const Job &job : kTwoThreadJobs) {
    for (const int memory : {1000000, 5000}) {
      auto one = SetUpJob(job);
      auto two = SetUpJob(job);
      one->doc->parallelBlocks = false;
      one->doc->memorySize = two->doc->memorySize = memory;
      ASSERT_TRUE(one->doc->Calculate()) << job.name;
      ASSERT_TRUE(two->doc->Calculate()) << job.name;
      ASSERT_GE(static_cast<double>(one->doc->nGroundLevels) * one->doc->nExcitedLevels, 2e5)
          << job.name << " too small to use two threads";
      EXPECT_EQ(StickText(job, *one->doc), StickText(job, *two->doc)) << job.name << " " << memory;
      EXPECT_EQ(one->doc->intenCounter, two->doc->intenCounter) << job.name;
      EXPECT_EQ(one->doc->droppedTransitions, two->doc->droppedTransitions) << job.name;
      if (memory == 5000) {
        EXPECT_GT(one->doc->droppedTransitions, 0) << job.name;
      }
    }
  }
}

// Every delivered model in these jobs declares a pair window, and leaving
// out the pairs beyond it changes nothing: the stick list, the counter, the
// count of lines left out and the set-up flag are those of offering every
// pair, on one thread and on two, with room for every line and with a
// buffer that cuts the list in the middle (the band of the doublet rotor
// has its degenerate sets, whose lines are kept or dropped by groups).
TEST(CalculateJob, PairWindowLeavesTheStickListAsItIs) {
  std::vector<Job> jobs(std::begin(kJobs), std::end(kJobs));
  jobs.insert(jobs.end(), std::begin(kTwoThreadJobs), std::end(kTwoThreadJobs));
  for (const Job &job : jobs) {
    auto whole = SetUpJob(job);
    const CKestrelDoc &d = *whole->doc;
    ASSERT_TRUE(d.model.PairWindow(d.groundType).declared()) << job.name;
    ASSERT_TRUE(d.model.PairWindow(d.excitedType).declared()) << job.name;
    ASSERT_TRUE(whole->doc->Calculate()) << job.name;
    for (const bool parallel : {false, true}) {
      for (const int memory : {1000000, std::max(1, d.nTransitions / 2)}) {
        auto all = SetUpJob(job);
        auto windowed = SetUpJob(job);
        all->doc->pairWindow = false;
        for (CKestrelDoc *doc : {all->doc.get(), windowed->doc.get()}) {
          doc->parallelBlocks = parallel;
          doc->memorySize = memory;
          ASSERT_TRUE(doc->Calculate()) << job.name;
        }
        const std::string what = std::string(job.name) +
                                 (parallel ? " two threads" : " one thread") + " memory " +
                                 std::to_string(memory);
        EXPECT_EQ(StickText(job, *all->doc), StickText(job, *windowed->doc)) << what;
        EXPECT_EQ(all->doc->intenCounter, windowed->doc->intenCounter) << what;
        EXPECT_EQ(all->doc->intenInitialised, windowed->doc->intenInitialised) << what;
        EXPECT_EQ(all->doc->droppedTransitions, windowed->doc->droppedTransitions) << what;
        if (memory < 1000000) {
          EXPECT_GT(windowed->doc->droppedTransitions, 0) << what;
        }
      }
    }
  }
}

// Levels, then pairs, each stage begun once with its total and stepped up
// to it in order; few steps, whatever the size of the job.
TEST_P(CalculateJob, ReportsLevelsThenPairs) {
  auto s = SetUpJob(GetParam());
  ASSERT_TRUE(s->doc->Calculate());
  const auto &stages = s->host.progress.stages;
  ASSERT_EQ(stages.size(), 2u);
  const long long levels =
      static_cast<long long>(s->doc->nGroundLevels) +
      (GetParam().microwave ? 0 : static_cast<long long>(s->doc->nExcitedLevels));
  EXPECT_EQ(stages[0].total, levels);
  EXPECT_EQ(stages[1].total, static_cast<long long>(s->doc->nGroundLevels));
  for (const auto &stage : stages) {
    ASSERT_FALSE(stage.steps.empty()) << stage.text;
    EXPECT_EQ(stage.steps.back(), stage.total) << stage.text;
    EXPECT_LE(stage.steps.size(), 410u) << stage.text;
    for (std::size_t i = 1; i < stage.steps.size(); ++i)
      EXPECT_LE(stage.steps[i - 1], stage.steps[i]) << stage.text;
  }
  EXPECT_GE(s->host.progress.ends, 1);
}

// A cancel at any point of either stage leaves the previous results, the
// assignment and the modified mark exactly as they were.
TEST_P(CalculateJob, CancelKeepsThePreviousResults) {
  auto s = SetUpJob(GetParam());
  CKestrelDoc &d = *s->doc;
  // On one thread the steps of a job are the same every time, so a cancel
  // can be aimed at any of them; on two, how often the level stage reports
  // depends on which thread solves which block, and only the first step is
  // sure to come.
  d.parallelBlocks = false;
  ASSERT_TRUE(d.Calculate());
  ASSERT_GT(d.nTransitions, 0);
  d.AddAssignment(d.BuildAssignment(d.transitions[d.transitions.size() / 2]), false);
  ASSERT_EQ(d.activeAssignments.size(), 1u);
  d.SetModifiedFlag(false);
  const long long stepsOfAWholeJob = s->host.progress.stepCalls;
  ASSERT_GE(stepsOfAWholeJob, 2);

  const std::string sticks = StickText(GetParam(), d);
  const CState *firstGround = d.groundLevels.front().get();
  const std::size_t nGround = d.groundLevels.size(), nExcited = d.excitedLevels.size();
  const CAssignment before = *d.activeAssignments.front();
  const int counter = d.intenCounter;

  // Change a constant so that a completed job would change the levels.
  d.groundConst[0] *= 1.01;
  const std::pair<bool, long long> cancels[] = {
      {false, 1}, {false, stepsOfAWholeJob / 2}, {false, stepsOfAWholeJob}, {true, 1}};
  for (const auto &[parallel, at] : cancels) {
    d.parallelBlocks = parallel;
    s->host.progress = RecordingProgress{};
    s->host.progress.cancelAtStep = at;
    EXPECT_FALSE(d.Calculate()) << "cancel at step " << at << (parallel ? " on two threads" : "");
    EXPECT_TRUE(d.CalculationWasCancelled());
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(d.groundLevels.front().get(), firstGround);
    EXPECT_EQ(d.groundLevels.size(), nGround);
    EXPECT_EQ(d.excitedLevels.size(), nExcited);
    EXPECT_EQ(StickText(GetParam(), d), sticks);
    EXPECT_EQ(d.intenCounter, counter);
    ASSERT_EQ(d.activeAssignments.size(), 1u);
    EXPECT_EQ(d.activeAssignments.front()->calcFrequency, before.calcFrequency);
    EXPECT_EQ(d.activeAssignments.front()->intensity, before.intensity);
    EXPECT_TRUE(d.activeAssignments.front()->lower.SameLevel(before.lower, 0));
    EXPECT_GE(s->host.progress.ends, 1);
  }
  // Not cancelled: the job goes through.
  s->host.progress = RecordingProgress{};
  EXPECT_TRUE(d.Calculate());
  EXPECT_FALSE(d.CalculationWasCancelled());
  EXPECT_TRUE(d.IsModified());
  EXPECT_NE(StickText(GetParam(), d), sticks);
}

INSTANTIATE_TEST_SUITE_P(Models, CalculateJob, ::testing::ValuesIn(kJobs),
                         [](const auto &info) { return std::string(info.param.name); });

// Jobs that cannot be done are refused before anything is allocated, with
// the estimate and the parameter to lower, and leave the document as it was.
struct Refusal {
  const char *name;
  int model;
  int param;
  double value;
  const char *says;  // part of the message
};

class RefusedJob : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedJob, IsRefusedWithTheParameterToLower) {
  const Refusal &r = GetParam();
  auto s = SetUpJob({r.name, r.model, 0, 0, true, {}});
  CKestrelDoc &d = *s->doc;
  ASSERT_TRUE(d.Calculate());
  const std::string sticks = StickText({r.name, 0, 0, 0, false, {}}, d);
  d.SetModifiedFlag(false);
  s->host.messages.Clear();
  d.params[static_cast<std::size_t>(r.param)] = r.value;
  EXPECT_FALSE(d.Calculate());
  EXPECT_FALSE(d.CalculationWasCancelled());
  ASSERT_EQ(s->host.messages.messages.size(), 1u);
  const std::string &text = s->host.messages.messages[0].text;
  EXPECT_NE(text.find("not started"), std::string::npos) << text;
  EXPECT_NE(text.find(r.says), std::string::npos) << text;
  EXPECT_NE(text.find("Lower \"" + std::string(d.model.ParName(r.param)) + "\""), std::string::npos)
      << text;
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(StickText({r.name, 0, 0, 0, false, {}}, d), sticks);
  // Nothing of the refused job reached the progress sink either.
  EXPECT_EQ(s->host.progress.stages.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Limits, RefusedJob,
                         ::testing::Values(Refusal{"spinrot_huge_j", 1, 7, 51200.0, "of memory"},
                                           Refusal{"spinrot_endless", 1, 7, 1e308, "did not end"},
                                           Refusal{"symtop_jt_huge_j", 5, 7, 5000.0, "of memory"},
                                           Refusal{"introt_many_pairs", 3, 7, 400.0,
                                                   "pairs of levels"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A job that fits the machine but not the memory the process may have: the
// allocation failure is caught, reported, and the previous results stay.
TEST(CalculateOutOfMemory, KeepsThePreviousResults) {
  auto s = SetUpJob({"introt", 3, 0, 0, true, {{0, 300.0}, {3, 0.0}, {7, 6.0}}});
  CKestrelDoc &d = *s->doc;
  ASSERT_TRUE(d.Calculate());
  const std::string sticks = StickText({"introt", 0, 0, 0, true, {}}, d);
  d.SetModifiedFlag(false);
  s->host.messages.Clear();
  // 10^8 pairs and a line buffer of gigabytes, which the estimate lets
  // through on this machine but the limit below does not.
  d.params[7] = 100.0;
  const double lines = std::min(1e8, 0.2 * PhysicalMemoryBytes() / (2 * sizeof(CTransition)));
  if (lines * sizeof(CTransition) < 1e9) GTEST_SKIP() << "too little memory for the case";
  d.memorySize = static_cast<int>(lines);
  auto runWithLittleMemory = [&]() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (40u << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    const bool ok = d.Calculate();
    const bool said =
        !s->host.messages.messages.empty() &&
        s->host.messages.messages.back().text.find("not enough memory") != std::string::npos;
    const bool kept = !d.IsModified() && StickText({"introt", 0, 0, 0, true, {}}, d) == sticks;
    std::_Exit(!ok && !d.CalculationWasCancelled() && said && kept ? 0 : 1);
  };
  EXPECT_EXIT(runWithLittleMemory(), ::testing::ExitedWithCode(0), "");
}

TEST(ReadableNumbers, CountsAndSizes) {
  EXPECT_EQ(ReadableCount(0), "0");
  EXPECT_EQ(ReadableCount(3721), "3,721");
  EXPECT_EQ(ReadableCount(999999), "999,999");
  EXPECT_EQ(ReadableCount(13.8e6), "13.8 million");
  EXPECT_EQ(ReadableCount(2.5e9), "2.5 billion");
  EXPECT_EQ(ReadableCount(2.7e13), "2.7e+13");
  EXPECT_EQ(ReadableBytes(512), "512 bytes");
  EXPECT_EQ(ReadableBytes(1536), "1.5 KB");
  EXPECT_EQ(ReadableBytes(1.5 * 1024 * 1024 * 1024), "1.5 GB");
}

}  // namespace
}  // namespace kestrel::test
