// Pieces shared by the asymmetric-rotor plug-ins: the values Inten keeps
// between calls (reference energy, Boltzmann constant, dipole weights),
// thermal populations, the a/b/c-type combination of transition-moment sums,
// the model parameter names, and the derivative matrix by unit vector.
//
// Header-only on purpose: every plug-in must stay one self-contained shared
// library, and these functions are small enough to compile into each.
// Everything here is noexcept and allocation-free except
// DerivativeByUnitVector, which catches its own allocation failure.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

namespace kestrel::models {

// Index of the generic and shared model parameters in the parameter vector.
enum ParamIndex : int {
  kParTemperatureK = 0,
  kParMinIntensity = 3,
  kParUnits = 6,
  kParMaxJ = 7,
  kParMaxDeltaK = 8,
  kParWeightA = 9,
  kParWeightB = 10,
  kParWeightC = 11,
  kParLowerK = 12,
  kParUpperK = 13,
  kParLowerRestrict = 14,
  kParUpperRestrict = 15,
};

// Integer-valued parameters (limits, flags, quantum numbers) arrive as
// doubles and are used truncated toward zero. Converting NaN or a value
// beyond the int range is undefined behaviour, so those saturate (NaN reads
// as 0) instead: a mistyped 1e300 gives a huge limit, never a crash.
inline int TruncParam(double x) noexcept {
  if (!(x == x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// Names of the model parameters (index 7 and up) that the asymmetric rotors
// share; a model with fewer parameters passes its own count.
inline const char *AsymRotorParName(int i, int parNum) noexcept {
  static const char *const kNames[] = {
      "MaxJ",   "MaxDltK", "Weight of a-type", "Weight of b-type", "Weight of c-type",
      "LoSt K", "UpSt K",  "LoSt restrict",    "UpSt restrict"};
  constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  if (i < kParMaxJ || i >= parNum || i - kParMaxJ >= kCount) return "Parameter";
  return kNames[i - kParMaxJ];
}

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

// Dipole-component weights normalised by their sum: amplitudes for a- and
// b-type, and the c-type factor, which enters squared already (no root).
struct DipoleWeights {
  double a = 0.0;
  double b = 0.0;
  double cFactor = 0.0;
  bool aOn = false;   // the q = 0 branch contributes
  bool bcOn = false;  // the q = +-1 branches contribute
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

// What Inten keeps between calls of one simulation. The host clears its
// initialised flag before each simulation, and its first call carries the
// lowest ground level, so a changed temperature, unit or weight takes effect
// on the next simulation.
struct IntenReference {
  double e0 = 0.0;  // lowest ground-state energy, working unit
  double kB = 1.0;  // Boltzmann constant, working unit per kelvin
  DipoleWeights weights;

  void StartIfNeeded(int *initialised, double eLo, const double *p) noexcept {
    if (*initialised != 0) return;
    e0 = eLo;
    kB = BoltzmannConstant(p[kParUnits]);
    weights = WeightsFromParams(p);
    *initialised = 1;
  }

  // Thermal population of the lower minus that of the upper level, each
  // relative to the reference level. Above 0 K this is
  // exp(-(E_lo - E0)/kT) - exp(-(E_up - E0)/kT). A temperature of 0 K or
  // below would divide by zero or let exp overflow into inf - inf = NaN; it
  // is read as the zero-temperature limit instead, where only levels at or
  // below the reference are occupied.
  double PopulationDifference(double temperatureK, double eLo, double eUp) const noexcept {
    const double kT = kB * temperatureK;
    if (kT > 0.0) return std::exp(-(eLo - e0) / kT) - std::exp(-(eUp - e0) / kT);
    return (eLo <= e0 ? 1.0 : 0.0) - (eUp <= e0 ? 1.0 : 0.0);
  }

  // The lower level's term of PopulationDifference, computed the same way.
  // The upper term is never negative, so this bounds the difference from
  // above, bit for bit, which lets a model reject a pair before its
  // transition-moment sum.
  double LowerPopulation(double temperatureK, double eLo) const noexcept {
    const double kT = kB * temperatureK;
    if (kT > 0.0) return std::exp(-(eLo - e0) / kT);
    return eLo <= e0 ? 1.0 : 0.0;
  }
};

// Squared transition moment from the q = 0 sum Sa, the difference Sm of the
// q = -1 and q = +1 sums and their total Sp. The b-type factor stays 0.707
// rather than 1/sqrt(2) so that strengths agree to the digit with the other
// asymmetric-rotor models and with strengths users have already recorded.
inline double MomentSquared(const DipoleWeights &w, double sa, double sm, double sp) noexcept {
  const double m = w.a * sa + 0.707 * w.b * sm;
  return m * m + 0.5 * w.cFactor * sp * sp;
}

// Upper bound of MomentSquared over transition-moment sums with |Sa| <= 1,
// |Sm| <= 2 and |Sp| <= 2 (what the q = 0, -1 and +1 sums give when each is
// at most 1 in size): (A + 2 * 0.707 B)^2 + 2 C. A model whose sums are
// bounded by some b instead scales this by b^2.
inline double MomentSquaredBound(const DipoleWeights &w) noexcept {
  const double m = w.a + 2.0 * 0.707 * w.b;
  return m * m + 2.0 * w.cFactor;
}

// The strength travels as a float; a double beyond its range would convert
// to inf (undefined in C++), so it is clamped to the largest float.
inline float StrengthAsFloat(double s) noexcept {
  if (s > static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (s < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(s);
}

// Every model builds a matrix linear in its constants, so the derivative
// with respect to constant k is the matrix of a unit constant vector. An
// index k outside 0 .. conNum-1 names no constant and gives the zero matrix.
// If the scratch vectors cannot be allocated the matrix is left zero: no
// exception may leave a plug-in call.
template <typename HamiltFn>
void DerivativeByUnitVector(HamiltFn hamilt, int type, int *blk, double **matrix, int k, int conNum,
                            int n, int labelWidth) noexcept {
  try {
    std::vector<double> unit(static_cast<size_t>(conNum > 0 ? conNum : 0), 0.0);
    if (k >= 0 && k < conNum) unit[static_cast<size_t>(k)] = 1.0;
    const size_t width = static_cast<size_t>(labelWidth > 0 ? labelWidth : 1);
    const size_t rows = static_cast<size_t>(n > 0 ? n : 0);
    std::vector<int> labelStorage(rows * width, 0);
    std::vector<int *> labelRows(rows);
    for (size_t i = 0; i < rows; i++) labelRows[i] = labelStorage.data() + i * width;
    hamilt(type, unit.data(), blk, matrix, labelRows.data());
  } catch (...) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) matrix[i][j] = 0.0;
  }
}

}  // namespace kestrel::models
