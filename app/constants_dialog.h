// Rules of the molecular-constants dialog, free of any widget code: the
// dialog only collects the user's choices and shows the working state kept
// here, and everything it does to the document goes through the same
// functions as kestrel-cli's "set" (app/constants_edit.h, app/model_switch.h).
//
// Three switches of the dialog take effect on the document at once and are
// not undone by Cancel, because the document's vectors are re-created by
// them: the state type of either state, the model, and the microwave mode
// (which drops the assignment, as it belongs to the old kind of transitions).
// Everything else waits for the dialog to close: ApplyConstantsDialog then
// hands the working values to ApplyConstantsEdit.
#pragma once

#include <string>
#include <vector>

#include "app/constants_edit.h"
#include "app/model_switch.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// "Do you really want to change the ground state type?" or the excited one.
std::string StateTypeQuestion(StateSide side);
inline constexpr const char *kSecurityCaption = "Security";
inline constexpr const char *kModelQuestion = "Do you really want to change the model?";
inline constexpr const char *kMicrowaveCaption = "Are you sure?";

// The question of the microwave box for a switch in the given direction;
// it warns that the assignment will be lost when there is one.
std::string MicrowaveQuestion(const CKestrelDoc &doc, bool toMicrowave);

// The dialog's working state.
struct ConstantsDialogValues {
  // Ground flags, then excited flags (the Te flag is fitOrigin).
  std::vector<int> fitFlags;
  std::vector<double> modelParams;  // params[7] onward
  bool structureChanged = false;    // a state type or the model was switched
  std::vector<double> excitedConst;
  std::vector<double> groundConst;
  int microwave = 0;
  int units = 0;
  // params[0] to params[4]: temperature (K), Doppler width, natural width,
  // minimal intensity, space to skip.
  double generic[5] = {0, 0, 0, 0, 0};
  double origin = 0.0;  // Te
  int fitOrigin = 1;
};

// The working values of a dialog opened on `doc` (and closed untouched).
ConstantsDialogValues ValuesFromDocument(const CKestrelDoc &doc);

// The dialog's switches: each changes the document at once through the
// function of app/constants_edit.h or app/model_switch.h and brings the
// working values along.
//
// A state-type switch: the working constants of that state become the new
// type's defaults and its working flags 0.
void SwitchStateType(CKestrelDoc &doc, ConstantsDialogValues &values, StateSide side, int newType);
// A model switch (`modelIndex` is the N of "lib%d"): on Switched the working
// vectors are the new model's: its constants' defaults, every constant's
// flag 0 (the Te box keeps its state), and the units, widths, intensity,
// skip and model parameters of its defaults. The temperature keeps its working value (the dialog
// shows the default, read back on OK). Unchanged or Failed leave the values.
ModelSwitch SwitchModel(CKestrelDoc &doc, ConstantsDialogValues &values, int modelIndex);
// A confirmed microwave switch: the working mode flips, the document loses
// its assignment at once (and an excited dynamic constant in a switch to
// microwave); the mode itself is written when the dialog is applied.
void SwitchMicrowave(CKestrelDoc &doc, ConstantsDialogValues &values, bool toMicrowave);

struct ConstantsDialogOutcome {
  // The model, a state type or the microwave mode changed: the view shows the
  // whole spectrum again and refills its constant bar.
  bool restructured = false;
  // Something was applied and recalculated: the view repaints.
  bool repaint = false;
};

// The edit that closing the dialog makes: every value the dialog shows (the
// plot resolution belongs to the parameters dialog) and every fit flag.
ConstantsEdit EditFromDialog(const ConstantsDialogValues &values);

// Applies the dialog's result. A Cancel without a structural switch applies
// nothing. Otherwise EditFromDialog goes through ApplyConstantsEdit: the
// current values become the undo point (or the assignment is cleared after
// a structural switch), the document recalculates when anything but the fit
// flags differs, and the fit flags are written last, so flag edits alone
// never recalculate. Working values that no longer fit the model are refused
// with a message and change nothing.
ConstantsDialogOutcome ApplyConstantsDialog(CKestrelDoc &doc, const ConstantsDialogValues &values,
                                            bool accepted);

}  // namespace kestrel::app
