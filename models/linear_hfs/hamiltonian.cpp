// Hamiltonian blocks of linear_hfs and their derivatives.
//
// Sigma is set up in a Hund's case (b) basis with closed-form diagonal
// energies; Pi and Delta in a case (a) basis |J, Omega = Lambda + Sigma> with
// the magnetic hyperfine terms a, b, c, d evaluated through 6j symbols and
// rank-1 Clebsch-Gordan coefficients. Every element is linear in the
// constants, which DHamilt relies on.
#include <cmath>

#include "angmom.h"
#include "kestrel_plugin.h"
#include "linear_hfs.h"

using namespace linear_hfs;

namespace {

// ---- Sigma (type 0), constants B D H Gama "Gama d" kapa b c --------------

struct SigmaTerms {
  const double *c;
  double beta;  // b - c/3 (working unit)

  explicit SigmaTerms(const double *constants)
      : c(constants), beta(constants[6] - constants[7] / 3.0) {}

  // Rotational energy of rotational level n.
  double Rot(double n) const {
    const double x = n * (n + 1.0);
    return c[0] * x - c[1] * x * x + c[2] * x * x * x;
  }
  // J = N + 1/2 (spin-rotation and kapa part shared by E1 and E2).
  double Upper(double n) const {
    return Rot(n) + c[3] / 2.0 * n - c[4] / 2.0 * (n + 1.0) * n * n + c[5] / (2.0 * (n + 1.0));
  }
  // J = N - 1/2 (shared by E3 and E4); only called for N >= 1.
  double Lower(double n) const {
    return Rot(n) - c[3] / 2.0 * (n + 1.0) + c[4] / 2.0 * n * (n + 1.0) * (n + 1.0) -
           c[5] / (2.0 * n);
  }
  // J = N + 1/2, F = J + 1/2.
  double E1(double n) const {
    return Upper(n) + ((2.0 * n + 3.0) * beta + c[7]) / (4.0 * (2.0 * n + 3.0));
  }
  // J = N + 1/2, F = J - 1/2.
  double E2(double n) const {
    return Upper(n) - ((2.0 * n + 3.0) * beta + c[7]) / (4.0 * (2.0 * n + 1.0));
  }
  // J = N - 1/2, F = J + 1/2.
  double E3(double n) const {
    return Lower(n) + (c[7] - (2.0 * n - 1.0) * beta) / (4.0 * (2.0 * n + 1.0));
  }
  // J = N - 1/2, F = J - 1/2.
  double E4(double n) const {
    return Lower(n) - (c[7] - (2.0 * n - 1.0) * beta) / (4.0 * (2.0 * n - 1.0));
  }
};

void SetLabel(int **labels, int i, int a, int b, int c) {
  if (!labels) return;
  labels[i][0] = a;
  labels[i][1] = b;
  labels[i][2] = c;
}

void SigmaBlock(const double *c, int f, double **h, int **labels) {
  const SigmaTerms t(c);
  if (f == 0) {
    // N = 0 and N = 1, both J = 1/2; opposite parities, so no coupling.
    h[0][0] = t.E2(0.0);
    h[1][1] = t.E4(1.0);
    SetLabel(labels, 0, 1, 1, -1);
    SetLabel(labels, 1, -1, 1, 1);
    return;
  }
  const double fd = f;
  // Functions 1 and 2 are the sum and difference of the two N = F functions
  // (J = F -+ 1/2), which is why their diagonal is the mean of E3 and E2.
  const double e3 = t.E3(fd);
  const double e2 = t.E2(fd);
  const double w = -std::sqrt(fd * (fd + 1.0)) * (2.0 * t.beta + c[7]) / (2.0 * (2.0 * fd + 1.0));
  h[0][0] = t.E1(fd - 1.0);
  h[3][3] = t.E4(fd + 1.0);
  h[1][1] = (e3 + e2) / 2.0 + w;
  h[2][2] = (e3 + e2) / 2.0 - w;
  h[1][2] = h[2][1] = (e3 - e2) / 2.0;
  h[0][3] = h[3][0] = -c[7] * std::sqrt((fd + 1.0) * (fd + 2.0)) / (2.0 * (2.0 * fd + 1.0));
  SetLabel(labels, 0, Phase(f - 1), 2 * f - 1, -1);
  SetLabel(labels, 1, Phase(f), 2 * f - 1, 1);
  SetLabel(labels, 2, Phase(f), 2 * f + 1, -1);
  SetLabel(labels, 3, Phase(f + 1), 2 * f + 1, 1);
}

// ---- Pi and Delta (types 1, 2) -----------------------------------------
// Constants: 0 B, 1 D, 2 A, 3 Aj, 4 Gama, 5 Pv, 6 Qv, 7 eta, 8 kapa,
// 9 a, 10 b, 11 c, 12 d. x is the rotational variable J + 1/2, s the phase
// (-1)^(J - 1/2) that, times the parity, tells the two Lambda-doublet
// components apart.
//
// The rotational part is the case (a) matrix of one J for orbital projection
// Lambda, with R^2 = (J - L - S)^2 less the constant L^2 - Lz^2:
//   <Lambda - 1/2|R^2|Lambda - 1/2> = x^2 - Lambda^2 + Lambda
//   <Lambda + 1/2|R^2|Lambda + 1/2> = x^2 - Lambda^2 - Lambda
//   <Lambda - 1/2|R^2|Lambda + 1/2> = -sqrt(x^2 - Lambda^2)
// B R^2 + A Lz Sz alone give the Hill-Van Vleck energies
//   B (x^2 - Lambda^2) +- sqrt(B^2 x^2 + A (A - 4B) Lambda^2 / 4),
// and the coupling vanishes at J = Lambda - 1/2, where only
// Omega = Lambda - 1/2 exists. D R^4 is the square of that matrix, Aj the
// anticommutator Aj [R^2, Lz Sz]+, Gama the operator Gama N.S with
// N = J - S. The parity-dependent terms Pv, Qv, eta keep the form they have
// in Pi for every Lambda.

struct PiTerms {
  const double *c;
  int lambda;
  int parity;

