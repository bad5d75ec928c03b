// Line positions and derivatives for the least-squares fit.
#include "fit/derivatives.h"

#include <algorithm>
#include <cstring>

#include "document/capture.h"
#include "document/document.h"

namespace kestrel {

// Everything shared by the levels of one block for one trial vector.
struct LinePositionModel::Block {
  // The block diagonalised: eigenvalues by solver column, their ascending
  // order, and the eigenvectors as columns.
  BlockSolver eigen;
  // dH/dc_i of the block, built on first use (empty until then).
  std::vector<RowMatrix> dh;
  // Expectation values of every dH/dc_i, by eigenvector column.
  std::map<int, std::vector<double>> expectation;
  // The block rediagonalised with constant i raised by constIncrement.
  std::vector<std::unique_ptr<BlockSolver>> perturbed;
};

bool LinePositionModel::BlockKey::operator<(const BlockKey &o) const {
  if (type != o.type) return type < o.type;
  if (constantSet != o.constantSet) return constantSet < o.constantSet;
  if (n != o.n) return n < o.n;
  return blockValues < o.blockValues;
}

FitLayout MakeFitLayout(const CKestrelDoc &doc) {
  FitLayout layout;
  if (!doc.HasModel()) return layout;
  layout.microwave = doc.microwave != 0;
  layout.nG = doc.model.ConNum(doc.groundType);
  layout.nE = doc.model.ConNum(doc.excitedType);
  layout.ma = layout.microwave ? layout.nG : layout.nG + layout.nE + 1;
  return layout;
}

namespace {

// Block size, vector length and quantum-number count of the snapshot agree
// with what the model says of its block.
bool LevelMatchesBlock(const CKestrelDoc &doc, const CState &level, int type) {
  return level.size > 0 && level.vector.size() == static_cast<std::size_t>(level.size) &&
         doc.model.BlockSize(type, level.qn) == level.size;
}

}  // namespace

bool FitLineIsUsable(const CKestrelDoc &doc, const CAssignment &line) {
  if (!doc.HasModel()) return false;
  return LevelMatchesBlock(doc, line.lower, doc.groundType) &&
         LevelMatchesBlock(doc, line.upper, doc.UpperType());
}

LinePositionModel::LinePositionModel(const CKestrelDoc &doc) : doc_(doc) {}

LinePositionModel::~LinePositionModel() = default;

std::size_t LinePositionModel::CachedBlocks() const { return blocks_.size(); }

bool LinePositionModel::CacheValid(const double *a) const {
  if (cachedMode_ != doc_.captureMode || cachedNumerical_ != doc_.numericalDerivatives)
    return false;
  if (std::memcmp(&cachedIncrement_, &doc_.constIncrement, sizeof(double)) != 0) return false;
  const auto ma = static_cast<std::size_t>(layout_.ma);
  if (cachedA_.size() != ma) return false;
  // Bitwise, not ==: -0.0 and 0.0 compare equal but may round differently
  // downstream, and a NaN trial must never reuse anything.
  return ma == 0 || std::memcmp(cachedA_.data(), a, ma * sizeof(double)) == 0;
}

void LinePositionModel::Diagonalise(int type, const double *c, int nc, const CState &level,
                                    BlockSolver &out) {
  // The plug-in takes writable arrays; it gets copies, never the snapshot
  // (with a spare entry each, for a model without constants or block values).
  std::vector<double> constants(c, c + nc);
  constants.push_back(0.0);
  std::vector<int> blk = BlockValues(level, type);
  doc_.model.SolveBlock(type, constants.data(), blk.data(), level.size, out);
}

std::vector<int> LinePositionModel::BlockValues(const CState &level, int type) const {
  const int nBlockQN = doc_.model.QNnumG(type);
  std::vector<int> blk(level.qn.begin(), level.qn.begin() + nBlockQN);
  blk.push_back(0);
  return blk;
}

LinePositionModel::Block &LinePositionModel::BlockFor(const CState &level, int type,
                                                      int constantSet, const double *c, int nc) {
  std::vector<int> blockValues = BlockValues(level, type);
  blockValues.pop_back();
  BlockKey key{type, constantSet, std::move(blockValues), level.size};
  auto it = blocks_.find(key);
  if (it != blocks_.end()) return *it->second;
  auto block = std::make_unique<Block>();
  Diagonalise(type, c, nc, level, block->eigen);
  block->dh.resize(static_cast<std::size_t>(nc));
  block->perturbed.resize(static_cast<std::size_t>(nc));
  return *blocks_.emplace(std::move(key), std::move(block)).first->second;
}

void LinePositionModel::EvaluateLevel(CState &level, int type, int constantSet, const double *c,
                                      int nc, double *deriv) {
  // A snapshot that does not fit its block (the fit refuses such records
  // before it starts) is left alone: the plug-in would write past the arrays.
  if (!LevelMatchesBlock(doc_, level, type)) {
    std::fill(deriv, deriv + nc, 0.0);
    return;
  }
  Block &block = BlockFor(level, type, constantSet, c, nc);
  const auto mode = static_cast<CaptureMode>(doc_.captureMode);
  CaptureLevel(level, block.eigen.d.data(), block.eigen.order.data(), block.eigen.matrix.get(),
               mode);
  const int n = level.size;

  if (doc_.numericalDerivatives == 0) {
    auto found = block.expectation.find(level.column);
    if (found == block.expectation.end()) {
      std::vector<double> values(static_cast<std::size_t>(nc), 0.0);
      std::vector<double> constants(c, c + nc);
      constants.push_back(0.0);
      std::vector<int> blk = BlockValues(level, type);
      double *const *Z = block.eigen.matrix.get();
      const int col = level.column;
      for (int i = 0; i < nc; ++i) {
        RowMatrix &dh = block.dh[i];
        if (dh.rows.empty())
          doc_.model.DerivativeMatrix(type, constants.data(), blk.data(), n, i, dh);
        // <col| dH/dc_i |col>: the first-order change of the level's energy.
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
          const double *row = dh.rows[j];
          for (int m = 0; m < n; ++m) sum += row[m] * Z[j][col] * Z[m][col];
        }
        values[i] = sum;
      }
      found = block.expectation.emplace(col, std::move(values)).first;
    }
    std::copy(found->second.begin(), found->second.end(), deriv);
    return;
  }

