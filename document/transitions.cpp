// The stick list: every pair of a ground and an excited level offered to Inten.
#include <algorithm>
#include <cstddef>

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

// offset is added only when withOffset: x + 0.0 would turn an energy of -0
// into +0, and Inten must see exactly the level's energy.
void SidesOf(const std::vector<std::unique_ptr<CState>> &levels, bool withOffset, double offset,
             std::vector<PairSide> &out) {
  out.clear();
  out.reserve(levels.size());
  for (const auto &level : levels)
    out.push_back({withOffset ? level->energy + offset : level->energy, level->vector.data(),
                   level->qn.data()});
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
  int counter = 0;
  int initialised = 0;
  long long dropped = 0;

  // Electronic upper energies carry Te; the stored frequency never does.
  const bool electronic = microwave == 0;
  std::vector<PairSide> lowerSide, upperSide;
  SidesOf(ground, false, 0.0, lowerSide);
  SidesOf(upper, electronic, Te, upperSide);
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
  lines.shrink_to_fit();
  outcome.counter = counter;
  outcome.initialised = initialised;
  outcome.dropped = dropped;
  return true;
}

}  // namespace kestrel
