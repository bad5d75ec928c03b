// The a-, b- and c-type line strengths of the asymmetric rotors (spinrot,
// spinrot_caseb, introt, multistate): dipole weights, the squared transition
// moment from the three projection sums, and the per-simulation set-up with
// a bound that lets Inten drop a hopeless pair before its moment sums.
#pragma once

#include <cmath>

#include "params.h"
#include "rank1.h"
#include "thermal.h"

namespace kestrel::models {

// Dipole-component weights normalised by their sum: amplitudes for a- and
// b-type, and the c-type factor, which enters squared already (no root).
struct DipoleWeights {
  double a = 0.0;
  double b = 0.0;
  double cFactor = 0.0;
  bool aOn = false;   // the q = 0 sum contributes
  bool bcOn = false;  // the q = -1 and q = +1 sums contribute
};

inline DipoleWeights WeightsFromParams(const double *p) noexcept {
  const double wa = std::fabs(p[kParWeightA]);
  const double wb = std::fabs(p[kParWeightB]);
  const double wc = std::fabs(p[kParWeightC]);
  double sum = wa + wb + wc;
  // All weights 0: normalise by 1, which switches every branch off.
  if (sum == 0.0) sum = 1.0;
  DipoleWeights w;
  w.a = std::sqrt(wa / sum);
  w.b = std::sqrt(wb / sum);
  w.cFactor = wc / sum;
  w.aOn = w.a != 0.0;
  w.bcOn = w.b != 0.0 || w.cFactor != 0.0;
  return w;
}

// Squared transition moment from the q = 0 sum Sa, the difference Sm of the
// q = -1 and q = +1 sums and their total Sp. The b-type factor stays 0.707
// rather than 1/sqrt(2) so that strengths agree to the digit between the
// asymmetric-rotor models and with strengths users have already recorded.
inline double MomentSquared(const DipoleWeights &w, double sa, double sm, double sp) noexcept {
  const double m = w.a * sa + 0.707 * w.b * sm;
  return m * m + 0.5 * w.cFactor * sp * sp;
}

// Upper bound of MomentSquared over sums with |Sa| <= 1, |Sm| <= 2 and
// |Sp| <= 2, which is what the q = 0, -1 and +1 sums give when each is at
// most 1 in size: (A + 2 * 0.707 B)^2 + 2 C. For unit eigenvectors each sum
// is at most 1 (Cauchy-Schwarz, every coefficient at most 1 in size); a model
// whose sums are bounded by some b instead scales the bound by b^2.
inline double MomentSquaredBound(const DipoleWeights &w) noexcept {
  const double m = w.a + 2.0 * 0.707 * w.b;
  return m * m + 2.0 * w.cFactor;
}

// The three projection sums of a pair of levels in a basis of signed
// projections: Sa = T(0), Sm = T(-1) - T(+1), Sp = T(-1) + T(+1), where T(q)
// sums <j'' m'' 1 q | j' m''+q> v''(m'') v'(m''+q) over every m'' whose
// partner exists.
struct ProjectionSums {
  double sa = 0.0;
  double sm = 0.0;
  double sp = 0.0;
};

namespace detail {

// Adds the terms of lower component i. kHalves is 1 for a basis with one
// function per projection and 2 for one with two functions per projection
// sharing the coefficient (the spin halves of spinrot, n components apart).
// The terms go in the order q = -1, 0, +1 and each is g v'' v' (or the sum
// of the two halves' products), the order and grouping of the direct
// evaluation, so the sums are the direct ones to the bit. A lower component
// of exactly 0 is not skipped: its zero terms leave every sum as it was
// (at most the sign of a zero sum differs, which squaring removes), and a
// loop without the test runs faster than the few exact zeros would save.
template <int kHalves, bool kA, bool kBC, bool kChecked>
inline void AddProjectionTerms(ProjectionSums &s, const Rank1Coefficients::Rows &cg,
                               const double *vLo, int nLo, const double *vUp, int nUp, int shift,
                               int i) noexcept {
  const int iUp = i + shift;
  auto term = [&](int q) {
    const double g = cg.q[q + 1][i];
    if constexpr (kHalves == 1) {
      return g * vLo[i] * vUp[iUp + q];
    } else {
      return g * vLo[i] * vUp[iUp + q] + g * vLo[i + nLo] * vUp[iUp + q + nUp];
    }
  };
  auto exists = [&](int q) { return !kChecked || (iUp + q >= 0 && iUp + q < nUp); };
  if (kBC && exists(-1)) {
    const double t = term(-1);
    s.sm += t;
    s.sp += t;
  }
  if (kA && exists(0)) s.sa += term(0);
  if (kBC && exists(1)) {
    const double t = term(1);
    s.sm -= t;
    s.sp += t;
  }
}

template <int kHalves, bool kA, bool kBC>
inline ProjectionSums ProjectionSumsOf(const Rank1Coefficients::Rows &cg, const double *vLo,
                                       int nLo, const double *vUp, int nUp, int shift) noexcept {
  ProjectionSums s;
  // Inside [first, last) every partner i + shift + q exists, so the loop
  // runs without tests; the few components at either end are tested.
  int first = 1 - shift > 0 ? 1 - shift : 0;
  int last = nUp - 1 - shift < nLo ? nUp - 1 - shift : nLo;
  if (last < first) first = last = nLo;
  for (int i = 0; i < first; i++) {
    AddProjectionTerms<kHalves, kA, kBC, true>(s, cg, vLo, nLo, vUp, nUp, shift, i);
  }
  for (int i = first; i < last; i++) {
    AddProjectionTerms<kHalves, kA, kBC, false>(s, cg, vLo, nLo, vUp, nUp, shift, i);
  }
  for (int i = last; i < nLo; i++) {
    AddProjectionTerms<kHalves, kA, kBC, true>(s, cg, vLo, nLo, vUp, nUp, shift, i);
  }
  return s;
}

}  // namespace detail

// The projection sums of lower level vLo (nLo projections m'' = -j'' ..
// j'', index m'' + j'') and upper level vUp (nUp projections), whose index
// of m' is that of m'' plus shift = j' - j''. Only the sums that the weights
// switch on are formed; cg holds the coefficients of this j'' and j'.
template <int kHalves>
inline ProjectionSums ProjectionSumsOf(const DipoleWeights &w, const Rank1Coefficients::Rows &cg,
                                       const double *vLo, int nLo, const double *vUp, int nUp,
                                       int shift) noexcept {
  if (w.aOn && w.bcOn) {
    return detail::ProjectionSumsOf<kHalves, true, true>(cg, vLo, nLo, vUp, nUp, shift);
  }
  if (w.bcOn) return detail::ProjectionSumsOf<kHalves, false, true>(cg, vLo, nLo, vUp, nUp, shift);
  if (w.aOn) return detail::ProjectionSumsOf<kHalves, true, false>(cg, vLo, nLo, vUp, nUp, shift);
  return {};
}

// What an asymmetric rotor's Inten keeps within one simulation.
struct AsymRotorIntensity {
  ThermalReference thermal;
  DipoleWeights weights;
  double momentBound = 0.0;

