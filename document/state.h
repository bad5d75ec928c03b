// Energy levels and stick-list lines.
#pragma once

#include <vector>

namespace kestrel {

// One energy level: one eigenstate of one Hamiltonian block.
//
// The arrays are std::vectors, so a copy is always deep; assignment records
// rely on that for their snapshots.
class CState {
 public:
  // Components of the eigenvector, in the basis order Hamilt used for the block.
  std::vector<double> vector;
  // Eigenvalue, in the working energy unit (parameter 6).
  double energy = 0.0;
  // Stored quantum numbers (value times QNBase): block values, then labels.
  std::vector<int> qn;
  // Position of the eigenvalue within its block, ascending, 0 = lowest.
  int rank = 0;
  // Solver column holding the eigenvector (the unsorted eigenvalue index).
  int column = 0;
  // Dimension of the block, the number of entries of vector.
  int size = 0;

  CState() = default;
  // qnCount quantum numbers and vectorSize components, all zero.
  CState(int qnCount, int vectorSize);

  // Same level over the first qnCount quantum numbers: equal size, every
  // component exactly equal, equal column, equal leading quantum numbers.
  // Exact comparison on purpose: a level is "the same" only when it comes
  // from the same diagonalisation with the same constants.
  bool SameLevel(const CState &other, int qnCount) const;
};

// One line of the stick list.
struct CTransition {
  // Excited-level energy minus ground-level energy; Te is not included.
  double frequency = 0.0;
  // Line strength from Inten, always greater than 0.
  double intensity = 0.0;
  int groundIndex = 0;
  int excitedIndex = 0;
};

}  // namespace kestrel