  // R^2 on the diagonal, and the square of the off-diagonal R^2 element.
  double RotLo(double x) const { return x * x - lambda * lambda + lambda; }
  double RotHi(double x) const { return x * x - lambda * lambda - lambda; }
  double Coupling2(double x) const { return x * x - lambda * lambda; }

  // Omega = Lambda - 1/2.
  double Dlo(double x, int s) const {
    const double r = RotLo(x);
    return -c[2] * lambda / 2.0 + (c[0] - c[3] * lambda) * r - c[1] * (r * r + Coupling2(x)) -
           c[4] * (lambda + 1) / 2.0 - c[8] / 2.0 + parity * s * (c[5] / 2.0 + c[6]) * x;
  }
  // Omega = Lambda + 1/2.
  double Dhi(double x, int s) const {
    const double r = RotHi(x);
    double e = c[2] * lambda / 2.0 + (c[0] + c[3] * lambda) * r - c[1] * (r * r + Coupling2(x)) +
               c[4] * (lambda - 1) / 2.0 + c[8] / 2.0 -
               parity * s * (c[7] / 2.0) * x * (x * x - 1.0);
    // Pi has always carried an extra -6 D here. It amounts to reading A as
    // A - 6 D and moving the whole state by -3 D, yet removing it would
    // move the levels of every fitted Pi project; Delta follows plain D R^4.
    if (lambda == 1) e -= 6.0 * c[1];
    return e;
  }
  // Coupling of the two Omega components of one J; zero at J = Lambda - 1/2.
  double Off(double x, int s) const {
    const double q2 = Coupling2(x);
    return -std::sqrt(q2 > 0.0 ? q2 : 0.0) *
           (c[0] - c[4] / 2.0 - 2.0 * c[1] * q2 + parity * s * (c[6] / 2.0) * x);
  }

