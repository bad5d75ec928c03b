/*
 * Sizes reusable work arrays for one block, has the plug-in fill the matrix and label rows, then
 * diagonalises it and ranks the eigenvalues.
 */
#include "engine/block_solver.h"

#include <cstddef>

#include "numerics/eigen.h"

namespace kestrel {

void BlockSolver::Prepare(int n, int labelWidth) {
  const auto un = static_cast<std::size_t>(n);
  matrixStorage.assign(un * un, 0.0);
  matrix.resize(un);
  // Row pointers aim into the contiguous storage, so they are rebuilt after every assign.
  for (std::size_t i = 0; i < un; ++i) matrix[i] = matrixStorage.data() + i * un;
  labels.assign(un, nullptr);
  if (labelWidth > 0) {
    const auto uw = static_cast<std::size_t>(labelWidth);
    labelStorage.assign(un * uw, 0);
    for (std::size_t i = 0; i < un; ++i) labels[i] = labelStorage.data() + i * uw;
  }
  d.assign(un, 0.0);
  e.assign(un, 0.0);
  order.assign(un, 0);
}

void BlockSolver::Solve(const ModelLibrary &model, int type, double *constants, int *blk, int n,
                        int labelWidth) {
  // Prepare zeroes the matrix each time, so Hamilt always writes into a cleared block.
  Prepare(n, labelWidth);
  model.Hamilt(type, constants, blk, matrix.data(), labels.data());
  tred2(matrix.data(), n, d.data(), e.data());
  tqli(d.data(), e.data(), n, matrix.data());
  indexx(n, d.data(), order.data());
}

}  // namespace kestrel
