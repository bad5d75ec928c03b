// A model plug-in as the host uses it.
//
// ModelHost owns one loaded library (ModelLibrary) and is the only way the
// rest of the program calls into a plug-in. It offers
//  - the 21 exports under their own names, each safe to call when no model
//    is loaded (it then does nothing and answers 0, or "" for a name, or 1
//    for QNBase); counts are never negative and names never null, whatever
//    the plug-in returns, so callers need no guards of their own;
//  - the queries the host builds on: quantum-number counts, the defaults of
//    the constant and parameter vectors, the block sequence of a state type
//    and the size of a block given by stored quantum numbers;
//  - the two matrix operations: solving a block (Hamilt, then the host's
//    eigen-solver and index sort) and the derivative matrix of a block.
// Finding a model of kestrel.ini by its number or by its display name lives
// here too, so that the document and the project reader find models the
// same way.
//
// The plug-in checks none of its arguments: arrays passed in must have the
// sizes the contract gives (ConNum, ParNum, QNnumG, HamSize).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/block_solver.h"
#include "host/model_library.h"

namespace kestrel {

class ModelHost {
 public:
  ModelHost() = default;
  // Releases the library.
  ~ModelHost();
  // Moving hands the library over. Assigning releases the library held so
  // far only after the new one has been taken, so a model that is replaced
  // stays loaded until its successor is bound.
  ModelHost(ModelHost &&other) noexcept;
  ModelHost &operator=(ModelHost &&other) noexcept;
  ModelHost(const ModelHost &) = delete;
  ModelHost &operator=(const ModelHost &) = delete;

  // Loads the library at path and binds its 21 exports. Only on success does
  // it replace (and release) the library held so far; on failure detail
  // names the loader's error or the first missing export.
  LibraryOpenResult Open(const std::string &path, std::string &detail);
  // Releases the library; the host then answers as without a model.
  void Close();
  bool loaded() const { return lib_.loaded(); }
  // The bound table, for what the host's own calls do not cover (a test
  // plug-in's extra exports, through library().handle).
  const ModelLibrary &library() const { return lib_; }

  // ---- The exports (plugin_api/kestrel_plugin.h) ----------------------
  const char *Name() const;
  int StaNum() const;
  const char *StName(int type) const;
  int ConNum(int type) const;
  const char *ConName(int type, int i) const;
  void InitCo(int type, double *c) const;
  int ParNum() const;
  const char *ParName(int i) const;
  void InitPa(double *p) const;
  int QNnumG(int type) const;
  int QNnumB(int type) const;
  const char *QNName(int type, int i) const;
  int QNBase(int type, int i) const;
  void StartQN(int type, int *blk) const;
  int ContQN(int type, int *blk, double *p) const;
  void NextQN(int type, int *blk, double *p) const;
  int HamSize(int type, int *blk) const;
  void Assign(int type, double *vector, int *qn, int rank) const;
  int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) const;
  void DHamilt(int type, double *c, int *blk, double **matrix, int k) const;
  // Without a model the strength is 0 and nothing else is touched.
  void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo, double *vec_lo,
             int *qn_lo, double e_up, int type_up, double *vec_up, int *qn_up,
             float *strength) const;

  // ---- Queries -----------------------------------------------------------

  // Quantum numbers of a level of the type: QNnumG block values, then
  // QNnumB labels.
  int QNCount(int type) const { return QNnumG(type) + QNnumB(type); }
  // True when type is one of the model's state types.
  bool HasStateType(int type) const { return type >= 0 && type < StaNum(); }
  // The model's default constants of a state type (ConNum entries) and its
  // default parameters (ParNum entries).
  std::vector<double> DefaultConstants(int type) const;
  std::vector<double> DefaultParameters() const;
  // The blocks of a state type in the plug-in's order, each as its QNnumG
  // block values: StartQN, then NextQN for as long as ContQN says so. The
  // first block always counts, whatever ContQN says of it.
  std::vector<std::vector<int>> Blocks(int type, double *params) const;
  // The block sequence as Blocks walks it, with every block's HamSize, but
  // never more than maxBlocks blocks, so that a limit of 1e308 or a damaged
  // parameter cannot keep the walk going. values holds the QNnumG block
  // values of each block one after the other; complete is false when the
  // sequence had not ended after maxBlocks blocks.
  struct BlockSequence {
    int width = 0;
    std::vector<int> values;
    std::vector<int> sizes;
    bool complete = true;
    std::size_t count() const { return sizes.size(); }
    const int *block(std::size_t b) const { return values.data() + b * width; }
  };
  BlockSequence WalkBlocks(int type, double *params, std::size_t maxBlocks) const;
  // True when the plug-in says (through its optional ReentrantBlocks export)
  // that HamSize, Hamilt and Assign may run on several threads at once.
  bool ReentrantBlocks() const;
  // True when the plug-in says (through its optional StatelessInten export)
  // that Inten, after the first call of a calculation, may run on several
  // threads at once.
  bool StatelessInten() const;
  // The plug-in's pair window for a state type (its optional PairWindow
  // export): which stored quantum number it is on and the largest difference
  // of it for which Inten may count a pair or give it a strength. Declared
  // only when width is 0 or more.
  struct PairWindowOf {
    int index = -1;
    int width = -1;
    bool declared() const { return width >= 0 && index >= 0; }
  };
  PairWindowOf PairWindow(int type) const;
  // The bound Inten, for a loop that calls it many times; null without a model.
  KestrelIntenFn IntenEntry() const { return loaded() ? lib_.Inten : nullptr; }

  // HamSize of the block whose values are the first QNnumG(type) of the
  // count stored quantum numbers at qn; 0 when there are fewer than that.
  int BlockSize(int type, const int *qn, std::size_t count) const;
  int BlockSize(int type, const std::vector<int> &qn) const {
    return BlockSize(type, qn.data(), qn.size());
  }

  // ---- Matrix operations ---------------------------------------------------

  // Builds the n x n block blk of the type with the constants c (Hamilt,
  // with the label rows) and diagonalises it with the host's solver (tred2,
  // tqli, indexx) into out. n must be the block's HamSize.
  // Inside sets of eigenvalues that rounding cannot tell apart the
  // eigenvectors are chosen by a fixed rule (numerics/degenerate.h), so
  // that they do not depend on the solver's rotations.
  void SolveBlock(int type, double *c, int *blk, int n, BlockSolver &out) const;
  // The derivative of that block's matrix with respect to constant k
  // (DHamilt) into out, made n x n and cleared first.
  void DerivativeMatrix(int type, double *c, int *blk, int n, int k, RowMatrix &out) const;

 private:
  void SettleDegenerateSets(int type, double *c, int n, BlockSolver &out) const;

  ModelLibrary lib_;
};

// One model of kestrel.ini: its number N (key "libN"), its display name
// (section "Models") and its library path (section "DllLibs", possibly empty).
struct ModelEntry {
  int index = 0;
  std::string name;
  std::string library;
};

// Model N of the list; nothing when section "Models" has no value for "libN".
std::optional<ModelEntry> FindModel(const std::string &iniPath, int index);
// The first model of the list whose display name is name; the list ends at
// the first empty or missing value.
std::optional<ModelEntry> FindModel(const std::string &iniPath, const std::string &name);

}  // namespace kestrel
