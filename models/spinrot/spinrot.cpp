// Doublet asymmetric-top rotor with quartic/sextic-type distortion and a
// spin-rotation tensor, set up in the basis |J P Sigma> of the signed
// projections of J (P) and of the electron spin (Sigma = +-1/2) on the
// molecule axis. Each J is one block; lines are a-, b- and c-type
// electric-dipole transitions weighted by the thermal population difference.
//
// Every export has C linkage, and none of them may let an exception escape:
// nothing here allocates except DHamilt's scratch label rows, which are
// guarded.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "angmom.h"
#include "kestrel_plugin.h"

namespace {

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

// Model parameters start at 7; 0..6 are the host's generic ones.
constexpr int kFirstModelParam = 7;
const char *const kModelParamNames[kParamCount - kFirstModelParam] = {
    "MaxJ",   "MaxDltK", "Weight of a-type", "Weight of b-type", "Weight of c-type",
    "LoSt K", "UpSt K",  "LoSt restrict",    "UpSt restrict"};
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

enum Param {
  kTemperature = 0,
  kMinIntensity = 3,
  kUnits = 6,
  kMaxJ = 7,
  kWeightA = 9,
  kWeightB = 10,
  kWeightC = 11,
  kLowerK = 12,
  kUpperK = 13,
  kLowerRestrict = 14,
  kUpperRestrict = 15,
};

// ---------------------------------------------------------------------------
// Values Inten keeps within one simulation. The host clears the initialised
// flag before each transition loop, which makes the next call rebuild them.
struct IntensitySetup {
  double e0 = 0.0;           // reference energy: the lowest ground level
  double kb = 0.0;           // Boltzmann constant in the working unit per kelvin
  double amp_a = 0.0;        // a-type amplitude, sqrt(wa / s)
  double amp_b = 0.0;        // b-type amplitude, sqrt(wb / s)
  double factor_c = 0.0;     // c-type factor, wc / s (deliberately not a root)
  bool a_on = false;         // q = 0 branch
  bool bc_on = false;        // q = +-1 branches
  double moment_bound = 0.;  // upper bound of M^2 + (C/2) Sp^2, see Inten
  // Lower-level Boltzmann factor of the previous call: the host's inner loop
  // keeps one ground level for thousands of calls.
  double cached_e_lo = std::numeric_limits<double>::quiet_NaN();
  double cached_kt = std::numeric_limits<double>::quiet_NaN();
  double cached_lo_pop = 0.0;
};
IntensitySetup g_setup;

// Clebsch-Gordan coefficients <J'' P'' 1 q | J' P''+q> of the current lower J,
// one table per Delta J = J' - J'' in {-1, 0, +1}. The values are exactly
// what ClebschGordan1 returns (they are its results, stored), so caching
// changes no strength by a single bit; it saves the square roots and
// divisions of three coefficients per component in the inner sum. Tables
// cover J'' up to 200; a larger J falls back to calling ClebschGordan1 in the
// sum, so no limit on "MaxJ" follows from the cache.
constexpr int kCgMaxTwoJ = 400;
struct CgTable {
  int two_j_lo = -1;                  // lower 2J the table holds, -1 = empty
  double cg[3][kCgMaxTwoJ + 1] = {};  // [q + 1][i''], i'' = P'' + J''
};
CgTable g_cg[3];  // [Delta J + 1]

double CgValue(int two_j_lo, int two_j_up, int i_lo, int q) {
  const double j_lo = 0.5 * two_j_lo;
  const double j_up = 0.5 * two_j_up;
  const double p_lo = i_lo - j_lo;
  return ClebschGordan1(j_lo, 1.0, j_up, p_lo, static_cast<double>(q), p_lo + q);
}

// Table for (2J'', 2J'), filled on first use; nullptr when J'' is beyond the
// cache.
const CgTable *CgTableFor(int two_j_lo, int two_j_up) {
  if (two_j_lo < 0 || two_j_lo > kCgMaxTwoJ) return nullptr;
  const int dj = (two_j_up - two_j_lo) / 2;
  CgTable &t = g_cg[dj + 1];
  if (t.two_j_lo != two_j_lo) {
    for (int q = -1; q <= 1; q++) {
      for (int i = 0; i <= two_j_lo; i++) {
        const int i_up = i + q + dj;
        t.cg[q + 1][i] = (i_up >= 0 && i_up <= two_j_up) ? CgValue(two_j_lo, two_j_up, i, q) : 0.0;
      }
    }
    t.two_j_lo = two_j_lo;
  }
  return &t;
}

void SetUpIntensities(const double *p, double e_lo) {
  IntensitySetup &s = g_setup;
  s.e0 = e_lo;
  // k_B / h in GHz per kelvin, MHz per kelvin, or k_B / hc in cm-1 per kelvin.
  // The unit is an integer-valued parameter: truncated toward zero like the
  // others, so 2.5 still means GHz.
  const double unit = std::trunc(p[kUnits]);
  if (unit == 2.0) {
    s.kb = 20.836482459868257;
  } else if (unit == 1.0) {
    s.kb = 20836.482459868253;
  } else {
    s.kb = 0.695030241883812;
  }
  const double wa = std::fabs(p[kWeightA]);
  const double wb = std::fabs(p[kWeightB]);
  const double wc = std::fabs(p[kWeightC]);
  double sum = wa + wb + wc;
  if (sum == 0.0) sum = 1.0;
  s.amp_a = std::sqrt(wa / sum);
  s.amp_b = std::sqrt(wb / sum);
  s.factor_c = wc / sum;
  s.a_on = s.amp_a != 0.0;
  s.bc_on = s.amp_b != 0.0 || s.factor_c != 0.0;
  // For unit eigenvectors Cauchy-Schwarz bounds each of the three partial
  // sums (q = 0, -1, +1) by 1, since every |Clebsch-Gordan| <= 1; so |Sa| <= 1,
  // |Sm| <= 2, |Sp| <= 2 and M^2 + (C/2) Sp^2 <= (A + 2 * 0.707 B)^2 + 2 C.
  const double m_max = s.amp_a + 2.0 * 0.707 * s.amp_b;
  s.moment_bound = m_max * m_max + 2.0 * s.factor_c;
  s.cached_e_lo = std::numeric_limits<double>::quiet_NaN();
  s.cached_kt = std::numeric_limits<double>::quiet_NaN();
}

// K filter on a level's stored "Kc" (2K): passes when the filter is off
// (switch truncated to 0) or 2K equals twice the truncated required K.
// Compared as doubles so that an absurd parameter cannot overflow an int.
bool KFilterPasses(int stored_two_k, double required_k, double restrict_switch) {
  if (std::trunc(restrict_switch) == 0.0) return true;
  return static_cast<double>(stored_two_k) == 2.0 * std::trunc(required_k);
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

KESTREL_EXPORT const char *ParName(int i) {
  if (i < kFirstModelParam || i >= kParamCount) return "Parameter";
  return kModelParamNames[i - kFirstModelParam];
}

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
  // In doubles: a huge "MaxJ" must not overflow an int conversion.
  return 2.0 * std::trunc(p[kMaxJ]) > static_cast<double>(blk[0]) ? 1 : 0;
}

KESTREL_EXPORT void NextQN(int, int *blk, double *) { blk[0] += 2; }

KESTREL_EXPORT int HamSize(int, int *blk) {
  const int two_j = blk[0];
  return two_j < 0 ? 0 : 2 * two_j + 2;
}

// Levels keep the labels of their dominant basis function.
KESTREL_EXPORT void Assign(int, double *, int *, int) {}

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

// dH/dc_k: H is linear in the constants, so the derivative is H built from
// the unit vector e_k. Only blk[0] is read, so a level's quantum-number array
// serves as the block. An index outside the constant list gives the zero
// matrix (no constant, no dependence).
KESTREL_EXPORT void DHamilt(int type, double *, int *blk, double **h, int k) {
  double unit[kConstantCount] = {};
  if (k >= 0 && k < kConstantCount) unit[k] = 1.0;
  int block[kBlockQN] = {blk[0]};
  const int n = HamSize(type, block);
  try {
    std::vector<int> storage(static_cast<size_t>(n) * kLabelQN);
    std::vector<int *> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) rows[i] = storage.data() + static_cast<size_t>(i) * kLabelQN;
    Hamilt(type, unit, block, h, rows.data());
  } catch (const std::bad_alloc &) {
    // The labels are scratch; the matrix does not need them.
    Hamilt(type, unit, block, h, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Line strength of lower level (J'', v'') to upper level (J', v').
//
// The host offers every (ground, excited) pair, millions for a large "MaxJ",
// so the order of the tests matters: the Delta J rule on the block numbers
// first, then the K filters, then a bound on the strength that avoids the
// moment sum for thermally empty lower levels. The bound only ever skips
// pairs whose full strength would fail the threshold, so every stored
// strength is bit-for-bit the full computation.
KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int,
                          double *vec_lo, int *qn_lo, double e_up, int, double *vec_up, int *qn_up,
                          float *strength) {
  if (*initialised == 0) {
    SetUpIntensities(p, e_lo);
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

  if (!KFilterPasses(qn_lo[kLabelKc], p[kLowerK], p[kLowerRestrict]) ||
      !KFilterPasses(qn_up[kLabelKc], p[kUpperK], p[kUpperRestrict])) {
    return;
  }

  IntensitySetup &s = g_setup;
  const double min_intensity = p[kMinIntensity];
  const double kt = s.kb * p[kTemperature];
  if (!(e_lo == s.cached_e_lo && kt == s.cached_kt)) {
    s.cached_lo_pop = std::exp(-(e_lo - s.e0) / kt);
    s.cached_e_lo = e_lo;
    s.cached_kt = kt;
  }
  const double lo_pop = s.cached_lo_pop;
  const double degeneracy = two_j_lo + 1;  // 2J'' + 1
  // Only a positive strength is ever stored, and it needs lo_pop > up_pop >= 0.
  if (!(lo_pop > 0.0)) return;
  // The population difference is at most lo_pop. The relative margin covers
  // eigenvectors normalised only to rounding (a few ulps) with room to spare.
  constexpr double kBoundMargin = 1.0 + 1e-6;
  if (lo_pop * degeneracy * s.moment_bound * kBoundMargin < min_intensity) return;

  const double up_pop = std::exp(-(e_up - s.e0) / kt);
  const double pop_diff = lo_pop - up_pop;
  // Upper level the more populated (or both empty): the strength is not
  // positive and would never be kept.
  if (!(pop_diff > 0.0)) return;

  const int n_lo = two_j_lo + 1;
  const int n_up = two_j_up + 1;
  const int dj = two_dj / 2;
  const CgTable *table = CgTableFor(two_j_lo, two_j_up);
  auto cg = [&](int q, int i) {
    return table ? table->cg[q + 1][i] : CgValue(two_j_lo, two_j_up, i, q);
  };
  double sa = 0.0, sm = 0.0, sp = 0.0;
  for (int i = 0; i < n_lo; i++) {
    const double plus_lo = vec_lo[i];
    const double minus_lo = vec_lo[i + n_lo];
    if (s.a_on) {
      const int i_up = i + dj;
      if (i_up >= 0 && i_up < n_up) {
        const double g = cg(0, i);
        sa += g * plus_lo * vec_up[i_up] + g * minus_lo * vec_up[i_up + n_up];
      }
    }
    if (s.bc_on) {
      int i_up = i + dj - 1;  // q = -1
      if (i_up >= 0 && i_up < n_up) {
        const double g = cg(-1, i);
        const double t = g * plus_lo * vec_up[i_up] + g * minus_lo * vec_up[i_up + n_up];
        sm += t;
        sp += t;
      }
      i_up = i + dj + 1;  // q = +1
      if (i_up >= 0 && i_up < n_up) {
        const double g = cg(1, i);
        const double t = g * plus_lo * vec_up[i_up] + g * minus_lo * vec_up[i_up + n_up];
        sm -= t;
        sp += t;
      }
    }
  }
  // The b-type factor is the model's fixed 0.707, not 1/sqrt(2): strengths
  // must stay comparable with those users already work with.
  const double m = s.amp_a * sa + 0.707 * s.amp_b * sm;
  const double strength_full = pop_diff * degeneracy * (m * m + (s.factor_c / 2.0) * (sp * sp));

  // A non-finite strength (temperature 0 or negative) or one that is not
  // positive (a negative minimum intensity would admit it) is never a line.
  if (!std::isfinite(strength_full) || !(strength_full > 0.0)) return;
  if (!(strength_full >= min_intensity)) return;
  // Clamped: a double beyond the float range has no float value to convert to.
  *strength = static_cast<float>(
      std::min(strength_full, static_cast<double>(std::numeric_limits<float>::max())));
}
