#include "host/model_host.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "host/ini_file.h"
#include "numerics/degenerate.h"
#include "numerics/eigen.h"

namespace kestrel {
namespace {

const char *Text(const char *s) { return s != nullptr ? s : ""; }

// Counts outside the contract (negative) would size arrays from garbage.
int Count(int n) { return std::max(n, 0); }

}  // namespace

ModelHost::~ModelHost() { CloseModelLibrary(lib_); }

ModelHost::ModelHost(ModelHost &&other) noexcept : lib_(other.lib_) { other.lib_ = ModelLibrary{}; }

ModelHost &ModelHost::operator=(ModelHost &&other) noexcept {
  if (this != &other) {
    ModelLibrary old = lib_;
    lib_ = other.lib_;
    other.lib_ = ModelLibrary{};
    CloseModelLibrary(old);
  }
  return *this;
}

LibraryOpenResult ModelHost::Open(const std::string &path, std::string &detail) {
  ModelLibrary fresh;
  const LibraryOpenResult result = OpenModelLibrary(path, fresh, detail);
  if (result != LibraryOpenResult::Ok) return result;
  ModelLibrary old = lib_;
  lib_ = fresh;
  CloseModelLibrary(old);
  return result;
}

void ModelHost::Close() { CloseModelLibrary(lib_); }

const char *ModelHost::Name() const { return loaded() ? Text(lib_.Name()) : ""; }
int ModelHost::StaNum() const { return loaded() ? Count(lib_.StaNum()) : 0; }
const char *ModelHost::StName(int type) const { return loaded() ? Text(lib_.StName(type)) : ""; }
int ModelHost::ConNum(int type) const { return loaded() ? Count(lib_.ConNum(type)) : 0; }
const char *ModelHost::ConName(int type, int i) const {
  return loaded() ? Text(lib_.ConName(type, i)) : "";
}
void ModelHost::InitCo(int type, double *c) const {
  if (loaded()) lib_.InitCo(type, c);
}
int ModelHost::ParNum() const { return loaded() ? Count(lib_.ParNum()) : 0; }
const char *ModelHost::ParName(int i) const { return loaded() ? Text(lib_.ParName(i)) : ""; }
void ModelHost::InitPa(double *p) const {
  if (loaded()) lib_.InitPa(p);
}
int ModelHost::QNnumG(int type) const { return loaded() ? Count(lib_.QNnumG(type)) : 0; }
int ModelHost::QNnumB(int type) const { return loaded() ? Count(lib_.QNnumB(type)) : 0; }
const char *ModelHost::QNName(int type, int i) const {
  return loaded() ? Text(lib_.QNName(type, i)) : "";
}
int ModelHost::QNBase(int type, int i) const { return loaded() ? lib_.QNBase(type, i) : 1; }
void ModelHost::StartQN(int type, int *blk) const {
  if (loaded()) lib_.StartQN(type, blk);
}
int ModelHost::ContQN(int type, int *blk, double *p) const {
  return loaded() ? lib_.ContQN(type, blk, p) : 0;
}
void ModelHost::NextQN(int type, int *blk, double *p) const {
  if (loaded()) lib_.NextQN(type, blk, p);
}
int ModelHost::HamSize(int type, int *blk) const {
  return loaded() ? Count(lib_.HamSize(type, blk)) : 0;
}
void ModelHost::Assign(int type, double *vector, int *qn, int rank) const {
  if (loaded()) lib_.Assign(type, vector, qn, rank);
}
int ModelHost::Hamilt(int type, double *c, int *blk, double **matrix, int **labels) const {
  return loaded() ? lib_.Hamilt(type, c, blk, matrix, labels) : 0;
}
void ModelHost::DHamilt(int type, double *c, int *blk, double **matrix, int k) const {
  if (loaded()) lib_.DHamilt(type, c, blk, matrix, k);
}
void ModelHost::Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                      double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                      int *qn_up, float *strength) const {
  if (!loaded()) {
    *strength = 0.0f;
    return;
  }
  lib_.Inten(counter, initialised, p, e_lo, type_lo, vec_lo, qn_lo, e_up, type_up, vec_up, qn_up,
             strength);
}

