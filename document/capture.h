// Finding a level again in a recomputed block.
//
// Shared by the re-tracking of assignment records after a full calculation
// and by the fit's line-position model: both rebuild one Hamiltonian block,
// diagonalise it with tred2/tqli/indexx and then ask which eigenvector is
// "the same level" as the snapshot they hold.
#pragma once

#include "document/assignment.h"
#include "document/state.h"

namespace kestrel {

// Distance between the snapshot vector v (n components) and column `column`
// of the eigenvector matrix Z: min(sum |v[k] - Z[k][column]|,
// sum |v[k] + Z[k][column]|). An eigenvector is defined only up to its sign,
// so a sign-flipped copy has distance 0.
double CaptureDistance(const double *v, double **Z, int n, int column);

// Updates `level` in place to the eigenstate that `mode` chooses among the n
// = level.size eigenpairs of its recomputed block:
//   eigenvalues[c]  eigenvalue of solver column c (tqli's unsorted output);
//   order[r]        column of the r-th lowest eigenvalue (indexx on eigenvalues);
//   Z[k][c]         component k of the eigenvector of column c.
// EnergyOrdered takes order[level.rank]; Default keeps level.column and moves
// rank to that column's place; the two wavefunction modes take the column of
// least CaptureDistance to the old vector (ties: the candidate indexx puts
// first), WavefunctionSquare also moving rank to it. In every mode column,
// energy and vector take the chosen eigenpair's values; qn is not touched.
// A rank or column outside 0..n-1 (a damaged record) is clamped into range
// rather than read past the block; a mode value outside the four behaves as
// WavefunctionSquare, the mode of a new document.
void CaptureLevel(CState &level, const double *eigenvalues, const int *order, double **Z,
                  CaptureMode mode);

}  // namespace kestrel
