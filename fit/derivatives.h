// Line positions and their derivatives with respect to every fitted
// quantity: the model function of the least-squares fit.
//
// The trial vector a is laid out as the fit builds it:
//   electronic: nG ground constants, nE excited constants, the Te correction;
//   microwave:  the nG ground constants only.
// All constants, energies and positions are in the working unit (params[6]).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "document/assignment.h"
#include "host/block_solver.h"

namespace kestrel {

class CKestrelDoc;

// Sizes of the trial vector for the document's model, state types and mode.
struct FitLayout {
  int nG = 0;  // ConNum(groundType)
  int nE = 0;  // ConNum(excitedType); present in a only in electronic mode
  int ma = 0;  // nG + nE + 1 (electronic) or nG (microwave)
  bool microwave = false;
};

// The layout for the document as it stands; all zero without a model.
FitLayout MakeFitLayout(const CKestrelDoc &doc);

// Evaluates assigned lines for one trial vector after another.
//
// Each evaluation rebuilds the two blocks of the line from the trial
// constants, finds the line's levels again by the document's capture mode
// (updating the line's snapshots in place, exactly as CaptureLevel does) and
// returns upper minus lower energy, plus the Te correction in electronic
// mode, with the derivative of that position with respect to every entry of
// a: analytic (expectation values of DHamilt in the level eigenvectors) or
// numerical (forward differences with the absolute step constIncrement).
//
// Work that gives bit-identical results is shared while the trial vector
// stays the same: one diagonalisation per distinct block, one DHamilt matrix
// per block and constant, one set of expectation values per block and
// eigenvector column, one perturbed diagonalisation per block and constant.
// The results are therefore those of rebuilding everything for every line;
// only the cost differs. A new trial vector (compared bit for bit) or a
// change of the document's capture or derivative settings drops the shared
// work.
//
// The model reads the document's plug-in, state types, mode and settings; it
// never changes the document. The document must outlive it.
class LinePositionModel {
 public:
  explicit LinePositionModel(const CKestrelDoc &doc);
  ~LinePositionModel();
  LinePositionModel(const LinePositionModel &) = delete;
  LinePositionModel &operator=(const LinePositionModel &) = delete;

  // line: a working copy whose snapshots are followed from trial to trial;
  // its calcFrequency becomes upper minus lower energy (Te not included).
  // a: ma trial values; dyda: ma entries, every one written.
  // The line's blocks must match the model (see FitLineIsUsable).
  void Evaluate(CAssignment &line, const double *a, double &yCalc, double *dyda);

  // Distinct blocks diagonalised for the current trial vector (for tests
  // and benchmarks that check the sharing).
  std::size_t CachedBlocks() const;

 private:
  struct Block;
  struct BlockKey {
    int type;
    int constantSet;  // 0: a[0 ..], 1: a[nG ..]
    std::vector<int> blockValues;
    int n;
    bool operator<(const BlockKey &o) const;
  };

  // Fills deriv[0 .. nc-1] for one level after capturing it.
  void EvaluateLevel(CState &level, int type, int constantSet, const double *c, int nc,
                     double *deriv);
  Block &BlockFor(const CState &level, int type, int constantSet, const double *c, int nc);
  void Diagonalise(int type, const double *c, int nc, const CState &level, BlockSolver &out);
  // The level's block values, with a spare entry for a model without any.
  std::vector<int> BlockValues(const CState &level, int type) const;
  bool CacheValid(const double *a) const;

  const CKestrelDoc &doc_;
  FitLayout layout_;
  // What the shared work was computed for.
  std::vector<double> cachedA_;
  int cachedMode_ = -1;
  int cachedNumerical_ = -1;
  double cachedIncrement_ = 0.0;
  std::map<BlockKey, std::unique_ptr<Block>> blocks_;
  CState scratch_;
};

// The model function of the fit for line k of doc.fitAssignments, with
// nothing shared between calls: each call rebuilds both blocks. The fit uses
// a LinePositionModel, which gives the same numbers faster.
void EvaluateLine(CKestrelDoc &doc, int k, const double *a, double &yCalc, double *dyda);

// True when the record's two snapshots can be rebuilt safely with the
// document's model: block sizes equal to HamSize of their blocks, vectors of
// that length and enough quantum numbers. A damaged record (a file written by
// something else) would otherwise make the plug-in write past the arrays.
bool FitLineIsUsable(const CKestrelDoc &doc, const CAssignment &line);

}  // namespace kestrel
