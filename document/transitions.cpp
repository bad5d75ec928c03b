// The stick list: every pair of a ground and an excited level that the
// plug-in may accept offered to Inten.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "base/huge_pages.h"
#include "document/calculation.h"
#include "document/document.h"
#include "numerics/degenerate.h"

namespace kestrel {
namespace {

// What Inten reads of one level, side by side in one array, so that the
// inner loop walks memory in order instead of following a pointer per level.
struct PairSide {
  double energy;  // as Inten gets it: Te added to an electronic upper level
  double *vector;
  int *qn;
};

// One side of the pairs. The quantum numbers are copied into one array:
// most pairs are refused on them alone, and read from each level's own
// allocation they cost a cache miss per pair, spread as they are between
// the eigenvectors.
struct PairSides {
  std::vector<PairSide> levels;
  std::vector<int> qn;
};

// offset is added only when withOffset: x + 0.0 would turn an energy of -0
// into +0, and Inten must see exactly the level's energy.
void SidesOf(const std::vector<std::unique_ptr<CState>> &levels, bool withOffset, double offset,
             PairSides &out) {
  std::size_t count = 0;
  for (const auto &level : levels) count += level->qn.size();
  out.qn.assign(count, 0);
  out.levels.clear();
  out.levels.reserve(levels.size());
  int *qn = out.qn.data();
  for (const auto &level : levels) {
    // A level without quantum numbers keeps its own (empty) array's pointer.
    int *const own = level->qn.empty() ? level->qn.data() : qn;
    qn = std::copy(level->qn.begin(), level->qn.end(), qn);
    out.levels.push_back(
        {withOffset ? level->energy + offset : level->energy, level->vector.data(), own});
  }
}

// The degenerate set of each level: an id shared by the levels of one block
// whose energies rounding cannot tell apart (as the solver's degenerate sets
// are formed), -1 for a level on its own. Empty when no level has company.
std::vector<int> DegenerateSetsOf(const std::vector<std::unique_ptr<CState>> &levels,
                                  int nBlockQN) {
  std::map<std::vector<int>, std::vector<int>> blocks;
  const auto width = static_cast<std::ptrdiff_t>(std::max(nBlockQN, 0));
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::vector<int> &qn = levels[i]->qn;
    const auto end = qn.begin() + std::min(width, static_cast<std::ptrdiff_t>(qn.size()));
    blocks[std::vector<int>(qn.begin(), end)].push_back(static_cast<int>(i));
  }
  std::vector<int> setOf;
  int sets = 0;
  for (auto &[key, members] : blocks) {
    if (members.size() < 2) continue;
    std::sort(members.begin(), members.end(), [&](int a, int b) {
      return levels[static_cast<std::size_t>(a)]->rank < levels[static_cast<std::size_t>(b)]->rank;
    });
    double scale = 0.0;
    for (const int i : members)
      scale = std::max(scale, std::fabs(levels[static_cast<std::size_t>(i)]->energy));
    const double gap = DegenerateGap(scale);
    for (std::size_t k = 1; k < members.size(); ++k) {
      const CState &lo = *levels[static_cast<std::size_t>(members[k - 1])];
      const CState &hi = *levels[static_cast<std::size_t>(members[k])];
      if (!(hi.energy - lo.energy <= gap)) continue;
      if (setOf.empty()) setOf.assign(levels.size(), -1);
      int &a = setOf[static_cast<std::size_t>(members[k - 1])];
      if (a < 0) a = sets++;
      setOf[static_cast<std::size_t>(members[k])] = a;
    }
  }
  return setOf;
}

// Lines between degenerate sets. Their split among the lines of a group
// depends on which eigenvectors were chosen inside the sets; only the sum is
// physical. So their strengths are asked for without the threshold, and the
// threshold is applied to each group's sum: a group is kept or dropped
// whole. Inside a kept group, a line weaker than this share of the sum is
// a symmetry-forbidden one that rounding left a trace of (of order 1e-28
// of the sum), not a line.
constexpr double kForbiddenShare = 1e-20;

struct GroupedLine {
  std::size_t line;
  std::int64_t group;
};

// The sum of each group's strengths, added in the order of the lines, in
// one open-addressed table sized once for the most groups there can be (one
// per grouped line) and backed by huge pages: a job with a quarter of a
// million grouped lines would otherwise allocate a node for each group, or
// fault in a table of megabytes a small page at a time.
class GroupTotals {
 public:
  explicit GroupTotals(std::size_t most) {
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }
  // Group ids are never negative.
  double &operator[](std::int64_t group) {
    std::size_t i = Hash(group) & mask_;
    while (slots_[i].group >= 0 && slots_[i].group != group) i = (i + 1) & mask_;
    slots_[i].group = group;
    return slots_[i].total;
  }

