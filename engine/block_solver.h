// One Hamiltonian block built by the plug-in and diagonalised by the host's
// solver, with work arrays kept from block to block so that only a block
// larger than any before allocates; only one block's matrix exists at a time.
#pragma once

#include <vector>

#include "engine/model_library.h"

namespace kestrel {

struct BlockSolver {
  std::vector<double> matrixStorage;
  // After Solve: column order[r] holds the eigenvector of the r-th lowest
  // eigenvalue d[order[r]] (the solver's own, unsorted column order).
  std::vector<double *> matrix;
  std::vector<int> labelStorage;
  std::vector<int *> labels;
  std::vector<double> d, e;
  std::vector<int> order;

  // Sizes the arrays for an n x n block with labelWidth label quantum
  // numbers per basis function. Without labels the plug-in gets a row array
  // whose rows are not allocated.
  void Prepare(int n, int labelWidth);

  // Prepare, Hamilt into the matrix and label rows, then tred2, tqli and
  // indexx on the eigenvalues.
  void Solve(const ModelLibrary &model, int type, double *constants, int *blk, int n,
             int labelWidth);
};

}  // namespace kestrel
