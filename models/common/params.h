// Parameter layout shared by the model plug-ins, and the one way they read
// an integer-valued parameter.
#pragma once

#include <climits>

namespace kestrel::models {

// Entries 0 to 6 mean the same in every model.
enum GenericParam : int {
  kParTemperatureK = 0,  // kelvin
  kParMinIntensity = 3,  // strengths below it are not lines
  kParUnits = 6,         // 0 cm-1, 1 MHz, 2 GHz
  kFirstModelParam = 7,
};

// The asymmetric rotors' own parameters. spinrot, spinrot_caseb and introt
// use them all (introt stops after the c-type weight); multistate shares
// 7 to 11 under its own names.
enum AsymRotorParam : int {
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
// as 0) instead: a mistyped 1e300 gives a huge limit, never a crash. Callers
// that add to or double the result do so in 64 bits.
inline int TruncParam(double x) noexcept {
  if (!(x == x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// A switch parameter ("LoSt restrict" and the like) is on when its
// truncation is not 0.
inline bool SwitchOn(double x) noexcept { return TruncParam(x) != 0; }

// Names of the asymmetric rotors' parameters from index 7 up; a model with
// fewer parameters passes its own count. "Parameter" for the host's generic
// ones and for any index beyond the model's.
inline const char *AsymRotorParName(int i, int parNum) noexcept {
  static const char *const kNames[] = {
      "MaxJ",   "MaxDltK", "Weight of a-type", "Weight of b-type", "Weight of c-type",
      "LoSt K", "UpSt K",  "LoSt restrict",    "UpSt restrict"};
  constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  if (i < kFirstModelParam || i >= parNum || i - kFirstModelParam >= kCount) return "Parameter";
  return kNames[i - kFirstModelParam];
}

}  // namespace kestrel::models
