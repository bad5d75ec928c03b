// Hamiltonian blocks of the radical plug-in (terms and phases: radical.h).
//
// The matrix is set up in the signed case (a) functions of the block, where
// every term has its textbook matrix element, and then carried over to the
// parity-adapted functions. The N^2 anticommutators of the centrifugal
// terms, and N^4, N^6, are formed as matrix products: N^2 connects only
// functions of one J and one Lambda, all of which the block holds, so the
// products are exact.
#include <cmath>
#include <cstdlib>

#include "angmom.h"
#include "kestrel_plugin.h"
#include "radical.h"

using namespace radical;

namespace {

using Square = double[kMaxSigned][kMaxSigned];

struct Terms {
  const Block &b;
  double s;      // S
  double ss1;    // S(S+1)
  double i;      // I
  double f;      // F
  double iRoot;  // sqrt(I(I+1)(2I+1)), the reduced element of I

  explicit Terms(const Block &block)
      : b(block),
        s(block.info.twoS / 2.0),
        ss1(s * (s + 1.0)),
        i(block.info.twoI / 2.0),
        f(block.twoF / 2.0),
        iRoot(std::sqrt(i * (i + 1.0) * (2.0 * i + 1.0))) {}

  static double J(const SignedFunction &x) { return x.twoJ / 2.0; }
  static double Sigma(const SignedFunction &x) { return x.twoSigma / 2.0; }
  static double Omega(const SignedFunction &x) { return x.TwoOmega() / 2.0; }
  static double Root(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }

  // <Sigma + 1| S+ |Sigma> and <Omega - 1| J+ |Omega> (molecule-fixed J+
  // lowers Omega), real and non-negative.
  double SPlus(double sigma) const { return Root(ss1 - sigma * (sigma + 1.0)); }
  static double JLower(double j, double omega) {
    return Root(j * (j + 1.0) - omega * (omega - 1.0));
  }

  // N^2 between bra x and ket y.
  double N2(const SignedFunction &x, const SignedFunction &y) const {
    return N2Element(b.info, x, y);
  }

  // N.S = J.S - S^2.
  double NS(const SignedFunction &x, const SignedFunction &y) const {
    if (x.lambda != y.lambda || x.twoJ != y.twoJ) return 0.0;
    if (x.twoSigma == y.twoSigma) return Omega(y) * Sigma(y) - ss1;
    // The off-diagonal part of J.S is half that of -2 J.S in N^2.
    return -0.5 * N2(x, y);
  }

  // Lambda-doubling operators from the ket y with Lambda = +1 to the bra x
  // with Lambda = -1 (radical.h); the caller adds the transpose.
  double Xo(const SignedFunction &x, const SignedFunction &y) const {
    if (x.twoJ != y.twoJ || x.twoSigma != y.twoSigma + 4) return 0.0;
    const double sigma = Sigma(y);
    return 0.5 * SPlus(sigma) * SPlus(sigma + 1.0);
  }
  double Xp(const SignedFunction &x, const SignedFunction &y) const {
    if (x.twoJ != y.twoJ || x.twoSigma != y.twoSigma + 2) return 0.0;
    return -0.5 * JLower(J(y), Omega(y)) * SPlus(Sigma(y));
  }
  double Xq(const SignedFunction &x, const SignedFunction &y) const {
    if (x.twoJ != y.twoJ || x.twoSigma != y.twoSigma) return 0.0;
    const double j = J(y);
    return 0.5 * JLower(j, Omega(y)) * JLower(j, Omega(y) - 1.0);
  }

  // Rank-k nuclear recoupling (-1)^(J + I + F) {I J' F; J I k} for bra J'
  // and ket J, k = 1 or 2. It depends on the two J alone, so a block needs
  // at most (2I + 1)^2 of each rank: they are computed once per block.
  static constexpr int kJs = 6;
  double sixJ[2][kJs][kJs] = {};
  int twoJLow = 0;
  void FillRecoupling() {
    twoJLow = std::abs(b.twoF - b.info.twoI);
    const int count = (b.twoF + b.info.twoI - twoJLow) / 2 + 1;
    for (int k = 1; k <= 2; k++) {
      for (int u = 0; u < count && u < kJs; u++) {
        for (int v = 0; v < count && v < kJs; v++) {
          const double jBra = (twoJLow + 2 * u) / 2.0;
          const double jKet = (twoJLow + 2 * v) / 2.0;
          const int phase = Phase((twoJLow + 2 * v + b.info.twoI + b.twoF) / 2);
          sixJ[k - 1][u][v] = phase * SixJ(i, jBra, f, jKet, i, static_cast<double>(k));
        }
      }
    }
  }
  double Recoupling(const SignedFunction &x, const SignedFunction &y, int k) const {
    return sixJ[k - 1][(x.twoJ - twoJLow) / 2][(y.twoJ - twoJLow) / 2];
  }
  // (-1)^(J' - Omega') (J' k J; -Omega' q Omega) sqrt((2J+1)(2J'+1)).
  static double Rotational(const SignedFunction &x, const SignedFunction &y, int k) {
    const int twoQ = x.TwoOmega() - y.TwoOmega();
    const double threeJ = ThreeJ(x.twoJ, 2 * k, y.twoJ, -x.TwoOmega(), twoQ, y.TwoOmega());
    if (threeJ == 0.0) return 0.0;
    return Phase((x.twoJ - x.TwoOmega()) / 2) * threeJ * std::sqrt((x.twoJ + 1.0) * (y.twoJ + 1.0));
  }

