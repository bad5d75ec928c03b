// Line strengths of linear_hfs.
//
// Both levels are expanded in the four case (a) functions of their F,
// (J, Omega) = (F - 1/2, Lambda - 1/2), (F - 1/2, Lambda + 1/2),
// (F + 1/2, Lambda - 1/2), (F + 1/2, Lambda + 1/2), and the rank-1 transition
// moment is recoupled from J to F through 6j symbols. The host offers every
// ground x excited pair, so the selection rules on F and parity come first,
// before any vector is read, and nothing is allocated per pair.
//
// Every coefficient depends on the two state types, F'' and F' - F'' alone,
// so they are kept in a table (common/coupling_cache.h) rather than computed
// for every pair. Each entry holds the values of the direct calls, and the
// moment combines them in the order of the direct evaluation, so strengths
// are the direct ones to the bit.
#include <cmath>

#include "angmom.h"
#include "common/coupling_cache.h"
#include "common/thermal.h"
#include "kestrel_plugin.h"
#include "linear_hfs.h"

using namespace linear_hfs;

namespace {

// Reference energy and Boltzmann constant of one simulation: the lowest
// ground level, recorded on the first call.
kestrel::models::ThermalReference g_thermal;

// Amplitudes of one level on the four case (a) functions listed above. The
// Sigma case (b) functions are projected onto them with equal weight on both
// Omega = -+1/2; parity, tested before, picks the right combination.
void Amplitudes(int type, int f, const double *v, double a[4]) {
  constexpr double kInvSqrt2 = 0.70710678118654752440;
  if (type == 0) {
    if (f == 0) {
      a[0] = a[1] = 0.0;
      a[2] = a[3] = (v[0] + v[1]) * kInvSqrt2;
    } else {
      a[0] = a[1] = (v[0] + (v[1] + v[2]) * kInvSqrt2) * kInvSqrt2;
      a[2] = a[3] = (v[3] + (v[1] - v[2]) * kInvSqrt2) * kInvSqrt2;
    }
    return;
  }
  // A function the block does not hold (J < Omega) has no amplitude.
  const CaseABasis basis = Basis(type, f);
  for (int i = 0; i < 4; i++) a[i] = 0.0;
  for (int i = 0; i < basis.n; i++) a[basis.slot[i]] = v[i];
}

// Which of the J = F - 1/2 (bit 0) and J = F + 1/2 (bit 1) halves of the
// four amplitudes can be nonzero: a block without the functions of a half
// gives it none, and a term built on it adds nothing.
int NonzeroHalves(int type, int f) {
  if (type == 0) return f == 0 ? 2 : 3;
  const CaseABasis basis = Basis(type, f);
  int halves = 0;
  for (int i = 0; i < basis.n; i++) halves |= basis.slot[i] < 2 ? 1 : 2;
  return halves;
}

// The four terms of the moment: T1 couples the lower J = F'' - 1/2 half to
// the upper J' = F' - 1/2 half, T2 the two J + 1/2 halves, T3 lower - 1/2 to
// upper + 1/2, T4 lower + 1/2 to upper - 1/2.
constexpr int kLowerHalf[4] = {0, 1, 0, 1};
constexpr int kUpperHalf[4] = {0, 1, 1, 0};

// Coefficients of the terms for one (type'', type', F'', F' - F''): the
// recoupling factor s r sqrt(2J'' + 1) {J'' F'' 1/2; F' J' 1}, and the
// rank-1 Clebsch-Gordan coefficients <J'' Omega'' 1 q | J' Omega'> of the
// Omega pairs a (Lambda - 1/2) and b (Lambda + 1/2). A term whose F guard
// fails is absent.
struct PairCoupling {
  bool present[4] = {};
  double factor[4] = {};
  double ga[4] = {};
  double gb[4] = {};
};

void FillCoupling(int typeLo, int typeUp, int fLo, int fUp, PairCoupling &c) {
  const double fl = fLo;
  const double fu = fUp;
  const double qd = typeUp - typeLo;
  const double omegaLa = typeLo - 0.5;
  const double omegaLb = typeLo + 0.5;
  const double omegaUa = typeUp - 0.5;
  const double omegaUb = typeUp + 0.5;
  const double r = std::sqrt((2.0 * fl + 1.0) * (2.0 * fu + 1.0));
  const int sign[2] = {Phase(fLo + fUp + 1), Phase(fLo + fUp)};  // by lower half
  // J'' = F'' - 1/2 or J' = F' - 1/2 does not exist for F = 0, hence the
  // guards on T1, T3 and T4; F'' = F' = 0 is forbidden for a rank-1 moment.
  c.present[0] = fLo != 0 && fUp != 0;
  c.present[1] = !(fLo == 0 && fUp == 0);
  c.present[2] = fLo >= fUp && fLo != 0;
  c.present[3] = fUp >= fLo && fUp != 0;
  for (int t = 0; t < 4; t++) {
    if (!c.present[t]) continue;
    const double jl = fl - 0.5 + kLowerHalf[t];
    const double ju = fu - 0.5 + kUpperHalf[t];
    c.factor[t] =
        sign[kLowerHalf[t]] * r * std::sqrt(2.0 * jl + 1.0) * SixJ(jl, fl, 0.5, fu, ju, 1.0);
    c.ga[t] = ClebschGordan1(jl, 1.0, ju, omegaLa, qd, omegaUa);
    c.gb[t] = ClebschGordan1(jl, 1.0, ju, omegaLb, qd, omegaUb);
  }
}

// Entries for F'' up to this ("Max F" is 15 by default); beyond it the
// coefficients are computed for each pair, as they always were.
constexpr int kCachedMaxF = 255;

std::size_t CouplingKey(int typeLo, int typeUp, int fLo, int df) {
  return ((static_cast<std::size_t>(typeLo * kTypeCount + typeUp) * (kCachedMaxF + 1) +
           static_cast<std::size_t>(fLo)) *
          3) +
         static_cast<std::size_t>(df + 1);
}

kestrel::models::CouplingCache<PairCoupling> g_coupling(CouplingKey(kTypeCount - 1, kTypeCount - 1,
                                                                    kCachedMaxF, 1) +
                                                        1);

}  // namespace