 private:
  struct Slot {
    std::int64_t group = -1;  // -1: empty
    double total = 0.0;
  };
  static std::size_t Hash(std::int64_t group) {
    auto x = static_cast<std::uint64_t>(group);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }
  std::vector<Slot, HugePageAllocator<Slot>> slots_;
  std::size_t mask_ = 0;
};

void KeepWholeGroups(std::vector<CTransition> &lines, const std::vector<GroupedLine> &grouped,
                     double threshold) {
  GroupTotals total(grouped.size());
  for (const GroupedLine &l : grouped) total[l.group] += lines[l.line].intensity;
  std::vector<bool> drop(lines.size(), false);
  for (const GroupedLine &l : grouped) {
    const double sum = total[l.group];
    // The plug-ins' own rule for one strength, applied to the sum.
    const bool kept = sum > 0.0 && sum >= threshold;
    drop[l.line] = !kept || !(lines[l.line].intensity > kForbiddenShare * sum);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!drop[i]) lines[out++] = lines[i];
  lines.resize(out);
}

// The upper levels in index order, cut into runs that share one value of the
// quantum number the plug-in's pair window is on: the levels come block by
// block, so there are about as many runs as blocks, and a row of pairs walks
// the runs instead of the levels to find the ones inside its window.
struct UpperRun {
  std::size_t begin = 0, end = 0;
  long long label = 0;
};

// The window of a pair loop: empty when the plug-in declares none for one of
// the two state types, or when a level lacks the quantum number it is on.
struct PairWindowPlan {
  bool on = false;
  long long width = 0;
  std::vector<long long> lowerLabel;
  std::vector<UpperRun> upperRuns;
};

PairWindowPlan PlanPairWindow(const ModelHost &model, int lowerType, int upperType,
                              const std::vector<std::unique_ptr<CState>> &ground,
                              const std::vector<std::unique_ptr<CState>> &upper) {
  PairWindowPlan plan;
  const ModelHost::PairWindowOf lo = model.PairWindow(lowerType);
  const ModelHost::PairWindowOf up = model.PairWindow(upperType);
  if (!lo.declared() || !up.declared()) return plan;
  const auto iLo = static_cast<std::size_t>(lo.index);
  const auto iUp = static_cast<std::size_t>(up.index);
  plan.lowerLabel.reserve(ground.size());
  for (const auto &level : ground) {
    if (level->qn.size() <= iLo) return PairWindowPlan{};
    plan.lowerLabel.push_back(level->qn[iLo]);
  }
  for (std::size_t x = 0; x < upper.size(); ++x) {
    if (upper[x]->qn.size() <= iUp) return PairWindowPlan{};
    const long long label = upper[x]->qn[iUp];
    if (plan.upperRuns.empty() || plan.upperRuns.back().label != label)
      plan.upperRuns.push_back({x, x, label});
    plan.upperRuns.back().end = x + 1;
  }
  // A pair is refused only beyond the windows of both its types.
  plan.width = std::max(lo.width, up.width);
  plan.on = true;
  return plan;
}

// Jobs with fewer pairs stay on one thread: starting one costs more than
// it saves there.
constexpr double kParallelPairs = 2e5;

enum class ParallelPairs { Done, Cancelled, TooManyLines };

// Where the lines of a run of rows lie in the buffers of the thread that
// took it: [begin, end) of its lines, [groupedBegin, groupedEnd) of its
// grouped entries, whose line numbers count from the start of that buffer.
struct RowChunk {
  int thread = 0;
  std::size_t begin = 0, end = 0, groupedBegin = 0, groupedEnd = 0;
  int counter = 0;
};

// One thread's lines, in one buffer for all its runs: sized once (the
// address space costs nothing until written) and backed by huge pages
// where the system allows, since on a virtual machine a page fault per
// 4 KiB of lines written is a good part of the job.
struct ThreadLines {
  std::vector<CTransition> lines;
  std::vector<GroupedLine> grouped;
};

// The pair loop on two threads, for a plug-in whose Inten is stateless
// after its first call. Row 0 goes first and alone (its first pair is the
// call that sets the plug-in up); the other rows are handed out in runs to
// both threads, each run's lines kept apart and joined in row order
// afterwards, so the stick list, the capacity cut and the counter's total
// are those of the one-thread loop. Lines are stored without the capacity
// while the runs are open; should they grow far beyond it, the loop gives
// up (TooManyLines) so that the one-thread loop bounds the memory.
template <typename PairRows>
ParallelPairs PairRowsInParallel(std::size_t nLower, std::size_t nUpper, std::size_t rowsPerStep,
                                 std::size_t capacity, const PairRows &pairRows, std::vector<CTransition> &lines,
                                 std::vector<GroupedLine> &grouped, int &counter, int &initialised,
                                 long long &dropped, Progress &progress) {
  pairRows(0, 1, counter, initialised, lines, grouped, capacity, dropped);
  // Runs small enough that the two threads end together, large enough that
  // handing them out costs nothing.
  const std::size_t rowsPerChunk = std::max<std::size_t>(1, (nLower - 1) / 256);
  const std::size_t nChunks = (nLower - 1 + rowsPerChunk - 1) / rowsPerChunk;
  std::vector<RowChunk> chunks(nChunks);
  std::atomic<std::size_t> next{0}, rowsDone{1}, stored{lines.size()};
  std::atomic<bool> stop{false}, overflow{false}, cancelled{false};
  const std::size_t storeLimit = 2 * capacity + 65536;
  ThreadLines buffers[2];

  auto work = [&](int thread, bool reporter) {
    std::size_t reported = 0;
    ThreadLines &mine = buffers[thread];
    mine.lines.reserve(std::min(storeLimit, (nLower - 1) * nUpper));
    AdviseHugePagesFor(mine.lines);
    mine.grouped.reserve(mine.lines.capacity());
    AdviseHugePagesFor(mine.grouped);
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t c = next.fetch_add(1);
      if (c >= nChunks) break;
      const std::size_t g0 = 1 + c * rowsPerChunk;
      const std::size_t g1 = std::min(nLower, g0 + rowsPerChunk);
      RowChunk &chunk = chunks[c];
      chunk.thread = thread;
      chunk.begin = mine.lines.size();
      chunk.groupedBegin = mine.grouped.size();
      int init = 1;
      long long none = 0;
      pairRows(g0, g1, chunk.counter, init, mine.lines, mine.grouped,
               std::numeric_limits<std::size_t>::max(), none);
      chunk.end = mine.lines.size();
      chunk.groupedEnd = mine.grouped.size();
      const std::size_t found = chunk.end - chunk.begin;
      if (stored.fetch_add(found) + found > storeLimit) {
        overflow = true;
        stop = true;
      }
      const std::size_t doneRows = rowsDone.fetch_add(g1 - g0) + (g1 - g0);
      if (reporter && doneRows < nLower && doneRows - reported >= rowsPerStep) {
        reported = doneRows;
        if (!progress.Step(static_cast<long long>(doneRows))) {
          cancelled = true;
          stop = true;
        }
      }
    }
  };