  // Magnetic hyperfine element between (J1, Sigma1) and (J2, Sigma2) of block
  // F; arguments are twice the angular momenta so that no half-integer is
  // rounded on the way in.
  double Hyperfine(int f, int two_j1, int two_s1, int two_j2, int two_s2) const {
    const double j1 = two_j1 / 2.0;
    const double j2 = two_j2 / 2.0;
    const double s1 = two_s1 / 2.0;
    const double s2 = two_s2 / 2.0;
    const double omega1 = lambda + s1;
    const double omega2 = lambda + s2;
    const double q = s2 - s1;
    const double fd = f;

    const double m = std::sqrt(2.0 * j1 + 1.0) * SixJ(0.5, j2, fd, j1, 0.5, 1.0);
    const int sp = Phase(f + (two_j2 + 1) / 2);  // (-1)^(F + J2 + 1/2)
    const double o = ClebschGordan1(j1, 1.0, j2, omega1, q, omega2);
    const double t = ClebschGordan1(0.5, 1.0, 0.5, s1, q, s2);
    const double u = ClebschGordan1(2.0, 1.0, 1.0, 0.0, q, q);
    const double r = ClebschGordan1(j1, 1.0, j2, -s1, -1.0, s2);

    // The reduced-matrix-element factors keep the rounded values this model
    // has always used (about sqrt(3/2), 3/(2 sqrt 2), sqrt(5)/2 and
    // sqrt(3)/2), so constants fitted with it stay comparable. The orbital
    // term a Lz Iz carries Lambda itself.
    return c[9] * lambda * std::fabs(s1 + s2) * sp * 1.224745 * m * o +
           c[10] * sp * 1.06066 * m * o * t - c[11] * sp * 1.118034 * m * o * t * u +
           c[12] * parity * Phase(f) * 0.8660254 * m * r;
  }
};

void PiBlock(int type, const double *c, int f, int parity, double **h, int **labels) {
  const PiTerms t{c, type, parity};
  const CaseABasis basis = Basis(type, f);
  int two_j[kMaxBlock];
  int two_s[kMaxBlock];
  for (int i = 0; i < basis.n; i++) {
    two_j[i] = SlotTwoJ(f, basis.slot[i]);
    two_s[i] = SlotTwoSigma(basis.slot[i]);
    if (labels) {
      labels[i][0] = two_j[i];
      labels[i][1] = two_s[i];
    }
  }
  // Rotational part: diagonal in J, so it couples only the two Omega of one
  // J, which sit next to each other in slot order.
  for (int i = 0; i < basis.n; i++) {
    const double x = (two_j[i] + 1) / 2.0;
    const int s = Phase((two_j[i] - 1) / 2);
    h[i][i] = two_s[i] < 0 ? t.Dlo(x, s) : t.Dhi(x, s);
    if (i + 1 < basis.n && two_j[i + 1] == two_j[i]) h[i][i + 1] = t.Off(x, s);
  }
  for (int i = 0; i < basis.n; i++) {
    for (int j = i; j < basis.n; j++) {
      h[i][j] += t.Hyperfine(f, two_j[i], two_s[i], two_j[j], two_s[j]);
      h[j][i] = h[i][j];
    }
  }
}

}  // namespace

KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  const int n = HamSize(type, blk);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) matrix[i][j] = 0.0;
  if (n == 0) return 0;
  if (type == 0) {
    SigmaBlock(c, blk[0], matrix, labels);
  } else {
    PiBlock(type, c, blk[0], ParitySign(blk[1]), matrix, labels);
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double * /*c*/, int *blk, double **matrix, int k) {
  // Every element is linear in the constants, so the block built from the
  // unit vector of constant k is the derivative. Fixed-size scratch keeps
  // the quick re-simulation loop free of allocations.
  double unit[kMaxConstants] = {};
  if (k >= 0 && k < ConNum(type)) unit[k] = 1.0;
  int label_storage[kMaxBlock][kMaxLabels] = {};
  int *label_rows[kMaxBlock];
  for (int i = 0; i < kMaxBlock; i++) label_rows[i] = label_storage[i];
  Hamilt(type, unit, blk, matrix, label_rows);
}
