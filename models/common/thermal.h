// Thermal populations of Inten and the one rule for the strength it stores.
//
// Temperature at or below 0 K. Every model reads it as the limit T -> 0+ of
// its Boltzmann factors: a level at the reference energy keeps population 1,
// a level above it is empty, and a level below it (which only a reference
// that is not the lowest level leaves) is unbounded. So the spectrum is the
// cold-limit one, made of the lines out of the reference level(s) alone,
// rather than 0/0 or no lines at all, and it joins continuously onto the
// spectra of small positive temperatures.
//
// Strength beyond float's range. The strength travels as a float. A double
// above FLT_MAX (or an infinite one, from a population that overflowed) is
// stored as FLT_MAX: the line is there and is the strongest there is, so it
// saturates rather than vanish; converting it unclamped would be undefined.
// NaN is never stored. Nor is a strength that is not positive: the host
// keeps only positive strengths, so storing 0 instead changes no stick and
// keeps a negative threshold from handing the assignment records a negative
// intensity.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "params.h"

namespace kestrel::models {

// Boltzmann constant per kelvin in the working energy unit (parameter 6:
// 2 GHz, 1 MHz, anything else cm-1).
inline double BoltzmannConstant(double unitParam) noexcept {
  constexpr double kHertzPerKelvin = 20836482459.868256;  // k_B / h
  constexpr double kCmPerSecondOverGiga = 29.9792458;     // c in 1e9 cm/s
  switch (TruncParam(unitParam)) {
    case 2:
      return kHertzPerKelvin * 1e-9;
    case 1:
      return kHertzPerKelvin * 1e-6;
    default:
      return kHertzPerKelvin * 1e-9 / kCmPerSecondOverGiga;
  }
}

// Population of a level at energy e relative to the reference level at e0,
// exp(-(e - e0)/kT); for kT at or below 0 its limit as kT -> 0+. NaN for a
// NaN temperature.
inline double RelativePopulation(double kT, double e0, double e) noexcept {
  if (kT > 0.0) return std::exp(-(e - e0) / kT);
  if (kT <= 0.0) {
    if (e > e0) return 0.0;
    return e == e0 ? 1.0 : std::numeric_limits<double>::infinity();
  }
  return kT;
}

// Population of the lower minus that of the upper level, relative to the
// reference. Above 0 K it is the two exponentials' difference as written,
// except that two overflowing factors (both levels far below e0) give the
// infinity of the right sign instead of inf - inf. At or below 0 K it is the
// limit T -> 0+: the lower level's population when the upper lies higher
// (the upper's share vanishes against it), minus the upper's when it lies
// lower. Never larger than RelativePopulation(kT, e0, eLo).
inline double PopulationDifference(double kT, double e0, double eLo, double eUp) noexcept {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (kT > 0.0) {
    const double d = std::exp(-(eLo - e0) / kT) - std::exp(-(eUp - e0) / kT);
    if (!std::isnan(d)) return d;
    return eLo < eUp ? kInf : (eLo > eUp ? -kInf : 0.0);
  }
  if (kT <= 0.0) {
    if (eLo < eUp) return RelativePopulation(kT, e0, eLo);
    if (eLo > eUp) return -RelativePopulation(kT, e0, eUp);
    return 0.0;
  }
  return kT;
}

// Writes s to the strength cell if it is a line: positive and at least the
// threshold (parameter 3); above the float range as FLT_MAX.
inline void StoreStrength(float *strength, double s, double minIntensity) noexcept {
  if (!(s > 0.0) || !(s >= minIntensity)) return;
  *strength = s < static_cast<double>(FLT_MAX) ? static_cast<float>(s) : FLT_MAX;
}

// The Boltzmann side of what Inten keeps within one simulation. Start runs
// when the host's initialised flag reads 0 (or, for a model that sets up on
// its first allowed pair, on that pair), so a changed temperature or unit
// takes effect on the next simulation.
class ThermalReference {
 public:
  void Start(double eReference, const double *p) noexcept {
    e0_ = eReference;
    kB_ = BoltzmannConstant(p[kParUnits]);
  }

  double e0() const noexcept { return e0_; }
  double kB() const noexcept { return kB_; }

  double Difference(double temperatureK, double eLo, double eUp) const noexcept {
    return PopulationDifference(kB_ * temperatureK, e0_, eLo, eUp);
  }

  // RelativePopulation of the lower level, an upper bound of Difference for
  // any upper level. Kept from the previous call of the same thread: the
  // host's inner loop offers one lower level with every upper level in turn.
  // A pure function of its arguments and the reference, which the cache
  // key holds, so the cache hides no state and threads never share it.
  double LowerPopulation(double temperatureK, double eLo) const noexcept {
    struct Cache {
      const ThermalReference *owner = nullptr;
      double lower = 0.0, temperature = 0.0, e0 = 0.0, kB = 0.0, population = 0.0;
    };
    static thread_local Cache cache;
    if (!(cache.owner == this && eLo == cache.lower && temperatureK == cache.temperature &&
          e0_ == cache.e0 && kB_ == cache.kB)) {
      cache = {this, eLo, temperatureK, e0_, kB_,
               RelativePopulation(kB_ * temperatureK, e0_, eLo)};
    }
    return cache.population;
  }

 private:
  double e0_ = 0.0;  // reference energy, working unit
  double kB_ = 1.0;  // Boltzmann constant, working unit per kelvin
};

}  // namespace kestrel::models