  {
    std::exception_ptr error;
    std::thread helper;
    // Joined on every way out, an exception of this thread's work included.
    struct Joiner {
      std::thread &t;
      std::atomic<bool> &stop;
      ~Joiner() {
        if (t.joinable()) {
          stop = true;
          t.join();
        }
      }
    } joiner{helper, stop};
    try {
      helper = std::thread([&]() {
        try {
          work(1, false);
        } catch (...) {
          error = std::current_exception();
          stop = true;
        }
      });
    } catch (const std::system_error &) {
      // No thread to be had: this one does all the runs.
    }
    work(0, true);
    if (helper.joinable()) helper.join();
    if (error) std::rethrow_exception(error);
  }
  if (cancelled) return ParallelPairs::Cancelled;
  if (overflow) return ParallelPairs::TooManyLines;

  grouped.reserve(grouped.size() + buffers[0].grouped.size() + buffers[1].grouped.size());
  AdviseHugePagesFor(grouped);
  for (const RowChunk &chunk : chunks) {
    counter += chunk.counter;
    const ThreadLines &from = buffers[chunk.thread];
    std::size_t k = chunk.groupedBegin;  // next grouped entry of the run
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
      const bool inGroup = k < chunk.groupedEnd && from.grouped[k].line == i;
      if (lines.size() >= capacity) {
        ++dropped;
      } else {
        lines.push_back(from.lines[i]);
        if (inGroup) grouped.push_back({lines.size() - 1, from.grouped[k].group});
      }
      if (inGroup) ++k;
    }
  }
  return ParallelPairs::Done;
}

}  // namespace

