// Basis of one (J, parity) block of the symmetric-rotor Jahn-Teller model.
//
// A block of J = twoJ/2 holds 2 twoJ + 2 functions |K, Sigma>, ordered so
// that index b = 2K + twoJ + (Sigma + 1/2): Sigma = +1/2 functions sit at even
// indices, Sigma = -1/2 functions at odd ones, and P = K + Sigma runs over
// -J .. J. The function n-1-b is |-K, -Sigma>, the mirror of b. Both the
// matrix and the line strengths index the eigenvectors through these helpers,
// so they cannot drift apart.
#pragma once

namespace kestrel::symtop_jt {

inline constexpr int kConstantCount = 22;

// Dimension of the block with J = twoJ/2; 0 for a J no block can have.
constexpr int BasisSize(int twoJ) { return twoJ > 0 ? 2 * twoJ + 2 : 0; }

// Sigma of function b, doubled: +1 at even b, -1 at odd b.
constexpr int TwoSigmaOf(int b) { return b % 2 == 0 ? 1 : -1; }

// K of function b in the block with J = twoJ/2.
constexpr int KOf(int twoJ, int b) { return (b - twoJ - (b % 2 == 0 ? 1 : 0)) / 2; }

// Index of |K, Sigma> in the block with J = twoJ/2; outside 0 .. n-1 when the
// block has no such function (|P| would exceed J).
constexpr int IndexOf(int twoJ, int k, int twoSigma) {
  return 2 * k + twoJ + (twoSigma > 0 ? 1 : 0);
}

// Fills the n x n matrix (n = BasisSize(twoJ)) of block (twoJ/2, parity) from
// the 22 constants c, both triangles, and, when labels is not null, writes
// (K, 2 Sigma) of function b into labels[b]. The matrix is linear in c.
void FillHamiltonian(const double *c, int twoJ, int parity, double **matrix, int **labels);

}  // namespace kestrel::symtop_jt
