/*
 * Sizes the work arrays of one block solve. RowMatrix lays out n x n doubles in one flat buffer
 * with a pointer to each row, and Prepare zeroes that matrix, points every label row into one flat
 * int buffer and resets d, e, order and labelPlan.
 */
#include "host/block_solver.h"

#include <cstddef>

namespace kestrel {

void RowMatrix::Zero(int n) {
  const auto un = static_cast<std::size_t>(n > 0 ? n : 0);
  storage.assign(un * un, 0.0);
  rows.resize(un);
  // The row pointers are set after assign, because assign may move the buffer; pointers taken
  // before a call to Zero may no longer point into it.
  for (std::size_t i = 0; i < un; ++i) rows[i] = storage.data() + i * un;
}

void RowMatrix::Reserve(int n) {
  const auto un = static_cast<std::size_t>(n > 0 ? n : 0);
  storage.reserve(un * un);
  rows.reserve(un);
}

void BlockSolver::Prepare(int n, int labelWidth) {
  const auto un = static_cast<std::size_t>(n > 0 ? n : 0);
  matrix.Zero(n);
  labels.assign(un, nullptr);
  if (labelWidth > 0) {
    const auto uw = static_cast<std::size_t>(labelWidth);
    labelStorage.assign(un * uw, 0);
    for (std::size_t i = 0; i < un; ++i) labels[i] = labelStorage.data() + i * uw;
  }
  d.assign(un, 0.0);
  e.assign(un, 0.0);
  order.assign(un, 0);
  labelPlan.clear();
}

}  // namespace kestrel
