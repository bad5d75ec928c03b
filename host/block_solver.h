// Work arrays of the host's matrix operations on one Hamiltonian block, kept
// from block to block so that only a block larger than any before
// allocates; only one block's matrix exists at a time.
#pragma once

#include <vector>

namespace kestrel {

// A dense n x n matrix in the row-pointer layout of the plug-in contract.
struct RowMatrix {
  std::vector<double> storage;
  std::vector<double *> rows;

  // Makes the matrix n x n and all zero; storage only ever grows.
  void Zero(int n);
  // Room for an n x n matrix at once: blocks that grow one by one would
  // otherwise move the storage to fresh memory at every larger block.
  void Reserve(int n);
  double **get() { return rows.data(); }
};

// A block diagonalised by ModelHost::SolveBlock.
struct BlockSolver {
  RowMatrix matrix;
  std::vector<int> labelStorage;
  std::vector<int *> labels;
  // After the solve: column order[r] of matrix holds the eigenvector of the
  // r-th lowest eigenvalue d[order[r]] (the solver's own, unsorted column
  // order); labels[i] the label quantum numbers of basis function i.
  std::vector<double> d, e;
  std::vector<int> order;
  // Filled on demand by the document's labelling of the block's levels: the
  // basis function whose label row the level of each column starts from.
  // Prepare clears it, so it always belongs to the block last solved.
  std::vector<int> labelPlan;
  // The block's matrix as the model built it, for the fixed choice of
  // eigenvectors inside degenerate sets; built only for blocks that have one.
  RowMatrix original;
  std::vector<int> block;

  // Sizes the arrays for an n x n block with labelWidth label quantum
  // numbers per basis function. Without labels the plug-in gets a row array
  // whose rows are not allocated.
  void Prepare(int n, int labelWidth);
};

}  // namespace kestrel
