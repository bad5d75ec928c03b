// Re-tracking of the assignment records after a full calculation.
#include <cstddef>
#include <vector>

#include "document/capture.h"
#include "document/document.h"
#include "host/block_solver.h"

namespace kestrel {

// Runs last in Calculate, with intenCounter and intenInitialised as the
// transition loop left them, so that Inten keeps the reference energy of
// this calculation.
void CKestrelDoc::RetrackAssignments() {
  if (!HasModel()) return;
  const int upperType = UpperType();
  std::vector<double> &upperConst = microwave ? groundConst : excitedConst;
  const CaptureMode mode = static_cast<CaptureMode>(captureMode);
  BlockSolver w;

  // Rebuilds the level's block from the current constants and captures the
  // level in it. A snapshot that does not fit the model (block size or
  // quantum-number count differing from what the plug-in announces, which
  // only a damaged or foreign project file gives) is left as it is: the
  // plug-in checks nothing and would write past the host's arrays.
  auto retrackLevel = [&](CState &level, int type, std::vector<double> &constants) {
    const int n = level.size;
    if (n <= 0 || level.vector.size() != static_cast<std::size_t>(n) ||
        level.qn.size() < static_cast<std::size_t>(model.QNCount(type)) ||
        model.BlockSize(type, level.qn) != n)
      return false;
    int noBlock = 0;  // a valid pointer for a model without block quantum numbers
    int *blk = level.qn.empty() ? &noBlock : level.qn.data();
    model.SolveBlock(type, constants.data(), blk, n, w);
    CaptureLevel(level, w.d.data(), w.order.data(), w.matrix.get(), mode);
    DominantLabels(level, type, w);
    model.Assign(type, level.vector.data(), blk, level.rank);
    return true;
  };

  for (auto *list : {&activeAssignments, &inactiveAssignments}) {
    for (auto &record : *list) {
      CAssignment &r = *record;
      const bool upperOk = retrackLevel(r.upper, upperType, upperConst);
      const bool lowerOk = retrackLevel(r.lower, groundType, groundConst);
      if (!upperOk || !lowerOk) continue;
      const double upperEnergy = microwave ? r.upper.energy : r.upper.energy + Te;
      float strength = 0.0f;
      model.Inten(&intenCounter, &intenInitialised, params.data(), r.lower.energy, groundType,
                  r.lower.vector.data(), r.lower.qn.data(), upperEnergy, upperType,
                  r.upper.vector.data(), r.upper.qn.data(), &strength);
      r.intensity = static_cast<double>(strength);
      r.calcFrequency = r.upper.energy - r.lower.energy;
    }
  }
}

}  // namespace kestrel