KESTREL_EXPORT void Inten(int *counter, int *initialised, double *p, double e_lo, int type_lo,
                          double *vec_lo, int *qn_lo, double e_up, int type_up, double *vec_up,
                          int *qn_up, float *strength) {
  if (initialised && *initialised == 0) {
    g_thermal.Start(e_lo, p);
    *initialised = 1;
  }
  *strength = 0.0f;

  if (!KnownType(type_lo) || !KnownType(type_up)) return;
  const int f_lo = qn_lo[0];
  const int f_up = qn_up[0];
  const int df = f_up - f_lo;
  if (df < -1 || df > 1) return;
  if (ParitySign(qn_lo[1]) * ParitySign(qn_up[1]) != -1) return;
  if (counter) ++*counter;

  // Only absorption from the lower to the upper level is kept; and a change
  // of Lambda by more than one has no rank-1 matrix element.
  if (!(e_lo < e_up)) return;
  const int q = type_up - type_lo;
  if (q < -1 || q > 1) return;
  if (BlockSize(type_lo, f_lo) == 0 || BlockSize(type_up, f_up) == 0) return;

  PairCoupling scratch;
  const PairCoupling &c =
      f_lo <= kCachedMaxF
          ? g_coupling.Get(CouplingKey(type_lo, type_up, f_lo, df), scratch,
                           [&](PairCoupling &e) { FillCoupling(type_lo, type_up, f_lo, f_up, e); })
          : (FillCoupling(type_lo, type_up, f_lo, f_up, scratch), scratch);
  const int halves_lo = NonzeroHalves(type_lo, f_lo);
  const int halves_up = NonzeroHalves(type_up, f_up);

  double a[4];
  double b[4];
  Amplitudes(type_lo, f_lo, vec_lo, a);
  Amplitudes(type_up, f_up, vec_up, b);

  // The terms in the order of the direct evaluation. A term of a half that
  // one block lacks would add an exact 0, which leaves the squared moment as
  // it is; it is skipped.
  double moment = 0.0;
  for (int t = 0; t < 4; t++) {
    if (!c.present[t]) continue;
    const int lo = kLowerHalf[t];
    const int up = kUpperHalf[t];
    if ((halves_lo & (1 << lo)) == 0 || (halves_up & (1 << up)) == 0) continue;
    moment +=
        c.factor[t] * (c.ga[t] * a[2 * lo] * b[2 * up] + c.gb[t] * a[2 * lo + 1] * b[2 * up + 1]);
  }

  // The shared rules: the cold limit at or below 0 K, a strength beyond the
  // float range saturated, nothing that is not a positive number stored.
  const double population = g_thermal.Difference(p[0], e_lo, e_up);
  kestrel::models::StoreStrength(strength, 2.0 * population * moment * moment, p[3]);
}

// Inten refuses a pair whose F differ by 2 or more before it counts it; F is
// the first stored quantum number, the block's.
KESTREL_EXPORT int PairWindow(int type, int *index) {
  if (!KnownType(type)) return -1;
  *index = 0;
  return 1;
}