std::vector<double> ModelHost::DefaultConstants(int type) const {
  // One spare entry: a model without constants still gets a valid pointer.
  std::vector<double> c(static_cast<std::size_t>(ConNum(type)) + 1, 0.0);
  InitCo(type, c.data());
  c.pop_back();
  return c;
}

std::vector<double> ModelHost::DefaultParameters() const {
  std::vector<double> p(static_cast<std::size_t>(ParNum()) + 1, 0.0);
  InitPa(p.data());
  p.pop_back();
  return p;
}

std::vector<std::vector<int>> ModelHost::Blocks(int type, double *params) const {
  std::vector<std::vector<int>> blocks;
  if (!loaded()) return blocks;
  const auto nBlockQN = static_cast<std::size_t>(QNnumG(type));
  // One spare entry so that a model without block quantum numbers still
  // gets a valid pointer.
  std::vector<int> blk(nBlockQN + 1, 0);
  StartQN(type, blk.data());
  do {
    blocks.emplace_back(blk.begin(), blk.begin() + static_cast<std::ptrdiff_t>(nBlockQN));
    NextQN(type, blk.data(), params);
  } while (ContQN(type, blk.data(), params) != 0);
  return blocks;
}

ModelHost::BlockSequence ModelHost::WalkBlocks(int type, double *params,
                                               std::size_t maxBlocks) const {
  BlockSequence seq;
  if (!loaded()) return seq;
  seq.width = QNnumG(type);
  const auto width = static_cast<std::size_t>(seq.width);
  // One spare entry each for a model without block quantum numbers; HamSize
  // gets a copy, so that nothing it writes can change the walk.
  std::vector<int> blk(width + 1, 0), probe(width + 1, 0);
  StartQN(type, blk.data());
  do {
    if (seq.count() >= maxBlocks) {
      seq.complete = false;
      break;
    }
    const auto end = blk.begin() + static_cast<std::ptrdiff_t>(width);
    seq.values.insert(seq.values.end(), blk.begin(), end);
    std::copy(blk.begin(), end, probe.begin());
    seq.sizes.push_back(HamSize(type, probe.data()));
    NextQN(type, blk.data(), params);
  } while (ContQN(type, blk.data(), params) != 0);
  return seq;
}

bool ModelHost::StatelessInten() const {
  return loaded() && lib_.StatelessInten != nullptr && lib_.StatelessInten() != 0;
}

ModelHost::PairWindowOf ModelHost::PairWindow(int type) const {
  PairWindowOf window;
  if (!loaded() || lib_.PairWindow == nullptr) return window;
  int index = -1;
  const int width = lib_.PairWindow(type, &index);
  // An index outside the type's quantum numbers declares nothing the host
  // could read.
  if (width < 0 || index < 0 || index >= QNCount(type)) return window;
  window.index = index;
  window.width = width;
  return window;
}

bool ModelHost::ReentrantBlocks() const {
  return loaded() && lib_.ReentrantBlocks != nullptr && lib_.ReentrantBlocks() != 0;
}

int ModelHost::BlockSize(int type, const int *qn, std::size_t count) const {
  const auto nBlockQN = static_cast<std::size_t>(QNnumG(type));
  if (!loaded() || count < nBlockQN) return 0;
  // HamSize takes a writable block vector; it gets a copy, with a spare
  // entry for a model without block quantum numbers.
  std::vector<int> blk(qn, qn + nBlockQN);
  blk.push_back(0);
  return HamSize(type, blk.data());
}

