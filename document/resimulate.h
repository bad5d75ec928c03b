// Interactive re-simulation: the increment modes of the dynamic constant.
//
// The operations themselves (QuickShift, StepWithDerivatives, UndoConstants,
// the status texts) are members of CKestrelDoc; this header holds the table
// they share with the view that offers the modes.
#pragma once

namespace kestrel {

// One increment mode (incrementMode 1..6).
struct IncrementMode {
  // Relative modes step by amount times the constant's value; absolute
  // modes by amount itself, in the constant's unit.
  bool relative;
  double amount;
  // Shown after "Increment = " in the status bar.
  const char *text;
};

inline constexpr int kFirstIncrementMode = 1;
inline constexpr int kLastIncrementMode = 6;
inline constexpr int kDefaultIncrementMode = 3;

// The table row of mode; a mode outside 1..6 (only a damaged project file
// gives one) behaves as the default mode rather than as no step at all.
const IncrementMode &IncrementModeOf(int mode);

}  // namespace kestrel
