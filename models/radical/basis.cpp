// The case (a) basis of one (F, parity) block, and the 3j symbol.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "radical.h"

namespace radical {

int LowestTwoF(const StateInfo &s) {
  int twoJ = 1000;
  for (int twoSigma = -s.twoS; twoSigma <= s.twoS; twoSigma += 2) {
    const int twoOmega = std::abs(2 * s.lambda + twoSigma);
    if (twoOmega < twoJ) twoJ = twoOmega;
  }
  return twoJ >= s.twoI ? twoJ - s.twoI : (twoJ + s.twoI) % 2;
}

namespace {

int FindSigned(const Block &b, int lambda, int twoSigma, int twoJ) {
  for (int i = 0; i < b.m; i++) {
    const SignedFunction &f = b.fn[i];
    if (f.lambda == lambda && f.twoSigma == twoSigma && f.twoJ == twoJ) return i;
  }
  return -1;
}

}  // namespace

void BuildBlock(int type, int twoF, int parity, Block &b) {
  b.m = 0;
  b.n = 0;
  b.twoF = twoF;
  b.parity = parity < 0 ? -1 : 1;
  if (!KnownType(type)) return;
  b.info = Info(type);
  const StateInfo &s = b.info;
  // F = J + I with J of the parity of 2S: a 2F of the other parity, a
  // negative one or one beyond the bound (only a damaged block vector gives
  // them) has no functions.
  if (twoF < 0 || twoF > kLargestTwoF || (twoF - s.twoI - s.twoS) % 2 != 0) return;
  const int twoJLow = std::abs(twoF - s.twoI);
  for (int twoJ = twoJLow; twoJ <= twoF + s.twoI; twoJ += 2) {
    for (int sign : {1, -1}) {
      const int lambda = sign * s.lambda;
      if (s.lambda == 0 && sign < 0) continue;
      for (int twoSigma = -s.twoS; twoSigma <= s.twoS; twoSigma += 2) {
        const SignedFunction f{lambda, twoSigma, twoJ};
        if (std::abs(f.TwoOmega()) <= twoJ) b.fn[b.m++] = f;
      }
    }
  }
  // Parity-adapted functions in the order of the signed representatives:
  // J ascending, then Sigma ascending, which is |Omega| ascending.
  constexpr double kHalfRoot = 0.70710678118654752440;
  for (int i = 0; i < b.m; i++) {
    const SignedFunction &f = b.fn[i];
    const bool selfMirror = f.lambda == 0 && f.twoSigma == 0;
    const bool representative = f.lambda > 0 || (f.lambda == 0 && f.twoSigma > 0) || selfMirror;
    if (!representative) continue;
    // E* |Lambda Sigma Omega> = (-1)^(J - S + s) |-Lambda -Sigma -Omega>.
    const int c = Phase((f.twoJ - s.twoS) / 2 + s.sigmaMinus);
    if (selfMirror) {
      if (c != b.parity) continue;
      b.first[b.n] = i;
      b.second[b.n] = -1;
      b.firstCoef[b.n] = 1.0;
      b.secondCoef[b.n] = 0.0;
      b.n++;
      continue;
    }
    const int mirror = FindSigned(b, -f.lambda, -f.twoSigma, f.twoJ);
    b.first[b.n] = i;
    b.second[b.n] = mirror;
    b.firstCoef[b.n] = kHalfRoot;
    b.secondCoef[b.n] = b.parity * c * kHalfRoot;
    b.n++;
  }
}

namespace {

// ln n! from a table for the small n that angular momenta of spectra reach,
// lgamma beyond it.
double LnFactorial(int n) {
  constexpr int kTable = 512;
  static const auto table = [] {
    struct T {
      double v[kTable];
    } t{};
    t.v[0] = 0.0;
    for (int i = 1; i < kTable; i++) t.v[i] = t.v[i - 1] + std::log(static_cast<double>(i));
    return t;
  }();
  if (n < 0) return 0.0;
  if (n < kTable) return table.v[n];
  return std::lgamma(n + 1.0);
}

}  // namespace

double ThreeJ(int j1, int j2, int j3, int m1, int m2, int m3) {
  // Arguments are doubled; every combination below is even, so halving is
  // exact. Racah's formula.
  if (m1 + m2 + m3 != 0) return 0.0;
  if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(m3) > j3) return 0.0;
  if ((j1 + m1) % 2 != 0 || (j2 + m2) % 2 != 0 || (j3 + m3) % 2 != 0) return 0.0;
  if (j3 > j1 + j2 || j3 < std::abs(j1 - j2) || (j1 + j2 + j3) % 2 != 0) return 0.0;
  const int a = (j1 + j2 - j3) / 2;
  const int b = (j1 - j2 + j3) / 2;
  const int c = (-j1 + j2 + j3) / 2;
  const double lnTriangle =
      LnFactorial(a) + LnFactorial(b) + LnFactorial(c) - LnFactorial((j1 + j2 + j3) / 2 + 1);
  const double lnProjections = LnFactorial((j1 + m1) / 2) + LnFactorial((j1 - m1) / 2) +
                               LnFactorial((j2 + m2) / 2) + LnFactorial((j2 - m2) / 2) +
                               LnFactorial((j3 + m3) / 2) + LnFactorial((j3 - m3) / 2);
  const double lnPrefactor = 0.5 * (lnTriangle + lnProjections);
  // k runs where every factorial argument is non-negative.
  const int t1 = (j3 - j2 + m1) / 2;  // k + t1 >= 0
  const int t2 = (j3 - j1 - m2) / 2;  // k + t2 >= 0
  const int t3 = a;                   // t3 - k >= 0
  const int t4 = (j1 - m1) / 2;       // t4 - k >= 0
  const int t5 = (j2 + m2) / 2;       // t5 - k >= 0
  int kMin = 0;
  if (-t1 > kMin) kMin = -t1;
  if (-t2 > kMin) kMin = -t2;
  int kMax = t3;
  if (t4 < kMax) kMax = t4;
  if (t5 < kMax) kMax = t5;
  double sum = 0.0;
  for (int k = kMin; k <= kMax; k++) {
    const double lnTerm = LnFactorial(k) + LnFactorial(k + t1) + LnFactorial(k + t2) +
                          LnFactorial(t3 - k) + LnFactorial(t4 - k) + LnFactorial(t5 - k);
    const double term = std::exp(lnPrefactor - lnTerm);
    sum += (k % 2 == 0) ? term : -term;
  }
  // (-1)^(j1 - j2 - m3)
  return Phase((j1 - j2 - m3) / 2) * sum;
}

}  // namespace radical

