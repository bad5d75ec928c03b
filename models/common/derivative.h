// DHamilt by the unit-vector rule shared by every model.
#pragma once

namespace kestrel::models {

// Every model builds a matrix linear in its constants, so the derivative
// with respect to constant k is its own Hamilt evaluated at the unit vector
// e_k. An index k outside 0 .. conNum-1 names no constant and gives the zero
// matrix. The unit vector lives on the stack and the labels are not wanted,
// so the model's Hamilt must accept null label rows; nothing is allocated and
// nothing can fail. kMaxConstants is the model's largest ConNum.
template <int kMaxConstants, typename HamiltFn>
void DerivativeByUnitVector(HamiltFn hamilt, int type, int *blk, double **matrix, int k,
                            int conNum) noexcept {
  double unit[kMaxConstants] = {};
  if (k >= 0 && k < conNum && k < kMaxConstants) unit[k] = 1.0;
  hamilt(type, unit, blk, matrix, nullptr);
}

}  // namespace kestrel::models
