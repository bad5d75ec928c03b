// Changes to a project's set-up (state types, constants, band origin, fit
// flags, microwave mode, parameters), applied the way the molecular-constants
// dialog applies them when it closes with OK:
//  - a state-type switch takes effect at once: the state's constants and
//    their undo copies become the new type's defaults and its fit flags 0;
//  - a switch of the microwave mode clears the assignment at once;
//  - if a state type changed, the assignment is cleared; otherwise the
//    current constants (and, in electronic mode, the excited constants and
//    Te) become the undo point before the new values are written;
//  - a calculation follows whenever a value, the mode or the structure
//    changed; a change of structure or mode then resets the dynamic constant;
//  - the fit flags are written last, so flag changes alone need no
//    calculation.
// The plot resolution (parameter 5) belongs to the parameters dialog, which
// recalculates without touching the undo point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::cli {

struct ConstantsEdit {
  std::optional<int> groundType;
  std::optional<int> excitedType;
  std::optional<int> microwave;
  // Constants of the state types after any switch above.
  std::vector<IndexValue> ground;
  std::vector<IndexValue> excited;
  std::vector<IndexValue> params;
  std::optional<double> te;
  std::vector<FlagSetting> flags;

  bool empty() const {
    return !groundType && !excitedType && !microwave && ground.empty() && excited.empty() &&
           params.empty() && !te && flags.empty();
  }
};

// Checks the whole edit against the document's model before anything is
// applied: state types the model has, indices inside the vectors of the
// state types that will hold them, units 0 (cm-1), 1 (MHz) or 2 (GHz).
// Returns why the edit is refused, or an empty string.
std::string CheckConstantsEdit(const CKestrelDoc &doc, const ConstantsEdit &edit);

struct ConstantsEditResult {
  // A state type or the microwave mode changed (the assignment is cleared).
  bool restructured = false;
  // A full calculation ran.
  bool calculated = false;
  // False when that calculation refused (its message has been shown).
  bool ok = true;
};

// Applies an edit that CheckConstantsEdit accepted.
ConstantsEditResult ApplyConstantsEdit(CKestrelDoc &doc, const ConstantsEdit &edit);

}  // namespace kestrel::cli
