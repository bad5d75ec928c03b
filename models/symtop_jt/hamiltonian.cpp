// Matrix of one (J, parity) block of the symmetric rotor with Jahn-Teller
// coupling. Constants by index (all in the working energy unit):
//   c0 A, c1 B, c2 Dk, c3 Dnk, c4 Dn, c5 A zeta_t, c6 eta_e zeta_t,
//   c7 eta_K zeta_t, c8 a zeta_e d, c9 a_D zeta_e d, c10 eps_aa, c11 eps_bc,
//   c12 eps_1, c13 eps_2a, c14 eps_2b, c15 h_1, c16 h_2, c17 h_1N, c18 h_2N,
//   c19 h_1K, c20 h_2K, c21 h_4.
// The parity-dependent couplings (c12 .. c21) are added rule by rule in the
// upper triangle and mirrored at the end; each rule walks a counter a in
// steps of 2 and touches row a-1.
#include <algorithm>
#include <cmath>

#include "basis.h"

namespace kestrel::symtop_jt {
namespace {

class Block {
 public:
  Block(int twoJ, int parity, double **matrix)
      : twoJ_(twoJ),
        n_(BasisSize(twoJ)),
        j_(0.5 * twoJ),
        jj_(j_ * (j_ + 1.0)),
        e_(parity),
        m_(matrix) {}

  int twoJ() const { return twoJ_; }
  int n() const { return n_; }
  double J() const { return j_; }
  double JJ() const { return jj_; }
  double e() const { return e_; }

  // sqrt(J(J+1) - x(x+1)). Within the block's rules the radicand is never
  // negative (x stays within -J-1 .. J); the clamp only keeps a block label
  // outside the contract from turning the whole matrix into NaN.
  double h(double x) const { return std::sqrt(std::max(0.0, jj_ - x * (x + 1.0))); }

  // (-1)^(J - x); J - x is a whole number for every x the rules form.
  double s(double x) const {
    const long m = std::lround(j_ - x);
    return (m % 2 == 0) ? 1.0 : -1.0;
  }
  // (-1)^(J - x + 1).
  double sPrime(double x) const { return -s(x); }

  // Adds to the upper triangle. Every rule stays inside the block for a
  // valid J; the bounds test guards only against labels outside the contract.
  void Add(int row, int col, double value) {
    if (row < 0 || col < 0 || row >= n_ || col >= n_) return;
    m_[row][col] += value;
  }
  void Set(int row, int col, double value) { m_[row][col] = value; }
  double Get(int row, int col) const { return m_[row][col]; }