namespace radical {

void BlockOfVector(int type, const int *blk, Block &b) {
  if (!KnownType(type)) {
    b.m = b.n = 0;
    return;
  }
  const StateInfo s = Info(type);
  const int base = FBase(s);
  // A stored F beyond the bound cannot be doubled without overflow.
  const long long twoF = base == 2 ? blk[0] : 2LL * blk[0];
  if (twoF < 0 || twoF > kLargestTwoF) {
    b.m = b.n = 0;
    return;
  }
  BuildBlock(type, static_cast<int>(twoF), blk[1], b);
}

int ListedConstants(int type, int *out) {
  if (!KnownType(type)) return 0;
  const StateInfo s = Info(type);
  int n = 0;
  for (int k = 0; k < kConstantCount; k++) {
    bool on = true;
    switch (k) {
      case kA:
      case kAD:
      case kHfA:
        on = s.lambda > 0;
        break;
      case kLambdaSS:
      case kLambdaD:
        on = s.twoS == 2;
        break;
      case kP:
      case kPD:
      case kQ:
      case kQD:
      case kHfD:
      case kHfDD:
        on = s.lambda == 1;
        break;
      case kO:
        on = s.lambda == 1 && s.twoS == 2;
        break;
      case kEQq0:
        on = s.twoI >= 2;
        break;
      case kEQq2:
        on = s.lambda == 1 && s.twoI >= 2;
        break;
      default:
        break;
    }
    if (on) out[n++] = k;
  }
  return n;
}

void FunctionLabels(const Block &b, int r, int *row) {
  const SignedFunction &f = b.fn[b.first[r]];
  const int jBase = JBase(b.info);
  row[0] = StoredFromTwice(f.twoJ, jBase);
  if (b.info.lambda == 0) {
    // A Sigma function of one J and parity: N is J -+ 1/2 by the parity for
    // S = 1/2; for S = 1, N = J when the parity is (-1)^(J + s), else one of
    // J -+ 1, which only the eigenvector tells apart (Assign).
    const int twoJ = f.twoJ;
    if (b.info.twoS == 1) {
      const int nLow = (twoJ - 1) / 2;
      row[1] = Phase(nLow + b.info.sigmaMinus) == b.parity ? nLow : nLow + 1;
    } else {
      const int j = twoJ / 2;
      row[1] = Phase(j + b.info.sigmaMinus) == b.parity ? j : j + 1;
    }
  } else {
    row[1] = StoredFromTwice(std::abs(f.TwoOmega()), jBase);
  }
  row[2] = EfLabel(f.twoJ, b.parity);
}

}  // namespace radical

namespace radical {

double N2Element(const StateInfo &s, const SignedFunction &x, const SignedFunction &y) {
  if (x.lambda != y.lambda || x.twoJ != y.twoJ) return 0.0;
  const double spin = s.twoS / 2.0;
  const double ss1 = spin * (spin + 1.0);
  const double j = y.twoJ / 2.0;
  const double jj1 = j * (j + 1.0);
  const double sigma = y.twoSigma / 2.0;
  const double omega = y.TwoOmega() / 2.0;
  auto root = [](double v) { return v > 0.0 ? std::sqrt(v) : 0.0; };
  if (x.twoSigma == y.twoSigma) return jj1 + ss1 - 2.0 * omega * sigma;
  if (x.twoSigma == y.twoSigma + 2)
    return -root(jj1 - omega * (omega + 1.0)) * root(ss1 - sigma * (sigma + 1.0));
  if (x.twoSigma == y.twoSigma - 2)
    return -root(jj1 - omega * (omega - 1.0)) * root(ss1 - sigma * (sigma - 1.0));
  return 0.0;
}

}  // namespace radical