void ModelHost::SolveBlock(int type, double *c, int *blk, int n, BlockSolver &out) const {
  out.Prepare(n, QNnumB(type));
  // Kept for a second Hamilt call: a model may write into the block vector.
  out.block.assign(blk, blk + QNnumG(type));
  out.block.push_back(0);
  Hamilt(type, c, blk, out.matrix.get(), out.labels.data());
  tred2(out.matrix.get(), n, out.d.data(), out.e.data());
  tqli(out.d.data(), out.e.data(), n, out.matrix.get());
  indexx(n, out.d.data(), out.order.data());
  SettleDegenerateSets(type, c, n, out);
}

void ModelHost::SettleDegenerateSets(int type, double *c, int n, BlockSolver &out) const {
  // Most blocks have no eigenvalues this close; they cost one pass over d.
  double scale = 0.0;
  for (int k = 0; k < n; ++k) scale = std::max(scale, std::fabs(out.d[static_cast<std::size_t>(k)]));
  const double gap = std::max(DegenerateGap(scale), kNearDegenerate * scale);
  bool close = false;
  for (int r = 1; r < n && !close; ++r)
    close = out.d[static_cast<std::size_t>(out.order[static_cast<std::size_t>(r)])] -
                out.d[static_cast<std::size_t>(out.order[static_cast<std::size_t>(r - 1)])] <=
            gap;
  if (!close) return;
  // The solver has overwritten the matrix: the model builds it again (with
  // the same label rows, which it rewrites unchanged).
  // As large as the solver's matrix, which its owner sizes for the largest
  // block: one allocation per solver rather than one per larger block.
  if (out.original.rows.capacity() < out.matrix.rows.capacity())
    out.original.Reserve(static_cast<int>(out.matrix.rows.capacity()));
  out.original.Zero(n);
  Hamilt(type, c, out.block.data(), out.original.get(), out.labels.data());
  // The mirror of a basis in signed projections maps a function to the one
  // whose labels are all negated; whether it is a symmetry of this block
  // the matrix decides.
  SignedMirror mirror;
  bool hasMirror = false;
  const int width = QNnumB(type);
  if (width > 0) {
    std::map<std::vector<int>, int> byLabels;
    for (int i = 0; i < n; ++i) {
      const int *row = out.labels[static_cast<std::size_t>(i)];
      byLabels.emplace(std::vector<int>(row, row + width), i);
    }
    std::vector<int> image(static_cast<std::size_t>(n), -1);
    bool whole = static_cast<int>(byLabels.size()) == n;
    for (int i = 0; i < n && whole; ++i) {
      const int *row = out.labels[static_cast<std::size_t>(i)];
      std::vector<int> negated(row, row + width);
      for (int &x : negated) x = -x;
      const auto it = byLabels.find(negated);
      whole = it != byLabels.end();
      if (whole) image[static_cast<std::size_t>(i)] = it->second;
    }
    hasMirror = whole && FindMirror(out.original.get(), n, image, mirror);
  }
  SettleDegenerateLevels(out.original.get(), n, out.matrix.get(), out.d.data(), out.order.data(),
                         hasMirror ? &mirror : nullptr);
}

void ModelHost::DerivativeMatrix(int type, double *c, int *blk, int n, int k,
                                 RowMatrix &out) const {
  out.Zero(n);
  DHamilt(type, c, blk, out.get(), k);
}

std::optional<ModelEntry> FindModel(const std::string &iniPath, int index) {
  const std::string key = ModelKey(index);
  ModelEntry entry;
  entry.index = index;
  entry.name = ReadIniString(iniPath, "Models", key);
  if (entry.name.empty()) return std::nullopt;
  entry.library = ModelLibraryPath(iniPath, index);
  return entry;
}

std::optional<ModelEntry> FindModel(const std::string &iniPath, const std::string &name) {
  for (int n = 1;; ++n) {
    std::optional<ModelEntry> entry = FindModel(iniPath, n);
    if (!entry) return std::nullopt;
    if (entry->name == name) return entry;
  }
}

}  // namespace kestrel
