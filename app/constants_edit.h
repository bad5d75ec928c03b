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
//
// Every front end applies such a change through this file: the desktop's
// constants dialog (app/constants_dialog.h) switches state types and the
// microwave mode through SwitchStateType and SwitchMicrowave while it is
// open and hands its values to ApplyConstantsEdit when it closes; kestrel-cli
// builds the same edit from its options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

enum class StateSide { Ground, Excited };

// Makes `newType` the state's type at once: its constants and their undo
// copy become the type's defaults and the fit flags take the new length, the
// switched state's flags 0 and the others kept. A dynamic constant of that
// state moves to index 0 and the level browser's selection (sized by the old
// type's quantum numbers) is dropped, so that nothing reads past the new
// vectors before the edit is applied. `newType` must be a type of the model.
void SwitchStateType(CKestrelDoc &doc, StateSide side, int newType);

// The immediate part of a switch between electronic and microwave
// transitions: the assignment belongs to the old kind of transitions and is
// dropped, and a switch to microwave moves an excited dynamic constant to
// ground constant 0. The mode itself is written when the edit is applied.
void SwitchMicrowave(CKestrelDoc &doc, bool toMicrowave);

// One new value for entry index of a constant or parameter vector.
struct IndexValue {
  int index = 0;
  double value = 0.0;
};

// One fit flag: of a ground constant, an excited constant, or of Te.
enum class FlagTarget { Ground, Excited, Te };
struct FlagSetting {
  FlagTarget target = FlagTarget::Te;
  int index = 0;  // unused for Te
  int value = 0;
};

struct ConstantsEdit {
  // A state type or the model was switched at once before this edit (the
  // constants dialog does so while it is open): the document already holds
  // the new vectors, and the edit is applied as a change of structure.
  bool switched = false;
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
    return !switched && !groundType && !excitedType && !microwave && ground.empty() &&
           excited.empty() && params.empty() && !te && flags.empty();
  }
};

// The first part of an edit that does not fit the document's model, found
// before anything is applied; front ends word it their own way.
struct ConstantsEditProblem {
  enum class Kind {
    None,
    NoModel,          // no model is loaded
    GroundType,       // a state type the model does not have (index)
    ExcitedType,      //
    GroundConstant,   // edit.ground[position]: no such constant of the ground state
    ExcitedConstant,  // edit.excited[position]
    Parameter,        // edit.params[position]: no such parameter
    Unit,             // edit.params[position]: parameter 6 is not 0, 1 or 2
    GroundFlag,       // edit.flags[position]: no such ground constant
    ExcitedFlag,      // edit.flags[position]: no such excited constant
    // A value that is not a finite number (NaN, an infinity, or a decimal
    // beyond the double range read as one): no calculation can use it.
    GroundValue,     // edit.ground[position]
    ExcitedValue,    // edit.excited[position]
    ParameterValue,  // edit.params[position]
    TeValue,         // edit.te
  };
  Kind kind = Kind::None;
  // Where in the edit: the entry of the list named by kind.
  std::size_t position = 0;
  // The state type, or the index of the constant, parameter or flag.
  int index = 0;
  // The value that was to be written (constants and parameters).
  double value = 0.0;
  // The state type whose vector was meant (constants and flags).
  int type = 0;
  // What the model has: its state types, the state's constants, or its
  // parameters.
  int count = 0;

  explicit operator bool() const { return kind != Kind::None; }
};

// Checks the whole edit against the document's model: state types the model
// has, indices inside the vectors of the state types that will hold them,
// finite values, units 0 (cm-1), 1 (MHz) or 2 (GHz). Every front end refuses
// what this finds, so a value one of them refuses no other accepts.
ConstantsEditProblem FindConstantsEditProblem(const CKestrelDoc &doc, const ConstantsEdit &edit);

// The same check, answered with why the edit is refused, in words for the
// user, or an empty string.
std::string CheckConstantsEdit(const CKestrelDoc &doc, const ConstantsEdit &edit);

struct ConstantsEditResult {
  // A state type or the microwave mode changed (the assignment is cleared).
  bool restructured = false;
  // A full calculation ran (or, with Recalculation::Later, is due: the
  // results were discarded).
  bool calculated = false;
  // False when that calculation refused (its message has been shown).
  bool ok = true;
};

// When the calculation that an edit calls for runs: at once, as the dialogs
// and kestrel-cli want it, or later, for a front end that takes one value
// at a time and calculates when results are asked for (the Python module):
// then the results are discarded (DiscardResults) and the next Calculate
// brings levels, lines and the assignment's levels up to date.
enum class Recalculation { Now, Later };

// Applies an edit that CheckConstantsEdit accepted.
ConstantsEditResult ApplyConstantsEdit(CKestrelDoc &doc, const ConstantsEdit &edit,
                                       Recalculation when = Recalculation::Now);

// "Ground constant 2 (C)", "Parameter 0 (Temperature)" or "Te": the value a
// problem is about, named as the user knows it.
std::string ValueNameText(const CKestrelDoc &doc, const ConstantsEditProblem &p);
// The name of parameter i: the host's own for 0 to 6, the model's from 7.
std::string ParameterName(const CKestrelDoc &doc, int i);
// A number as a person reads it back: "%.15g", "nan", "inf" or "-inf".
std::string NumberText(double value);

// "the ground state (type 0, Gyrex)": a state of the document's model.
std::string StateText(const CKestrelDoc &doc, const char *state, int type);
// "has no constants" or "has constants 0 to n-1".
std::string ConstantCountText(int n);

}  // namespace kestrel::app