  // Forward differences. The perturbed level is chosen by the capture rule
  // applied to the snapshot as just captured, on a scratch copy, so the
  // snapshot itself never sees the perturbed block.
  const double h = doc_.constIncrement;
  for (int i = 0; i < nc; ++i) {
    std::unique_ptr<BlockSolver> &perturbed = block.perturbed[i];
    if (!perturbed) {
      std::vector<double> shifted(c, c + nc);
      shifted[i] += h;
      perturbed = std::make_unique<BlockSolver>();
      Diagonalise(type, shifted.data(), nc, level, *perturbed);
    }
    scratch_ = level;
    CaptureLevel(scratch_, perturbed->d.data(), perturbed->order.data(), perturbed->matrix.get(),
                 mode);
    deriv[i] = (scratch_.energy - level.energy) / h;
  }
}

void LinePositionModel::Evaluate(CAssignment &line, const double *a, double &yCalc, double *dyda) {
  if (!CacheValid(a)) {
    blocks_.clear();
    layout_ = MakeFitLayout(doc_);
    cachedA_.assign(a, a + layout_.ma);
    cachedMode_ = doc_.captureMode;
    cachedNumerical_ = doc_.numericalDerivatives;
    cachedIncrement_ = doc_.constIncrement;
  }
  const int nG = layout_.nG;
  const int ma = layout_.ma;
  std::vector<double> dLower(static_cast<std::size_t>(nG));

  if (layout_.microwave) {
    // Both levels belong to the ground state and move with its constants.
    std::vector<double> dUpper(static_cast<std::size_t>(nG));
    EvaluateLevel(line.lower, doc_.groundType, 0, a, nG, dLower.data());
    EvaluateLevel(line.upper, doc_.groundType, 0, a, nG, dUpper.data());
    line.calcFrequency = line.upper.energy - line.lower.energy;
    yCalc = line.calcFrequency;
    for (int i = 0; i < nG; ++i) dyda[i] = dUpper[i] - dLower[i];
    return;
  }

  const int nE = layout_.nE;
  std::vector<double> dUpper(static_cast<std::size_t>(nE));
  EvaluateLevel(line.lower, doc_.groundType, 0, a, nG, dLower.data());
  EvaluateLevel(line.upper, doc_.excitedType, 1, a + nG, nE, dUpper.data());
  line.calcFrequency = line.upper.energy - line.lower.energy;
  yCalc = line.calcFrequency + a[ma - 1];
  // A ground constant raises the lower level and so lowers the line.
  for (int i = 0; i < nG; ++i) dyda[i] = -dLower[i];
  for (int i = 0; i < nE; ++i) dyda[nG + i] = dUpper[i];
  dyda[ma - 1] = 1.0;
}

void EvaluateLine(CKestrelDoc &doc, int k, const double *a, double &yCalc, double *dyda) {
  LinePositionModel model(doc);
  model.Evaluate(*doc.fitAssignments[static_cast<std::size_t>(k)], a, yCalc, dyda);
}

}  // namespace kestrel
