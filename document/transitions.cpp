// The stick list: every pair of a ground and an excited level offered to Inten.
#include <algorithm>
#include <cstddef>

#include "base/huge_pages.h"
#include "document/calculation.h"
#include "document/document.h"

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
  progress.Begin("Pairing levels into lines", static_cast<long long>(nLower));
  // A step about every half per cent of the rows, and never inside a row.
  const std::size_t rowsPerStep = std::max<std::size_t>(1, nLower / 200);
  for (std::size_t g = 0; g < nLower; ++g) {
    if (g % rowsPerStep == 0 && g > 0 && !progress.Step(static_cast<long long>(g))) return false;
    const PairSide lo = lowerSide[g];
    const double lowerEnergy = ground[g]->energy;
    for (std::size_t x = 0; x < nUpper; ++x) {
      const PairSide &up = upperSide[x];
      float strength = 0.0f;
      inten(&counter, &initialised, p, lo.energy, lowerType, lo.vector, lo.qn, up.energy, upperType,
            up.vector, up.qn, &strength);
      initialised = 1;
      // Read as float: zero, negative and NaN all fail this test.
      if (!(strength > 0.0f)) continue;
      if (lines.size() >= capacity) {
        // Keep offering the remaining pairs: the plug-in's counter and the
        // count of what was left out must cover the whole calculation.
        ++dropped;
        continue;
      }
      lines.push_back(CTransition{upperEnergy[x] - lowerEnergy, static_cast<double>(strength),
                                  static_cast<int>(g), static_cast<int>(x)});
    }
  }
  if (!progress.Step(static_cast<long long>(nLower))) return false;
  // Not shrunk to fit: the reserved room past the last line was never
  // written, so it holds no memory, only address space, while a shrink
  // would copy every line into fresh pages.
  outcome.counter = counter;
  outcome.initialised = initialised;
  outcome.dropped = dropped;
  return true;
}

}  // namespace kestrel