  // <Sigma'| S_q |Sigma> in spherical components.
  double SpinComponent(const SignedFunction &x, const SignedFunction &y) const {
    const double sigma = Sigma(y);
    if (x.twoSigma == y.twoSigma) return sigma;
    constexpr double kHalfRoot = 0.70710678118654752440;
    if (x.twoSigma == y.twoSigma + 2) return -SPlus(sigma) * kHalfRoot;
    if (x.twoSigma == y.twoSigma - 2) return SPlus(sigma - 1.0) * kHalfRoot;
    return 0.0;
  }
};

void FillSquare(Square &m, int n) {
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) m[r][c] = 0.0;
}

// out += alpha (a b + b a) / 2 for symmetric n x n a, b.
void AddAnticommutator(const Square &a, const Square &b, double alpha, int n, Square &out) {
  if (alpha == 0.0) return;
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) {
      double sum = 0.0;
      for (int k = 0; k < n; k++) sum += a[r][k] * b[k][c] + b[r][k] * a[k][c];
      out[r][c] += 0.5 * alpha * sum;
    }
  }
}

void Multiply(const Square &a, const Square &b, int n, Square &out) {
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) {
      double sum = 0.0;
      for (int k = 0; k < n; k++) sum += a[r][k] * b[k][c];
      out[r][c] = sum;
    }
  }
}

// The Hamiltonian of the block in its signed functions.
void SignedHamiltonian(const Block &b, const double *k, Square &h) {
  Terms t(b);
  t.FillRecoupling();
  const int m = b.m;
  static thread_local Square n2, n4, centrifugal, scratch;
  FillSquare(h, m);
  FillSquare(centrifugal, m);
  const bool pi = b.info.lambda == 1;
  const bool quadrupole = b.info.twoI >= 2;

  for (int r = 0; r < m; r++)
    for (int c = 0; c < m; c++) n2[r][c] = t.N2(b.fn[r], b.fn[c]);

  for (int r = 0; r < m; r++) {
    const SignedFunction &x = b.fn[r];
    for (int c = 0; c < m; c++) {
      const SignedFunction &y = b.fn[c];
      double e = 0.0;    // terms added as they are
      double cen = 0.0;  // operators whose N^2 anticommutator is wanted
      const bool sameJ = x.twoJ == y.twoJ;
      const bool sameLambda = x.lambda == y.lambda;
      if (sameJ && sameLambda) {
        const double ns = t.NS(x, y);
        e += k[kB] * n2[r][c] + k[kGamma] * ns;
        cen += k[kGammaD] * ns;
        if (r == c) {
          const double lzsz = x.lambda * Terms::Sigma(x);
          const double sigma = Terms::Sigma(x);
          const double ss = (2.0 / 3.0) * (3.0 * sigma * sigma - t.ss1);
          e += k[kA] * lzsz + k[kLambdaSS] * ss;
          cen += k[kAD] * lzsz + k[kLambdaD] * ss;
          // I.J, diagonal in J.
          const double j = Terms::J(x);
          e += k[kCI] * 0.5 * (t.f * (t.f + 1.0) - t.i * (t.i + 1.0) - j * (j + 1.0));
        }
      }
      if (pi && sameJ && x.lambda == -y.lambda) {
        // From the Lambda = +1 ket to the Lambda = -1 bra, or its transpose.
        const bool down = y.lambda > 0;
        const SignedFunction &bra = down ? x : y;
        const SignedFunction &ket = down ? y : x;
        const double xo = t.Xo(bra, ket);
        const double xp = t.Xp(bra, ket);
        const double xq = t.Xq(bra, ket);
        const double pOp = xo + xp;
        const double qOp = xo + 2.0 * xp + xq;
        e += k[kO] * xo + k[kP] * pOp + k[kQ] * qOp;
        cen += k[kPD] * pOp + k[kQD] * qOp;
      }
      {
        const int twoQ = x.TwoOmega() - y.TwoOmega();
        // Magnetic terms: rank 1 in I.
        if (twoQ >= -2 && twoQ <= 2) {
          double v = 0.0;   // <V_q> of a, b_F, c combined
          double vd = 0.0;  // <V_q> of the d term (per unit d)
          if (sameLambda) {
            const double sq = t.SpinComponent(x, y);
            if (twoQ == 0 && x.twoSigma == y.twoSigma) {
              v += k[kHfA] * x.lambda + k[kHfC] * Terms::Sigma(y);
            }
            v += (k[kBF] - k[kHfC] / 3.0) * sq;
          } else if (pi) {
            constexpr double kHalfRoot = 0.70710678118654752440;
            // The orbital factor <Lambda = -+1| sin^2(theta) e^(-+2i phi) |+-1>
            // is negative in the phases that the reflection phase c implies
            // (those of spherical harmonics), unlike the ladder-operator
            // products behind p and q: hence the leading minus.
            if (x.lambda == y.lambda - 2 && x.twoSigma == y.twoSigma + 2) {
              vd = -t.SPlus(Terms::Sigma(y)) * kHalfRoot;
            } else if (x.lambda == y.lambda + 2 && x.twoSigma == y.twoSigma - 2) {
              vd = t.SPlus(Terms::Sigma(y) - 1.0) * kHalfRoot;
            }
          }
          if (v != 0.0 || vd != 0.0) {
            const double g = t.Recoupling(x, y, 1) * t.iRoot * Terms::Rotational(x, y, 1);
            e += g * (v + k[kHfD] * vd);
            cen += g * k[kHfDD] * vd;
          }
        }
        // Electric quadrupole: rank 2 in I.
        if (quadrupole && (twoQ == 0 || twoQ == 4 || twoQ == -4) && x.twoSigma == y.twoSigma) {
          double v = 0.0;
          if (sameLambda) {
            v = k[kEQq0];
          } else if (pi) {
            // The same negative orbital factor as the d term.
            v = -k[kEQq2] / std::sqrt(6.0);
          }
          if (v != 0.0) {
            const double norm =
                4.0 * ThreeJ(b.info.twoI, 4, b.info.twoI, -b.info.twoI, 0, b.info.twoI);
            e += v * t.Recoupling(x, y, 2) * Terms::Rotational(x, y, 2) / norm;
          }
        }
      }
      h[r][c] += e;
      centrifugal[r][c] = cen;
    }
  }

  // -D N^4 + H N^6 and the anticommutators (1/2)[N^2, X]+.
  if (k[kD] != 0.0 || k[kH] != 0.0) {
    Multiply(n2, n2, m, n4);
    for (int r = 0; r < m; r++)
      for (int c = 0; c < m; c++) h[r][c] -= k[kD] * n4[r][c];
    if (k[kH] != 0.0) {
      Multiply(n4, n2, m, scratch);
      for (int r = 0; r < m; r++)
        for (int c = 0; c < m; c++) h[r][c] += k[kH] * scratch[r][c];
    }
  }
  AddAnticommutator(n2, centrifugal, 1.0, m, h);
}

