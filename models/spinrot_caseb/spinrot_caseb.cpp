// Doublet asymmetric rotor with distortion and spin-rotation, set up in the
// Hund's case (b) basis |N K> coupled with the spin one half to J, in
// Watson's form. Block J holds N = J + 1/2 (2N+1 functions) and N - 1
// (2N-1 functions). Levels are labelled by N, K and a parity-like sign P
// taken from their own eigenvector; line strengths recouple the rotational
// transition moment to J with 6j symbols.
#include <angmom.h>
#include <kestrel_plugin.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "common/coupling_cache.h"
#include "common/derivative.h"
#include "common/dipole.h"
#include "common/labels.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"

namespace {

using kestrel::models::TruncParam;
namespace km = kestrel::models;

constexpr int kConCount = 15;
constexpr int kParCount = 16;
constexpr int kLabelCount = 3;  // N, K, P

const char *const kConNames[kConCount] = {"(B+C)/2", "A-(B+C)/2", "(B-C)/2", "Dz",  "Dx",
                                          "D3",      "Dk",        "Djk",     "Dj",  "SDk",
                                          "SDj",     "Eaa",       "Ebb",     "Ecc", "1/4(Eab+Eba)"};
const double kConDefaults[kConCount] = {1.3, 4.3, 0.15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const double kParDefaults[kParCount] = {10.0, 0.004, 0.004, 0.001, 10.0, 0.0005, 0, 11,
                                        5,    1.0,   0,     0,     0,    0,      0, 0};

// The block vector holds 2J; valid blocks have J = 1/2, 3/2, ... A damaged
// value (even or below 1) is treated as an empty block rather than indexed.
bool ValidTwoJ(int twoJ) { return twoJ >= 1 && twoJ % 2 == 1; }

// N of the upper half of block J: N = J + 1/2.
constexpr int TopN(int twoJ) { return (twoJ + 1) / 2; }

// f_x(K) = sqrt((x - K)(x + K + 1)), formed exactly in integers.
double Ladder(int x, int k) {
  return std::sqrt(static_cast<double>(static_cast<long long>(x - k) * (x + k + 1)));
}

void SetSymmetric(double **h, int a, int b, double v) {
  h[a][b] = v;
  h[b][a] = v;
}

// Diagonal element of |x, K> in block J: rigid rotor, distortion, and the
// spin-rotation term -Q/(2R) [Eaa K^2 + (Ebb + Ecc)(R - K^2)/2], in which
// -Q(x)/2 is the expectation value of N.S. Needs R = x(x+1) > 0.
double Diagonal(const double *c, double r, double q, double k) {
  const double k2 = k * k;
  return c[0] * r + c[1] * k2 + c[3] * k + c[5] * k2 * k - c[6] * k2 * k2 - c[7] * r * k2 -
         c[8] * r * r - q / (2.0 * r) * (c[11] * k2 + (c[12] + c[13]) * (r - k2) / 2.0);
}

// What Inten keeps: the set-up of the current simulation, and the rotational
// Clebsch-Gordan coefficients, which depend on N'' and N' alone.
km::AsymRotorIntensity g_intensity;
km::Rank1Coefficients g_coupling;

// ---------------------------------------------------------------------------
// Recoupling factors of Inten. Each allowed pair needs the same four 6j
// symbols of its J'' and J' over and over; they depend on those alone, so
// they are kept in a table filled on first use and never cleared
// (common/coupling_cache.h). A table entry is the very value the direct call
// returns. The table covers 2J'' up to kCachedMaxTwoJ; beyond that the
// factors are computed directly, so "MaxJ" needs no limit of its own.
constexpr int kCachedMaxTwoJ = 255;

// Whether the rotational manifolds N_l and N_u have a rank-1 coupling.
bool ManifoldsCouple(int nLo, int nUp) {
  return std::abs(nUp - nLo) <= 1 && !(nLo == 0 && nUp == 0);
}

// The four recoupling factors of one (J'', J') pair, indexed by the half of
// each block: 0 for N = J + 1/2, 1 for N = J - 1/2. A pair of manifolds
// without coupling holds 0.
struct Recoupling {
  double factor[2][2] = {};
  double absSum = 0.0;  // sum of |factor|: bounds each transition-moment sum
};

void ComputeRecoupling(int twoJLo, int twoJUp, Recoupling &r) {
  const double jLo = 0.5 * twoJLo;
  const double jUp = 0.5 * twoJUp;
  const int topLo = TopN(twoJLo);
  const int topUp = TopN(twoJUp);
  r.absSum = 0.0;
  for (int lowHalf = 0; lowHalf < 2; lowHalf++) {
    const int nLo = topLo - lowHalf;
    for (int upHalf = 0; upHalf < 2; upHalf++) {
      const int nUp = topUp - upHalf;
      double &f = r.factor[lowHalf][upHalf];
      f = 0.0;
      if (!ManifoldsCouple(nLo, nUp)) continue;
      // Phase (-1)^(N_u - J'' - 1/2): the sign of N_l relative to J'' + 1/2
      // times (-1)^(N_l + N_u), which the rotational factor needs because it
      // is written as <N_l K 1 q | N_u K+q> with the lower state first.
      // Without that factor the N = J +- 1/2 parts that spin-rotation mixes
      // interfere with the wrong sign, and strengths disagree with the case
      // (a) model of the same molecule although every level agrees.
      const double phase = (topLo + nUp) % 2 == 0 ? 1.0 : -1.0;
      f = phase * std::sqrt(2.0 * nLo + 1.0) * SixJ(nLo, jLo, 0.5, jUp, nUp, 1.0);
      r.absSum += std::fabs(f);
    }
  }
}

// Keyed by 2J'' (odd, so by (2J'' - 1)/2) and 2J' - 2J'' in {-2, 0, 2}.
km::CouplingCache<Recoupling> g_recoupling((kCachedMaxTwoJ + 1) / 2 * 3);

// Factors of two valid blocks with |2J' - 2J''| < 3; beyond the table they
// are computed into the caller's scratch.
const Recoupling &RecouplingFor(int twoJLo, int twoJUp, Recoupling &scratch) {
  const std::size_t key =
      twoJLo > kCachedMaxTwoJ
          ? static_cast<std::size_t>(-1)
          : static_cast<std::size_t>((twoJLo - 1) / 2 * 3 + (twoJUp - twoJLo) / 2 + 1);
  return g_recoupling.Get(key, scratch,
                          [&](Recoupling &r) { ComputeRecoupling(twoJLo, twoJUp, r); });
}

// Sum over K = kFrom .. kTo, in ascending K, of <N_l K 1 q | N_u K+q>
// v''(N_l, K) v'(N_u, K+q); lower and upper point at the K = 0 components of
// the two manifolds and cg at the coefficient of K = 0.
double MomentSum(const double *lower, const double *upper, const double *cg, int kFrom, int kTo,
                 int q) {
  double sum = 0.0;
  for (int k = kFrom; k <= kTo; k++) {
    const double lo = lower[k];
    if (lo == 0.0) continue;
    sum += cg[k] * lo * upper[k + q];
  }
  return sum;
}

}  // namespace

KESTREL_EXPORT const char *Name(void) { return "Asym.Rotor(&spin-rot.) case B Watson"; }

KESTREL_EXPORT int StaNum(void) { return 1; }

// One state type; like the case (a) model, every index names it.
KESTREL_EXPORT const char *StName(int) { return "Gyrex"; }

KESTREL_EXPORT int ConNum(int) { return kConCount; }

KESTREL_EXPORT const char *ConName(int, int i) {
  return (i >= 0 && i < kConCount) ? kConNames[i] : "Constant";
}

KESTREL_EXPORT void InitCo(int, double *c) {
  for (int i = 0; i < kConCount; i++) c[i] = kConDefaults[i];
}

KESTREL_EXPORT int ParNum(void) { return kParCount; }

KESTREL_EXPORT const char *ParName(int i) { return km::AsymRotorParName(i, kParCount); }

KESTREL_EXPORT void InitPa(double *p) {
  for (int i = 0; i < kParCount; i++) p[i] = kParDefaults[i];
}

KESTREL_EXPORT int QNnumG(int) { return 1; }

KESTREL_EXPORT int QNnumB(int) { return kLabelCount; }

KESTREL_EXPORT const char *QNName(int, int i) {
  static const char *const kNames[] = {"J", "N", "K", "P"};
  return (i >= 0 && i < 4) ? kNames[i] : "QN";
}

// J is stored doubled; N, K and P are integers.
KESTREL_EXPORT int QNBase(int, int i) { return i == 0 ? 2 : 1; }

KESTREL_EXPORT void StartQN(int, int *blk) { blk[0] = 1; }

// Blocks run while 2 MaxJ exceeds 2J; the product is formed in 64 bits so a
// saturated MaxJ cannot overflow.
KESTREL_EXPORT int ContQN(int, int *blk, double *p) {
  return 2LL * TruncParam(p[km::kParMaxJ]) > blk[0] ? 1 : 0;
}

KESTREL_EXPORT void NextQN(int, int *blk, double *) { blk[0] += 2; }

KESTREL_EXPORT int HamSize(int, int *blk) { return ValidTwoJ(blk[0]) ? 2 * (blk[0] + 1) : 0; }

// N and K of the basis function the host names (the dominant one), and a
// sign P that tells the two +K/-K combinations apart. The Hamiltonian treats
// |N, K> and |N, -K> alike unless a term odd in K ("Dz", "D3") or the
// spin-rotation cross term breaks the symmetry, so most levels are even or
// odd combinations with components of equal size, and which of the two is
// the larger is a matter of rounding. Such a level (mirror component more
// than half the named one) is labelled |K| with P = +1 when the two
// components have the same sign and -1 otherwise: both labels are the same
// for constants a little apart, and the two members of a pair differ in P.
// A level whose mirror component is at most half the named one keeps its
// signed K, with P = 0.
KESTREL_EXPORT void Assign(int, double *v, int *qn, int) {
  if (!ValidTwoJ(qn[0])) return;
  const int top = TopN(qn[0]);
  const int size = 4 * top;
  // |N, K> is at K + N, |N-1, K> at K + 3N. Labels that name no function of
  // the block (the host always names one) fall back to the largest
  // component.
  int named;
  const int n = qn[1];
  const int k = qn[2];
  if (n == top && k >= -top && k <= top) {
    named = k + top;
  } else if (n == top - 1 && k > -top && k < top) {
    named = k + 3 * top;
  } else {
    named = km::DominantComponent(v, size);
  }
  int mirror;
  if (named <= 2 * top) {
    qn[1] = top;
    qn[2] = named - top;
    mirror = 2 * top - named;
  } else {
    qn[1] = top - 1;
    qn[2] = named - 3 * top;
    mirror = 6 * top - named;
  }
  if (!km::IsMirrorCombination(v[named], v[mirror])) {
    qn[3] = 0;
    return;
  }
  qn[2] = std::abs(qn[2]);
  qn[3] = v[named] * v[mirror] >= 0.0 ? 1 : -1;
}

KESTREL_EXPORT int Hamilt(int, double *c, int *blk, double **h, int **labels) {
  const int twoJ = blk[0];
  if (!ValidTwoJ(twoJ)) return 0;
  const int top = TopN(twoJ);  // N; the lower half holds N - 1
  const int size = 4 * top;
  const int shift = 2 * top;  // index of |N-1, K> minus that of |N, K>
  for (int a = 0; a < size; a++)
    for (int b = 0; b < size; b++) h[a][b] = 0.0;

  const double nTop = top;
  const double jj = 0.25 * twoJ * (twoJ + 2);  // J(J+1)
  const auto rOf = [](double x) { return x * (x + 1.0); };
  // Q(x) = x(x+1) + 3/4 - J(J+1) = -2 <N.S> of the coupled state.
  const auto qOf = [jj](double x) { return x * (x + 1.0) + 0.75 - jj; };
  const double rN = rOf(nTop), qN = qOf(nTop);
  const double rM = rOf(nTop - 1.0), qM = qOf(nTop - 1.0);  // for N - 1
  const double e12p13 = c[12] + c[13];
  const double e12m13 = c[12] - c[13];

  for (int i = 0; i <= 2 * top; i++) {
    const int kInt = i - top;
    const double k = kInt;
    const double kp2 = k + 2.0;
    if (labels != nullptr) {
      labels[i][0] = top;
      labels[i][1] = kInt;
      labels[i][2] = 1;
    }
    h[i][i] = Diagonal(c, rN, qN, k);
    if (i < 2 * top) {
      SetSymmetric(h, i, i + 1,
                   Ladder(top, kInt) * (c[4] / 2.0 - c[14] * (2.0 * k + 1.0) * qN / (2.0 * rN)));
    }
    if (i < 2 * top - 1) {
      SetSymmetric(h, i, i + 2,
                   Ladder(top, kInt) * Ladder(top, kInt + 1) *
                       (c[2] / 2.0 - e12m13 * qN / (8.0 * rN) - c[10] * rN -
                        (c[9] / 2.0) * (k * k + kp2 * kp2)));
    }
    // The two couplings of |N, K> to |N-1, K+1> and |N-1, K+2> need only
    // those functions to exist, not |N-1, K>: at K = -N they are the mirror
    // images of the couplings of |N, N> to |N-1, N-1> and |N-1, N-2>, and
    // leaving them out would break the +K/-K symmetry of the Ecc - Ebb and
    // Eab + Eba terms.
    if (std::abs(kInt + 1) < top) {
      SetSymmetric(h, i + shift + 1, i,
                   -c[14] * (nTop + 2.0 * k + 1.0) * std::sqrt((nTop - k) * (nTop - k - 1.0)) /
                       (2.0 * nTop));
    }
    if (std::abs(kInt + 2) < top) {
      SetSymmetric(
          h, i, i + shift + 2,
          -e12m13 * std::sqrt((nTop - k) * (nTop - k - 1.0) * (nTop - k - 2.0) * (nTop + k + 1.0)) /
              (8.0 * nTop));
    }
    if (std::abs(kInt) >= top) continue;

    // |N-1, K> exists.
    const int iLow = i + shift;
    if (labels != nullptr) {
      labels[iLow][0] = top - 1;
      labels[iLow][1] = kInt;
      labels[iLow][2] = 1;
    }
    // For N = 1 the lone |0, 0> has R = 0 and no spin-rotation: it keeps 0.
    if (top > 1) h[iLow][iLow] = Diagonal(c, rM, qM, k);
    SetSymmetric(h, i, iLow,
                 -(k / (2.0 * nTop)) * (c[11] - e12p13 / 2.0) * std::sqrt(nTop * nTop - k * k));
    SetSymmetric(
        h, i + 1, iLow,
        -c[14] * (nTop - 2.0 * k - 1.0) * std::sqrt((nTop + k + 1.0) * (nTop + k)) / (2.0 * nTop));
    if (i < 2 * top - 1) {
      SetSymmetric(
          h, iLow, iLow + 1,
          Ladder(top - 1, kInt) * (c[4] / 2.0 - c[14] * (2.0 * k + 1.0) * qM / (2.0 * rM)));
      SetSymmetric(
          h, iLow, i + 2,
          e12m13 * std::sqrt((nTop + k + 2.0) * (nTop + k + 1.0) * (nTop + k) * (nTop - k - 1.0)) /
              (8.0 * nTop));
    }
    if (std::abs(kInt + 2) < top) {
      SetSymmetric(h, iLow, iLow + 2,
                   Ladder(top - 1, kInt) * Ladder(top - 1, kInt + 1) *
                       (c[2] / 2.0 - e12m13 * qM / (8.0 * rM) - c[10] * rM -
                        (c[9] / 2.0) * (k * k + kp2 * kp2)));
    }
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double *, int *blk, double **h, int k) {
  km::DerivativeByUnitVector<kConCount>(Hamilt, type, blk, h, k, kConCount);
}

namespace {

// Strength of a pair that passed the selection rules and the K filters.
// Kept out of Inten so that the many pairs that fail them cost no more than
// their tests.
[[gnu::noinline]] void AllowedPairStrength(const double *p, double eLo, const double *vLo,
                                           int twoJLo, double eUp, const double *vUp, int twoJUp,
                                           float *strength) {
  // Each sum T_q is bounded by the sum of |R(N_l, N_u)| (unit eigenvectors,
  // |Clebsch-Gordan| <= 1), which scales the bound of the moment.
  Recoupling scratch;
  const Recoupling &rec = RecouplingFor(twoJLo, twoJUp, scratch);
  const double degeneracy = (twoJLo + 1.0) * (twoJUp + 1.0);
  if (g_intensity.Hopeless(p, eLo, degeneracy, rec.absSum)) return;

  const km::DipoleWeights &w = g_intensity.weights;
  const int topLo = TopN(twoJLo);
  const int topUp = TopN(twoJUp);
  double tMinus = 0.0, tZero = 0.0, tPlus = 0.0;  // T_q for q = -1, 0, +1

  // Every pair of rotational manifolds (N_l of the lower block, N_u of the
  // upper) with |N_u - N_l| <= 1, weighted by its 6j recoupling factor.
  for (int lowHalf = 0; lowHalf < 2; lowHalf++) {
    const int nLo = topLo - lowHalf;
    // Components of |N, K> sit at K + N, those of |N-1, K> at K + 3N.
    const double *lower = vLo + (lowHalf == 0 ? topLo : 3 * topLo);
    for (int upHalf = 0; upHalf < 2; upHalf++) {
      const int nUp = topUp - upHalf;
      if (!ManifoldsCouple(nLo, nUp)) continue;
      const double recouple = rec.factor[lowHalf][upHalf];
      if (recouple == 0.0) continue;
      km::Rank1Coefficients::Rows cg;
      if (!g_coupling.Get(2 * nLo, 2 * nUp, cg)) return;  // no memory: no line
      const double *upper = vUp + (upHalf == 0 ? topUp : 3 * topUp);
      for (int q = -1; q <= 1; q++) {
        if (q == 0 ? !w.aOn : !w.bcOn) continue;
        const int kFrom = -nLo > -nUp - q ? -nLo : -nUp - q;
        const int kTo = nLo < nUp - q ? nLo : nUp - q;
        const double t = recouple * MomentSum(lower, upper, cg.q[q + 1] + nLo, kFrom, kTo, q);
        if (q < 0) {
          tMinus += t;
        } else if (q == 0) {
          tZero += t;
        } else {
          tPlus += t;
        }
      }
    }
  }

  const double s = g_intensity.thermal.Difference(p[km::kParTemperatureK], eLo, eUp) * degeneracy *
                   km::MomentSquared(w, tZero, tMinus - tPlus, tMinus + tPlus);
  km::StoreStrength(strength, s, p[km::kParMinIntensity]);
}

}  // namespace

// The host offers every (ground, excited) pair, millions for a large "MaxJ",
// so after the Delta J rule and the K filters a bound on the strength rejects
// pairs of thermally empty lower levels before the moment sum. The bound only
// skips pairs whose strength would not be stored, and the sums read their
// coefficients from tables in the order of the direct evaluation, so every
// stored strength is the direct one to the bit.
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double eLo, int, double *vLo,
                          int *qnLo, double eUp, int, double *vUp, int *qnUp, float *strength) {
  if (*initialised == 0) {
    g_intensity.Start(eLo, p);
    *initialised = 1;
  }
  *strength = 0.0f;

  // Selection on the block (2J) first: most offered pairs stop here.
  const int twoJLo = qnLo[0];
  const int twoJUp = qnUp[0];
  if (std::abs(twoJUp - twoJLo) >= 3) return;
  if (!ValidTwoJ(twoJLo) || !ValidTwoJ(twoJUp)) return;
  ++*counter;
  // The K filters only ever remove a line, so they are applied before the
  // sums rather than after them.
  if (km::SwitchOn(p[km::kParLowerRestrict]) && qnLo[2] != TruncParam(p[km::kParLowerK])) return;
  if (km::SwitchOn(p[km::kParUpperRestrict]) && qnUp[2] != TruncParam(p[km::kParUpperK])) return;
  // A lower level above the upper one has the smaller population: no line.
  if (!(eLo < eUp)) return;

  AllowedPairStrength(p, eLo, vLo, twoJLo, eUp, vUp, twoJUp, strength);
}

// HamSize, Hamilt and Assign read nothing but their arguments, so the host
// may build several blocks at once.
KESTREL_EXPORT int ReentrantBlocks(void) { return 1; }

// Inten refuses a pair whose stored 2J differ by 3 or more before it counts
// it; 2J is the first stored quantum number, the block's.
KESTREL_EXPORT int PairWindow(int, int *index) {
  *index = 0;
  return 2;
}
