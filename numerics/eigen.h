// Dense real symmetric eigen-solver and indirect sort.
//
// Householder tridiagonalisation (tred2), implicit-shift QL (tqli) and a
// median-of-three index sort (indexx), all 0-based and in place on
// caller-owned arrays. The column order and signs of the eigenvectors are
// part of the observable behaviour (assignment records key on the solver
// column, and it is saved in project files), so these routines must not be
// swapped for a library solver.
#pragma once

namespace kestrel {

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double pythag(double a, double b);

// Reduces the symmetric n x n matrix a (row pointers, both triangles filled)
// to tridiagonal form; a is replaced by the orthogonal transformation, d gets
// the diagonal and e the sub-diagonal (e[0] = 0).
void tred2(double **a, int n, double *d, double *e);

// Eigenvalues (into d, unsorted) and eigenvectors (columns of z) of the
// tridiagonal matrix left by tred2. Gives up silently after 30 iterations for
// one eigenvalue. e is destroyed.
void tqli(double *d, double *e, int n, double **z);

// idx gets the permutation that sorts arr ascending; arr is unchanged.
void indexx(int n, const double *arr, int *idx);

}  // namespace kestrel
