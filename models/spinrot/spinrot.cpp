// Doublet asymmetric-top rotor with quartic/sextic-type distortion and a
// spin-rotation tensor, set up in the basis |J P Sigma> of the signed
// projections of J (P) and of the electron spin (Sigma = +-1/2) on the
// molecule axis. Each J is one block; lines are a-, b- and c-type
// electric-dipole transitions weighted by the thermal population difference.
//
// Every export has C linkage, and none of them may let an exception escape:
// only the coupling tables allocate, and they catch their own failure.
#include <kestrel_plugin.h>

#include <cmath>

#include "common/derivative.h"
#include "common/dipole.h"
#include "common/labels.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"

namespace {

namespace km = kestrel::models;
using km::TruncParam;

constexpr int kConstantCount = 15;
constexpr int kParamCount = 16;
// One block number (2J) and three labels per basis function: 2P ("Ka"),
// 2K ("Kc") and 2 Sigma ("Sa"), all stored doubled.
constexpr int kBlockQN = 1;
constexpr int kLabelQN = 3;
constexpr int kLabelKc = 2;  // position of "Kc" in a level's combined array

const char *const kConstantNames[kConstantCount] = {
    "(B+C)/2", "A-(B+C)/2", "(B-C)/2", "Dz",  "Dx",  "D3",  "Dk",          "Djk",
    "Dj",      "SDk",       "SDj",     "Eaa", "Ebb", "Ecc", "1/4(Eab+Eba)"};
// Defaults in cm-1 (the default working unit).
constexpr double kDefaultConstants[kConstantCount] = {1.0513, 0.11762, 0.11512};

constexpr double kDefaultParams[kParamCount] = {
    3.0,               // temperature, K
    0.004,             // Doppler width, working unit
    0.004,             // natural width, working unit
    0.1,               // minimum intensity
    10.0,              // space to skip
    0.0005,            // plot resolution, working unit
    0.0,               // units: cm-1
    11.0,              // MaxJ
    5.0,               // MaxDltK (kept for the parameter list; this model ignores it)
    1.0,    0.0, 0.0,  // a-, b-, c-type weights
    0.0,    0.0,       // K required of the lower / upper level
    0.0,    0.0};      // lower / upper K filter switches

// What Inten keeps: the set-up of the current simulation, and the coupling
// coefficients, which depend on J'' and J' alone.
km::AsymRotorIntensity g_intensity;
// One table per thread: Inten may run on several threads (StatelessInten).
thread_local km::Rank1Coefficients g_coupling;

// K filter on a level's stored "Kc" (2K): passes when the filter is off or
// 2K equals twice the truncated required K (in 64 bits, so that a saturated
// parameter cannot overflow).
bool KFilterPasses(int storedTwoK, double requiredK, double restrictSwitch) {
  if (!km::SwitchOn(restrictSwitch)) return true;
  return storedTwoK == 2LL * TruncParam(requiredK);
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity, names and defaults.

KESTREL_EXPORT const char *Name(void) { return "Asym.Rotor(&spin-rot.)"; }

KESTREL_EXPORT int StaNum(void) { return 1; }

// The model has one state type and names it the same whatever is asked.
KESTREL_EXPORT const char *StName(int) { return "Gyrex"; }

KESTREL_EXPORT int ConNum(int) { return kConstantCount; }

KESTREL_EXPORT const char *ConName(int, int i) {
  if (i < 0 || i >= kConstantCount) return "Constant";
  return kConstantNames[i];
}

KESTREL_EXPORT void InitCo(int, double *c) {
  for (int i = 0; i < kConstantCount; i++) c[i] = 0.0;
  for (int i = 0; i < kConstantCount; i++) c[i] = kDefaultConstants[i];
}

KESTREL_EXPORT int ParNum(void) { return kParamCount; }

KESTREL_EXPORT const char *ParName(int i) { return km::AsymRotorParName(i, kParamCount); }

KESTREL_EXPORT void InitPa(double *p) {
  for (int i = 0; i < kParamCount; i++) p[i] = kDefaultParams[i];
}

KESTREL_EXPORT int QNnumG(int) { return kBlockQN; }

KESTREL_EXPORT int QNnumB(int) { return kLabelQN; }

KESTREL_EXPORT const char *QNName(int, int i) {
  switch (i) {
    case 0:
      return "J";
    case 1:
      return "Ka";
    case 2:
      return "Kc";
    case 3:
      return "Sa";
    default:
      return "QN";
  }
}

KESTREL_EXPORT int QNBase(int, int i) { return (i >= 0 && i <= 3) ? 2 : 1; }

// ---------------------------------------------------------------------------
// Blocks: 2J = 1, 3, 5, ... while 2J < 2 * trunc("MaxJ").

KESTREL_EXPORT void StartQN(int, int *blk) { blk[0] = 1; }

KESTREL_EXPORT int ContQN(int, int *blk, double *p) {
  return 2LL * TruncParam(p[km::kParMaxJ]) > blk[0] ? 1 : 0;
}

KESTREL_EXPORT void NextQN(int, int *blk, double *) { blk[0] += 2; }

KESTREL_EXPORT int HamSize(int, int *blk) {
  const int two_j = blk[0];
  return two_j < 0 ? 0 : 2 * two_j + 2;
}

// Levels keep the labels of the basis function the host names (the dominant
// one), except +/- combinations. Reflecting both projections, (P, Sigma) ->
// (-P, -Sigma), turns K = P - Sigma into -K and leaves every term of the
// Hamiltonian as it is unless a term odd in K ("Dz", "D3") or the
// spin-rotation cross term "1/4(Eab+Eba)" breaks the symmetry; so in the
// plain asymmetric rotor every level is an even or odd combination of a function
// and its mirror image, with components of equal size. The even one
// (components of the same sign) takes the labels of the member with P > 0,
// the odd one those of the member with P < 0 (P is never 0, and when K is
// not 0 it has the sign of P). The two members of a pair thus get different
// labels, and neither label moves when a constant changes a little. A level
// whose mirror component is at most half the named one keeps its labels.
KESTREL_EXPORT void Assign(int, double *v, int *qn, int) {
  const int two_j = qn[0];
  if (two_j < 0) return;
  const int n = two_j + 1;
  // The named function: index i < n is (P = i - J, +1/2), i + n is (P, -1/2).
  // Labels that name none of them (the host always names one) fall back to
  // the largest component.
  const int two_p = qn[1];
  const int two_sigma = qn[3];
  const long long twice_i = static_cast<long long>(two_p) + two_j;
  int named;
  if ((two_sigma == 1 || two_sigma == -1) && twice_i >= 0 && twice_i <= 2LL * two_j &&
      twice_i % 2 == 0 && qn[2] == two_p - two_sigma) {
    named = static_cast<int>(twice_i / 2) + (two_sigma == 1 ? 0 : n);
  } else {
    named = km::DominantComponent(v, 2 * n);
  }
  // The mirror of (P, +1/2) at index i is (-P, -1/2) at (2J - i) + n.
  const int i = named < n ? named : named - n;
  const int mirror = named < n ? two_j - i + n : two_j - i;
  int chosen = named;
  if (km::IsMirrorCombination(v[named], v[mirror])) {
    const bool named_positive = 2 * i > two_j;
    const bool even = v[named] * v[mirror] > 0.0;
    if (even != named_positive) chosen = mirror;
  }
  const int chosen_two_p = 2 * (chosen < n ? chosen : chosen - n) - two_j;
  const int chosen_two_sigma = chosen < n ? 1 : -1;
  qn[1] = chosen_two_p;
  qn[2] = chosen_two_p - chosen_two_sigma;
  qn[3] = chosen_two_sigma;
}

// ---------------------------------------------------------------------------
// Hamiltonian of block J. Basis index i = 0..2J is |P = i - J, Sigma = +1/2>
// (K = P - 1/2); index i + n, n = 2J + 1, is the same P with Sigma = -1/2
// (K = P + 1/2). Every element is linear in the constants, which DHamilt and
// the fit rely on.
KESTREL_EXPORT int Hamilt(int, double *c, int *blk, double **h, int **labels) {
  const int two_j = blk[0];
  const int n = two_j + 1;
  if (n <= 0) return 0;
  const int size = 2 * n;
  for (int r = 0; r < size; r++) {
    for (int col = 0; col < size; col++) h[r][col] = 0.0;
  }
  const double j = 0.5 * two_j;
  const double g = j * (j + 1.0) + 0.75;  // J(J+1) + S(S+1)
  // Ladder factor sqrt(<J x+1 | J+ | J x>^2); 0 at both ends of the ladder.
  // J and x are half-integers, so the product is an exact integer >= 0.
  auto f = [j](double x) { return std::sqrt((j - x) * (j + x + 1.0)); };
  auto set = [h](int r, int col, double v) {
    h[r][col] = v;
    h[col][r] = v;
  };

  for (int i = 0; i < n; i++) {
    const double p = i - j;
    const double fp = f(p);

    {  // Sigma = +1/2
      const double k = p - 0.5;
      const double x = g - p;
      const double fm = f(p - 1.0);
      h[i][i] = c[0] * x + c[1] * k * k + c[3] * k + c[5] * k * k * k - c[6] * k * k * k * k -
                c[7] * k * k * x - c[8] * (x * x + fm * fm) + c[11] * k / 2.0 -
                (c[12] + c[13]) / 4.0;
    }
    {  // Sigma = -1/2
      const double k = p + 0.5;
      const double y = g + p;
      h[i + n][i + n] = c[0] * y + c[1] * k * k + c[3] * k + c[5] * k * k * k -
                        c[6] * k * k * k * k - c[7] * k * k * y - c[8] * (y * y + fp * fp) -
                        c[11] * k / 2.0 - (c[12] + c[13]) / 4.0;
    }
    set(i, i + n, c[14] * p - c[4] / 2.0);

    if (i < two_j) {
      const double fp1 = f(p + 1.0);
      set(i, i + 1, fp * (c[4] + c[14]) / 2.0);
      set(i + n, i + n + 1, fp * (c[4] - c[14]) / 2.0);
      set(i + n, i + 1,
          fp * (-c[0] + (c[12] + c[13]) / 4.0 + c[7] * (p + 0.5) * (p + 0.5) +
                c[8] * (2.0 * g - 1.0)));
      set(i + n + 1, i,
          fp * (2.0 * c[10] * g - c[2] + (c[12] - c[13]) / 4.0 +
                c[9] * ((p + 1.5) * (p + 1.5) + (p - 0.5) * (p - 0.5)) + c[10]) +
              (c[10] / 2.0) * fp * fp1 * (fp1 + fp));
    }
    if (i < two_j - 1) {
      const double ff = fp * f(p + 1.0);
      set(i, i + 2,
          ff * (c[2] / 2.0 - c[10] * g -
                (c[9] / 2.0) * ((p - 0.5) * (p - 0.5) + (p + 1.5) * (p + 1.5)) - c[10] +
                c[10] * (p + 1.0)));
      set(i + n, i + n + 2,
          ff * (c[2] / 2.0 - c[10] * g -
                (c[9] / 2.0) * ((p + 0.5) * (p + 0.5) + (p + 2.5) * (p + 2.5)) - c[10] -
                c[10] * (p + 1.0)));
    }
    if (i < two_j - 2) {
      set(i + 3, i + n, (c[10] / 2.0) * fp * f(p + 1.0) * f(p + 2.0));
    }

    if (labels != nullptr) {
      const int two_p = 2 * i - two_j;
      labels[i][0] = two_p;
      labels[i][1] = two_p - 1;
      labels[i][2] = 1;
      labels[i + n][0] = two_p;
      labels[i + n][1] = two_p + 1;
      labels[i + n][2] = -1;
    }
  }
  return 0;
}

KESTREL_EXPORT void DHamilt(int type, double *, int *blk, double **h, int k) {
  km::DerivativeByUnitVector<kConstantCount>(Hamilt, type, blk, h, k, kConstantCount);
}

// ---------------------------------------------------------------------------
// Line strength of lower level (J'', v'') to upper level (J', v').

namespace {

// Strength of a pair that passed the selection rules and the K filters.
// Kept out of Inten so that the many pairs that fail them cost no more than
// their tests.
[[gnu::noinline]] void AllowedPairStrength(const double *p, double e_lo, const double *vec_lo,
                                           int two_j_lo, double e_up, const double *vec_up,
                                           int two_j_up, float *strength) {
  const double degeneracy = two_j_lo + 1;  // 2J'' + 1
  if (g_intensity.Hopeless(p, e_lo, degeneracy)) return;
  km::Rank1Coefficients::Rows cg;
  if (!g_coupling.Get(two_j_lo, two_j_up, cg)) return;

  // Component i'' (P'' = i'' - J'') of either spin half meets component
  // i'' + q + J' - J'' of the same half of the upper level, with the same
  // coefficient.
  const km::DipoleWeights &w = g_intensity.weights;
  const km::ProjectionSums sums = km::ProjectionSumsOf<2>(w, cg, vec_lo, two_j_lo + 1, vec_up,
                                                          two_j_up + 1, (two_j_up - two_j_lo) / 2);
  const double s = g_intensity.thermal.Difference(p[km::kParTemperatureK], e_lo, e_up) *
                   degeneracy * km::MomentSquared(w, sums.sa, sums.sm, sums.sp);
  km::StoreStrength(strength, s, p[km::kParMinIntensity]);
}

}  // namespace

// The host offers every (ground, excited) pair, millions for a large "MaxJ",
// so the order of the tests matters: the Delta J rule on the block numbers
// first, then the K filters, then a bound on the strength that avoids the
// moment sum for thermally empty lower levels. The bound only ever skips
// pairs whose full strength would not be stored, and the sums add the same
// products in the same order as the direct evaluation, with coefficients
// read from tables, so they are the direct sums to the bit.
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int,
                          double *vec_lo, int *qn_lo, double e_up, int, double *vec_up, int *qn_up,
                          float *strength) {
  if (*initialised == 0) {
    g_intensity.Start(e_lo, p);
    *initialised = 1;
  }
  *strength = 0.0f;
  const int two_j_lo = qn_lo[0];
  const int two_j_up = qn_up[0];
  const int two_dj = two_j_up - two_j_lo;
  if (two_dj >= 3 || two_dj <= -3) return;
  ++*counter;
  // Both levels come from blocks of this model, so 2J' - 2J'' is even: -2, 0
  // or +2. Anything else is not a pair of this model's levels.
  if (two_dj % 2 != 0 || two_j_lo < 0 || two_j_up < 0) return;

  if (!KFilterPasses(qn_lo[kLabelKc], p[km::kParLowerK], p[km::kParLowerRestrict]) ||
      !KFilterPasses(qn_up[kLabelKc], p[km::kParUpperK], p[km::kParUpperRestrict])) {
    return;
  }
  // A lower level above the upper one has the smaller population: no line.
  if (!(e_lo < e_up)) return;
  AllowedPairStrength(p, e_lo, vec_lo, two_j_lo, e_up, vec_up, two_j_up, strength);
}

// HamSize, Hamilt and Assign read nothing but their arguments, so the host
// may build several blocks at once.
KESTREL_EXPORT int ReentrantBlocks(void) { return 1; }

// After the call that sets up g_intensity, Inten only reads it; the coupling
// tables and the population cache are per thread.
KESTREL_EXPORT int StatelessInten(void) { return 1; }

// Inten refuses a pair whose stored 2J differ by 3 or more before it counts
// it; 2J is the first stored quantum number, the block's.
KESTREL_EXPORT int PairWindow(int, int *index) {
  *index = 0;
  return 2;
}