  void Start(double eReference, const double *p) noexcept {
    thermal.Start(eReference, p);
    weights = WeightsFromParams(p);
    momentBound = MomentSquaredBound(weights);
  }

  // True when the pair cannot give a line whatever its eigenvectors: the
  // lower level is empty (so the population difference is not positive), or
  // lower population x degeneracy x moment bound, times sumScale^2 for sums
  // bounded by sumScale rather than 1, stays below the threshold. Only pairs
  // that the full computation would not store are dropped, so every kept
  // strength is the full computation's. The margin covers eigenvectors
  // normalised only to rounding, with room to spare; a threshold at or below
  // 0 drops nothing but empty lower levels.
  bool Hopeless(const double *p, double eLo, double degeneracy, double sumScale = 1.0) noexcept {
    const double lower = thermal.LowerPopulation(p[kParTemperatureK], eLo);
    if (!(lower > 0.0)) return true;
    constexpr double kMargin = 1.0 + 1e-6;
    return lower * (degeneracy * momentBound * sumScale * sumScale * kMargin) < p[kParMinIntensity];
  }

  // Strength of a pair of integer-J blocks that passed the selection rules.
  // Component i'' = K + J'' of the lower level meets i'' + q + J' - J'' of
  // the upper one. Kept out of line so that the many pairs that fail the
  // rules cost no more than their tests.
  [[gnu::noinline]] void PairStrength(Rank1Coefficients &coupling, const double *p, double eLo,
                                      const double *vLo, int jLo, double eUp, const double *vUp,
                                      int jUp, float *strength) noexcept {
    const double degeneracy = 2.0 * jLo + 1.0;
    if (Hopeless(p, eLo, degeneracy)) return;
    Rank1Coefficients::Rows cg;
    if (!coupling.Get(2 * jLo, 2 * jUp, cg)) return;
    const ProjectionSums sums =
        ProjectionSumsOf<1>(weights, cg, vLo, 2 * jLo + 1, vUp, 2 * jUp + 1, jUp - jLo);
    const double s = thermal.Difference(p[kParTemperatureK], eLo, eUp) * degeneracy *
                     MomentSquared(weights, sums.sa, sums.sm, sums.sp);
    StoreStrength(strength, s, p[kParMinIntensity]);
  }
};

}  // namespace kestrel::models