// Full constant vector (every constant of the model, 0 where the state type
// lists none) from the state type's own vector.
void FullConstants(int type, const double *c, double full[kConstantCount]) {
  for (int i = 0; i < kConstantCount; i++) full[i] = 0.0;
  int listed[kConstantCount];
  const int n = ListedConstants(type, listed);
  for (int i = 0; i < n; i++) full[listed[i]] = c[i];
}

}  // namespace

KESTREL_EXPORT int Hamilt(int type, double *c, int *blk, double **matrix, int **labels) {
  static thread_local Block b;
  static thread_local Square signedH;
  BlockOfVector(type, blk, b);
  const int n = b.n;
  for (int r = 0; r < n; r++)
    for (int col = 0; col < n; col++) matrix[r][col] = 0.0;
  if (n == 0) return 0;
  double k[kConstantCount];
  FullConstants(type, c, k);
  SignedHamiltonian(b, k, signedH);

  // Parity-adapted functions: each is a1 |s1> + a2 |s2>.
  // Both triangles are transformed on their own: a phase slip between a
  // term and its transpose shows as an asymmetric matrix instead of hiding.
  for (int r = 0; r < n; r++) {
    for (int col = 0; col < n; col++) {
      double sum = 0.0;
      const int ra[2] = {b.first[r], b.second[r]};
      const double rc[2] = {b.firstCoef[r], b.secondCoef[r]};
      const int ca[2] = {b.first[col], b.second[col]};
      const double cc[2] = {b.firstCoef[col], b.secondCoef[col]};
      for (int u = 0; u < 2; u++) {
        if (ra[u] < 0) continue;
        for (int v = 0; v < 2; v++) {
          if (ca[v] < 0) continue;
          sum += rc[u] * cc[v] * signedH[ra[u]][ca[v]];
        }
      }
      matrix[r][col] = sum;
    }
  }
  if (labels) {
    for (int r = 0; r < n; r++) FunctionLabels(b, r, labels[r]);
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double * /*c*/, int *blk, double **matrix, int k) {
  // Every element is linear in the constants: the block built from the unit
  // vector of constant k is the derivative.
  double unit[kConstantCount] = {};
  int listed[kConstantCount];
  if (k >= 0 && k < ListedConstants(type, listed)) unit[k] = 1.0;
  Hamilt(type, unit, blk, matrix, nullptr);
}