bool CKestrelDoc::PairLevels(const std::vector<std::unique_ptr<CState>> &ground,
                             const std::vector<std::unique_ptr<CState>> &upper,
                             std::vector<CTransition> &lines, PairOutcome &outcome,
                             Progress &progress) {
  const std::size_t nLower = ground.size();
  const std::size_t nUpper = upper.size();
  const std::size_t capacity = static_cast<std::size_t>(std::max(memorySize, 0));
  const KestrelIntenFn inten = model.IntenEntry();
  if (inten == nullptr) return true;

  // The buffer is bounded by memorySize as the user set it, but reserved no
  // larger than the number of pairs: a large setting costs no memory when
  // the model has few levels.
  lines.clear();
  lines.reserve(std::min(capacity, nLower * nUpper));
  AdviseHugePagesFor(lines);
  int counter = 0;
  int initialised = 0;
  long long dropped = 0;

  // Electronic upper energies carry Te; the stored frequency never does.
  const bool electronic = microwave == 0;
  PairSides lowerSides, upperSides;
  SidesOf(ground, false, 0.0, lowerSides);
  SidesOf(upper, electronic, Te, upperSides);
  const std::vector<PairSide> &lowerSide = lowerSides.levels;
  const std::vector<PairSide> &upperSide = upperSides.levels;
  std::vector<double> upperEnergy(nUpper);
  for (std::size_t x = 0; x < nUpper; ++x) upperEnergy[x] = upper[x]->energy;

  const int lowerType = groundType;
  const int upperType = UpperType();
  double *p = params.data();

  const std::vector<int> lowerSet = DegenerateSetsOf(ground, model.QNnumG(lowerType));
  const std::vector<int> upperSet = DegenerateSetsOf(upper, model.QNnumG(upperType));
  const bool grouped = !lowerSet.empty() || !upperSet.empty();
  // The parameters without the threshold, for the lines of the groups.
  std::vector<double> uncutParams = params;
  if (uncutParams.size() > 3) uncutParams[3] = 0.0;
  double *uncut = uncutParams.data();
  std::vector<GroupedLine> groupedLines;
  // A level on its own is a group side of its own: ids below 0.
  auto sideOf = [](const std::vector<int> &sets, std::size_t i) -> std::int64_t {
    const int s = sets.empty() ? -1 : sets[i];
    return s >= 0 ? s : -1 - static_cast<std::int64_t>(i);
  };
  const auto nUp = static_cast<std::int64_t>(nUpper);

  // Pairs outside the plug-in's window would only come back refused and
  // uncounted, so each row is offered just the upper levels inside it, in
  // the order of the whole row; the lines, the counter and what is left out
  // stay those of offering every pair.
  const PairWindowPlan window =
      pairWindow ? PlanPairWindow(model, lowerType, upperType, ground, upper) : PairWindowPlan{};

  // Offers the pairs of rows [g0, g1) to Inten and appends their lines to
  // out, the grouped ones also to grouped; at most limit lines, the rest
  // counted in dropped.
  auto pairRows = [&](std::size_t g0, std::size_t g1, int &count, int &init,
                      std::vector<CTransition> &out, std::vector<GroupedLine> &groupedOut,
                      std::size_t limit, long long &droppedHere) {
    for (std::size_t g = g0; g < g1; ++g) {
      const PairSide lo = lowerSide[g];
      const double lowerEnergy = ground[g]->energy;
      const bool lowerInGroup = !lowerSet.empty() && lowerSet[g] >= 0;
      auto offer = [&](std::size_t x0, std::size_t x1) {
        for (std::size_t x = x0; x < x1; ++x) {
          const PairSide &up = upperSide[x];
          float strength = 0.0f;
          const bool inGroup = grouped && (lowerInGroup || (!upperSet.empty() && upperSet[x] >= 0));
          inten(&count, &init, inGroup ? uncut : p, lo.energy, lowerType, lo.vector, lo.qn,
                up.energy, upperType, up.vector, up.qn, &strength);
          init = 1;
          // Read as float: zero, negative and NaN all fail this test.
          if (!(strength > 0.0f)) continue;
          if (out.size() >= limit) {
            // Keep offering the remaining pairs: the plug-in's counter and the
            // count of what was left out must cover the whole calculation.
            ++droppedHere;
            continue;
          }
          out.push_back(CTransition{upperEnergy[x] - lowerEnergy, static_cast<double>(strength),
                                    static_cast<int>(g), static_cast<int>(x)});
          if (inGroup) {
            // Sides lie in [-n, n) of their level count n.
            const std::int64_t key =
                (sideOf(lowerSet, g) + static_cast<std::int64_t>(nLower)) * (2 * nUp + 1) +
                sideOf(upperSet, x) + nUp;
            groupedOut.push_back({out.size() - 1, key});
          }
        }
      };
      if (!window.on) {
        offer(0, nUpper);
        continue;
      }
      const long long label = window.lowerLabel[g];
      auto inside = [&](const UpperRun &run) {
        const long long d = run.label - label;
        return d <= window.width && -d <= window.width;
      };
      // The call that sets the plug-in up is the row's first pair, as it
      // would be without the window, whether or not that pair lies inside.
      if (init == 0 && !window.upperRuns.empty() && !inside(window.upperRuns.front())) offer(0, 1);
      for (const UpperRun &run : window.upperRuns)
        if (inside(run)) offer(run.begin, run.end);
    }
  };

  progress.Begin("Pairing levels into lines", static_cast<long long>(nLower));
  // A step about every half per cent of the rows, and never inside a row.
  const std::size_t rowsPerStep = std::max<std::size_t>(1, nLower / 200);
  const bool parallel = parallelBlocks && model.StatelessInten() && nLower > 2 &&
                        static_cast<double>(nLower) * static_cast<double>(nUpper) >= kParallelPairs &&
                        std::thread::hardware_concurrency() > 1;
  bool done = false;
  if (parallel) {
    switch (PairRowsInParallel(nLower, nUpper, rowsPerStep, capacity, pairRows, lines, groupedLines,
                               counter, initialised, dropped, progress)) {
      case ParallelPairs::Done:
        done = true;
        break;
      case ParallelPairs::Cancelled:
        return false;
      case ParallelPairs::TooManyLines:
        // Far more lines than the stick list may hold: the one-thread loop,
        // which never stores more than it keeps, does the job again.
        lines.clear();
        groupedLines.clear();
        counter = 0;
        initialised = 0;
        dropped = 0;
        break;
    }
  }
  if (!done) {
    for (std::size_t g = 0; g < nLower; ++g) {
      if (g % rowsPerStep == 0 && g > 0 && !progress.Step(static_cast<long long>(g))) return false;
      pairRows(g, g + 1, counter, initialised, lines, groupedLines, capacity, dropped);
    }
  }
  if (!progress.Step(static_cast<long long>(nLower))) return false;
  if (!groupedLines.empty())
    KeepWholeGroups(lines, groupedLines, uncutParams.size() > 3 ? params[3] : 0.0);
  // Not shrunk to fit: the reserved room past the last line was never
  // written, so it holds no memory, only address space, while a shrink
  // would copy every line into fresh pages.
  outcome.counter = counter;
  outcome.initialised = initialised;
  outcome.dropped = dropped;
  return true;
}

}  // namespace kestrel
