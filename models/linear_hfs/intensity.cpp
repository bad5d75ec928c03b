// Line strengths of linear_hfs.
//
// Both levels are expanded in the four case (a) functions of their F,
// (J, Omega) = (F - 1/2, Lambda - 1/2), (F - 1/2, Lambda + 1/2),
// (F + 1/2, Lambda - 1/2), (F + 1/2, Lambda + 1/2), and the rank-1 transition
// moment is recoupled from J to F through 6j symbols. The host offers every
// ground x excited pair, so the selection rules on F and parity come first
// and nothing is allocated here.
#include <cmath>

#include "angmom.h"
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

  double a[4];
  double b[4];
  Amplitudes(type_lo, f_lo, vec_lo, a);
  Amplitudes(type_up, f_up, vec_up, b);

  const double fl = f_lo;
  const double fu = f_up;
  const double jla = fl - 0.5;
  const double jlb = fl + 0.5;
  const double jua = fu - 0.5;
  const double jub = fu + 0.5;
  const double omega_la = type_lo - 0.5;
  const double omega_lb = type_lo + 0.5;
  const double omega_ua = type_up - 0.5;
  const double omega_ub = type_up + 0.5;
  const double qd = q;
  const double r = std::sqrt((2.0 * fl + 1.0) * (2.0 * fu + 1.0));
  const int s1 = Phase(f_lo + f_up + 1);
  const int s2 = Phase(f_lo + f_up);

  // Rank-1 coupling of the lower J to the upper J, for the Omega pair a
  // (Lambda - 1/2) or b (Lambda + 1/2).
  auto ga = [&](double jl, double ju) {
    return ClebschGordan1(jl, 1.0, ju, omega_la, qd, omega_ua);
  };
  auto gb = [&](double jl, double ju) {
    return ClebschGordan1(jl, 1.0, ju, omega_lb, qd, omega_ub);
  };

  // J'' = F'' - 1/2 or J' = F' - 1/2 does not exist for F = 0, hence the
  // guards on T1, T3 and T4; F'' = F' = 0 is forbidden for a rank-1 moment.
  double moment = 0.0;
  if (f_lo != 0 && f_up != 0) {
    moment += s1 * r * std::sqrt(2.0 * jla + 1.0) * SixJ(jla, fl, 0.5, fu, jua, 1.0) *
              (ga(jla, jua) * a[0] * b[0] + gb(jla, jua) * a[1] * b[1]);
  }
  if (!(f_lo == 0 && f_up == 0)) {
    moment += s2 * r * std::sqrt(2.0 * jlb + 1.0) * SixJ(jlb, fl, 0.5, fu, jub, 1.0) *
              (ga(jlb, jub) * a[2] * b[2] + gb(jlb, jub) * a[3] * b[3]);
  }
  if (f_lo >= f_up && f_lo != 0) {
    moment += s1 * r * std::sqrt(2.0 * jla + 1.0) * SixJ(jla, fl, 0.5, fu, jub, 1.0) *
              (ga(jla, jub) * a[0] * b[2] + gb(jla, jub) * a[1] * b[3]);
  }
  if (f_up >= f_lo && f_up != 0) {
    moment += s2 * r * std::sqrt(2.0 * jlb + 1.0) * SixJ(jlb, fl, 0.5, fu, jua, 1.0) *
              (ga(jlb, jua) * a[2] * b[0] + gb(jlb, jua) * a[3] * b[1]);
  }

  // The shared rules: the cold limit at or below 0 K, a strength beyond the
  // float range saturated, nothing that is not a positive number stored.
  const double population = g_thermal.Difference(p[0], e_lo, e_up);
  kestrel::models::StoreStrength(strength, 2.0 * population * moment * moment, p[3]);
}