 private:
  int twoJ_;
  int n_;
  double j_;
  double jj_;
  double e_;
  double **m_;
};

void AddDiagonal(Block &blk, const double *c) {
  const double G = blk.J() + 0.5;
  const double G2 = G * G;
  for (int b = 0; b < blk.n(); b++) {
    const double K = KOf(blk.twoJ(), b);
    const double sigma = 0.5 * TwoSigmaOf(b);
    const double P = K + sigma;
    const double nd = blk.JJ() + 0.75 - 2.0 * P * sigma;
    const double K2 = K * K;
    const double value =
        c[1] * (blk.JJ() - P * P + 0.5) + c[0] * K2 + c[7] * K2 * K + c[6] * K * nd -
        2.0 * c[5] * K + 2.0 * sigma * (c[8] / 2.0 + (c[9] / 2.0) * K2 + (c[10] / 2.0) * K) -
        c[4] * G2 * (G2 + 2.0 - 4.0 * sigma * P) - c[3] * K2 * nd - c[2] * K2 * K2 - c[11] / 2.0;
    blk.Add(b, b, value);
  }
}

// Couples the two spin functions of one K (indices 2a-1 and 2a).
void AddSpinUncoupling(Block &blk, const double *c) {
  const double G2 = (blk.J() + 0.5) * (blk.J() + 0.5);
  for (int a = 1; a <= blk.twoJ(); a++) {
    const double K = a - blk.J() - 0.5;
    const double value =
        -blk.h(K - 0.5) * (c[1] + c[6] * K - c[11] / 2.0 - 2.0 * c[4] * G2 - c[3] * K * K);
    blk.Add(2 * a - 1, 2 * a, value);
  }
}

// Bracket shared by R2 and R3.
double Bracket23(const Block &blk, const double *c, double x) {
  const double u = 1.5 - x;
  const double v = x + 0.5;
  return (u * u + v * v) * c[19] / 2.0 + (blk.JJ() + x + 0.75) * c[17] + c[15];
}

// Expression shared by R6 and R7.
double Bracket67(const Block &blk, const double *c, double x) {
  const double u = x + 1.5;
  const double v = x + 0.5;
  return ((u * u + v * v) * c[20] / 2.0 + (blk.JJ() + x + 1.75) * c[18] + c[16]) * (2.0 * x + 2.0) -
         c[14];
}

// h(x) h(x+1) h(x+2) h(x+3), shared by R9 and R10.
double H4(const Block &blk, double x) {
  return blk.h(x) * blk.h(x + 1.0) * blk.h(x + 2.0) * blk.h(x + 3.0);
}

void AddParityTerms(Block &blk, const double *c) {
  const int T = blk.twoJ();  // 2J
  const double Td = T;
  const double e = blk.e();
  const bool aboveHalf = T > 1;       // J > 1/2
  const bool aboveThreeHalf = T > 3;  // J > 3/2

  if (aboveHalf) {  // R1
    for (int a = 7; a <= T + 4; a += 2) {
      const double x = (a - Td - 1.0) / 2.0;
      blk.Add(a - 1, 2 * T + 7 - a,
              -e * blk.s(x) * c[17] * blk.h(x - 1.0) * blk.h(x - 2.0) * blk.h(x - 3.0));
    }
  }
  if (aboveHalf) {  // R2
    for (int a = 5; a <= T + 2; a += 2) {
      const double x = 2.0 - (a - Td - 1.0) / 2.0;
      blk.Add(a - 1, 2 * T + 6 - a,
              e * blk.sPrime(x) * blk.h(x - 1.0) * blk.h(x - 2.0) * Bracket23(blk, c, x));
    }
  }
  if (aboveHalf) {  // R3
    for (int a = 6; a <= T + 3; a += 2) {
      const double x = (a - Td - 2.0) / 2.0;
      blk.Add(a - 1, 2 * T + 6 - a,
              e * blk.sPrime(x) * blk.h(x - 1.0) * blk.h(x - 2.0) * Bracket23(blk, c, x));
    }
  }
  for (int a = 4; a <= T + 3; a += 2) {  // R4
    const double x = (a - Td - 2.0) / 2.0;
    const double u = 1.5 - x;
    const double v = x + 0.5;
    const double bracket = (u * u + v * v) * c[19] +
                           (3.0 * blk.JJ() - (x - 1.0) * x + 1.5) * c[17] + 2.0 * c[15] - c[12];
    blk.Add(a - 1, 2 * T + 5 - a, e * blk.s(x) * blk.h(x - 1.0) * bracket);
  }
  if (aboveHalf) {  // R5
    for (int a = 2; a <= T - 1; a += 2) {
      const double x = (a - Td - 2.0) / 2.0;
      blk.Add(a - 1, 2 * T - 1 - a,
              2.0 * e * blk.sPrime(x) * (x + 1.0) * c[18] * blk.h(x) * blk.h(x + 1.0));
    }
  }
  if (aboveHalf) {  // R6
    for (int a = 2; a <= T - 1; a += 2) {
      const double x = (a - Td - 2.0) / 2.0;
      blk.Add(a - 1, 2 * T - a, -e * blk.sPrime(x) * blk.h(x) * Bracket67(blk, c, x));
    }
  }
  for (int a = 1; a <= T; a += 2) {  // R7
    const double x = -(a - Td - 1.0) / 2.0 - 1.0;
    blk.Add(a - 1, 2 * T - a, -e * blk.sPrime(x) * blk.h(x) * Bracket67(blk, c, x));
  }
  for (int a = 1; a <= T; a += 2) {  // R8
    const double x = (a - Td - 1.0) / 2.0;
    const double u = x + 0.5;
    const double v = x - 0.5;
    const double bracket =
        (u * u + v * v) * c[20] / 2.0 + (2.0 * blk.JJ() - x * x + 0.75) * c[18] + c[16] - c[13];
    blk.Add(a - 1, 2 * T + 1 - a, 2.0 * e * blk.s(x) * x * bracket);
  }
  if (aboveThreeHalf) {  // R9
    for (int a = 2; a <= T - 3; a += 2) {
      const double x = (a - Td - 2.0) / 2.0;
      blk.Add(a - 1, 2 * T - 6 - a, e * blk.sPrime(x) * c[21] * H4(blk, x));
    }
  }
  if (aboveThreeHalf) {  // R10
    for (int a = 1; a <= T - 4; a += 2) {
      const double x = -(a - Td - 1.0) / 2.0 - 4.0;
      blk.Add(a - 1, 2 * T - 6 - a, e * blk.sPrime(x) * c[21] * H4(blk, x));
    }
  }
  if (aboveHalf) {  // R11
    for (int a = 1; a <= T - 2; a += 2) {
      const double x = (a - Td - 1.0) / 2.0;
      blk.Add(a - 1, 2 * T - 5 - a,
              -4.0 * e * blk.s(x) * c[21] * blk.h(x) * blk.h(x + 1.0) * blk.h(x + 2.0));
    }
  }
}

}  // namespace

void FillHamiltonian(const double *c, int twoJ, int parity, double **matrix, int **labels) {
  Block blk(twoJ, parity, matrix);
  const int n = blk.n();
  for (int i = 0; i < n; i++) std::fill(matrix[i], matrix[i] + n, 0.0);
  if (labels != nullptr) {
    for (int b = 0; b < n; b++) {
      labels[b][0] = KOf(twoJ, b);
      labels[b][1] = TwoSigmaOf(b);
    }
  }
  AddDiagonal(blk, c);
  AddSpinUncoupling(blk, c);
  AddParityTerms(blk, c);
  // Every term above went to the upper triangle (diagonal included).
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) blk.Set(j, i, blk.Get(i, j));
}

}  // namespace kestrel::symtop_jt
