// The full calculation: planned from the block sequences, built aside, and
// only then taken into the document, so that a refused, cancelled or failed
// job leaves the document as it was.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "document/calculation.h"
#include "document/document.h"

namespace kestrel {
namespace {

// Parameters 0 to 6 are the same in every model; the model's own start here.
constexpr int kFirstModelParam = 7;

}  // namespace

void Summarise(StateEstimate &state) {
  state.levels = 0;
  state.largestBlock = 0;
  state.vectorDoubles = 0.0;
  state.solveWork = 0.0;
  for (int n : state.blocks.sizes) {
    if (n <= 0) continue;
    const double dn = n;
    state.levels += n;
    state.largestBlock = std::max(state.largestBlock, n);
    state.vectorDoubles += dn * dn;
    state.solveWork += dn * dn * dn;
  }
}

double LevelBytes(long long levels, double vectorDoubles, int qnCount) {
  // Per level: its slot in the array, the record, the two arrays, and about
  // 16 bytes of allocator bookkeeping for each of the three allocations.
  const double perLevel = sizeof(void *) + sizeof(CState) + 3 * 16.0 + 4.0 * qnCount;
  return static_cast<double>(levels) * perLevel + 8.0 * vectorDoubles;
}

double PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}

std::string ReadableCount(double n) {
  char text[64];
  if (!(n < 1e6)) {
    if (n < 1e9)
      std::snprintf(text, sizeof text, "%.1f million", n / 1e6);
    else if (n < 1e12)
      std::snprintf(text, sizeof text, "%.1f billion", n / 1e9);
    else
      std::snprintf(text, sizeof text, "%.1e", n);
    return text;
  }
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
  std::string digits = text, grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string ReadableBytes(double bytes) {
  static const char *const kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (bytes >= 1024.0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[64];
  if (!(bytes < 1024.0))
    std::snprintf(text, sizeof text, "%.1e %s", bytes, kUnits[unit]);
  else if (unit == 0)
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

JobEstimate CKestrelDoc::EstimateJob() {
  JobEstimate job;
  auto walk = [&](StateEstimate &state, int type) {
    state.blocks = model.WalkBlocks(type, params.data(), kMaxBlocks);
    state.qnCount = model.QNCount(type);
    Summarise(state);
  };
  walk(job.ground, groundType);
  const bool copy = microwave != 0;
  if (!copy) walk(job.excited, excitedType);
  const StateEstimate &upper = copy ? job.ground : job.excited;
  job.upperLevels = upper.levels;
  job.pairs = static_cast<double>(job.ground.levels) * static_cast<double>(upper.levels);

  const double threads = model.ReentrantBlocks() ? 2.0 : 1.0;
  const int largest = std::max(job.ground.largestBlock, job.excited.largestBlock);
  const double n = largest;
  // One block's solver arrays per thread: the matrix, its row pointers,
  // label rows (a few ints), d, e and the order.
  const double solver = threads * (8.0 * n * n + 64.0 * n);
  const double lines = std::min(static_cast<double>(std::max(memorySize, 0)), job.pairs);
  // The line buffer, and the exactly sized stick list copied out of it.
  const double sticks = 2.0 * lines * sizeof(CTransition);
  job.bytes = LevelBytes(job.ground.levels, job.ground.vectorDoubles, job.ground.qnCount) +
              LevelBytes(upper.levels, upper.vectorDoubles, upper.qnCount) + solver + sticks;
  return job;
}

std::string CKestrelDoc::BlockLimitNames() {
  // A model parameter limits the blocks when setting it to 0 gives fewer
  // levels within the same cap on the walk: that is the one to lower. The
  // walks only count, so that naming the parameter costs little even when
  // every walk runs to the cap.
  auto levelsOf = [&](int type) {
    std::vector<int> blk(static_cast<std::size_t>(model.QNnumG(type)) + 1, 0);
    std::vector<int> probe(blk.size(), 0);
    long long levels = 0;
    std::size_t walked = 0;
    model.StartQN(type, blk.data());
    do {
      std::copy(blk.begin(), blk.end(), probe.begin());
      levels += model.HamSize(type, probe.data());
      model.NextQN(type, blk.data(), params.data());
    } while (++walked < kMaxBlocks && model.ContQN(type, blk.data(), params.data()) != 0);
    return levels;
  };
  auto allLevels = [&]() {
    return levelsOf(groundType) + (microwave != 0 ? 0 : levelsOf(excitedType));
  };
  std::string names;
  const long long before = allLevels();
  const auto count = static_cast<int>(params.size());
  for (int i = kFirstModelParam; i < count; ++i) {
    const double kept = params[static_cast<std::size_t>(i)];
    params[static_cast<std::size_t>(i)] = 0.0;
    const long long probe = allLevels();
    params[static_cast<std::size_t>(i)] = kept;
    if (probe >= before) continue;
    if (!names.empty()) names += " or ";
    names += '"' + std::string(model.ParName(i)) + '"';
  }
  return names.empty() ? std::string("the model's limits") : names;
}

bool CKestrelDoc::JobFits(const JobEstimate &job) {
  char what[512];
  std::string reason;
  const bool complete = job.ground.blocks.complete && job.excited.blocks.complete;
  const double memory = PhysicalMemoryBytes();
  const StateEstimate &bigger =
      job.excited.largestBlock > job.ground.largestBlock ? job.excited : job.ground;
  if (!complete) {
    std::snprintf(what, sizeof what,
                  "the model's sequence of blocks did not end after %s blocks (%s levels so far)",
                  ReadableCount(static_cast<double>(kMaxBlocks)).c_str(),
                  ReadableCount(static_cast<double>(job.ground.levels + job.upperLevels)).c_str());
    reason = what;
  } else if (memory > 0.0 && job.bytes > kMemoryShare * memory) {
    std::snprintf(what, sizeof what,
                  "it would need about %s of memory (%s levels, largest block %s, %s pairs), "
                  "more than half of this computer's %s",
                  ReadableBytes(job.bytes).c_str(),
                  ReadableCount(static_cast<double>(job.ground.levels + job.upperLevels)).c_str(),
                  ReadableCount(bigger.largestBlock).c_str(), ReadableCount(job.pairs).c_str(),
                  ReadableBytes(memory).c_str());
    reason = what;
  } else if (job.pairs > kMaxPairs) {
    std::snprintf(what, sizeof what,
                  "it would offer %s pairs of levels to the model (%s ground and %s upper "
                  "levels), more than the %s a calculation may take",
                  ReadableCount(job.pairs).c_str(),
                  ReadableCount(static_cast<double>(job.ground.levels)).c_str(),
                  ReadableCount(static_cast<double>(job.upperLevels)).c_str(),
                  ReadableCount(kMaxPairs).c_str());
    reason = what;
  } else if (job.ground.solveWork + job.excited.solveWork > kMaxSolveWork) {
    std::snprintf(what, sizeof what,
                  "its blocks are too large to solve in reasonable time (largest block %s)",
                  ReadableCount(bigger.largestBlock).c_str());
    reason = what;
  }
  if (reason.empty()) return true;
  ShowMessage("The calculation was not started: " + reason + ".\r\nLower " + BlockLimitNames() +
                  " and calculate again.",
              kAppTitle, MessageIcon::Error);
  return false;
}

bool CKestrelDoc::Calculate() {
  if (!HasModel()) {
    ShowMessage(
        "No model is loaded, so nothing can be calculated.\r\nCheck kestrel.ini and choose a "
        "model whose library loads.",
        kAppTitle, MessageIcon::Error);
    return false;
  }
  if (!VectorsMatchModel()) {
    // Plug-ins check no argument: sizes that disagree with the model would
    // let it read or write past the document's arrays.
    ShowMessage(
        "The state types, constants or parameters of this project do not match the model '" +
            modelName + "'; nothing was calculated.",
        kAppTitle, MessageIcon::Error);
    return false;
  }

  // Progress steps may run the platform's event loop; whatever it triggers
  // (a repaint of a document still without lines) must not start a second
  // job inside this one.
  if (calculating_) return false;
  calculating_ = true;
  struct Running {
    bool &flag;
    ~Running() { flag = false; }
  } running{calculating_};
  lastCalculationCancelled_ = false;
  try {
    const JobEstimate job = EstimateJob();
    if (!JobFits(job)) return false;

    // Everything is built aside; the document changes only once the whole
    // job has gone through.
    Progress progress(platform_.progress);
    std::vector<std::unique_ptr<CState>> ground, excited;
    std::vector<CTransition> lines;
    LevelCount counted{0, job.ground.levels + (microwave != 0 ? 0 : job.excited.levels)};
    progress.Begin("Calculating energy levels", counted.total);
    if (!BuildLevels(groundType, groundConst, job.ground.blocks, ground, true, progress, counted))
      return CalculationCancelled();
    if (microwave == 0) {
      if (!BuildLevels(excitedType, excitedConst, job.excited.blocks, excited, false, progress,
                       counted))
        return CalculationCancelled();
    } else {
      CopyLevels(ground, excited);
    }
    PairOutcome pairs;
    if (!PairLevels(ground, excited, lines, pairs, progress)) return CalculationCancelled();
    progress.End();

    groundLevels = std::move(ground);
    excitedLevels = std::move(excited);
    transitions = std::move(lines);
    intenCounter = pairs.counter;
    intenInitialised = pairs.initialised;
    droppedTransitions = pairs.dropped;
  } catch (const std::bad_alloc &) {
    return CalculationFailed();
  } catch (const std::length_error &) {
    return CalculationFailed();
  }

  if (droppedTransitions > 0) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "%lld lines were left out of the simulation because only %d lines can be "
                  "kept.\r\nRaise the \"Allocate memory\" setting (Memory command) and "
                  "recalculate to see them all.",
                  droppedTransitions, memorySize);
    ShowMessage(text, kAppTitle, MessageIcon::Warning);
  }
  try {
    RetrackAssignments();
  } catch (const std::bad_alloc &) {
    ShowMessage(
        "There was not enough memory to follow every assigned line to its new levels; some "
        "assigned lines keep the values of an earlier calculation.",
        kAppTitle, MessageIcon::Warning);
  }
  SetModifiedFlag(true);
  return true;
}

bool CKestrelDoc::CalculationCancelled() {
  // The user asked for it: no message, only the mark that the caller reads.
  lastCalculationCancelled_ = true;
  return false;
}

bool CKestrelDoc::CalculationFailed() {
  // The job's arrays are gone by now, so there is room again for the few
  // small ones that naming the parameter takes; should even that fail, the
  // message goes without the name.
  std::string lower = "the model's limits";
  try {
    lower = BlockLimitNames();
  } catch (const std::bad_alloc &) {
  }
  ShowMessage(
      "There was not enough memory for this calculation; the previous results are kept.\r\n"
      "Lower " +
          lower + " or the \"Allocate memory\" setting and calculate again.",
      kAppTitle, MessageIcon::Error);
  return false;
}

void CKestrelDoc::DiscardResults() {
  // Views could still hold nearby or candidate records of an open pick.
  candidateLines.clear();
  nearbyAssignments.clear();
  pickCandidates.clear();
  assignPending = 0;
  fitAssignments.clear();
  DiscardLevels(groundLevels);
  DiscardLevels(excitedLevels);
  transitions.clear();
  sampledSpectrum.clear();
}

}  // namespace kestrel
