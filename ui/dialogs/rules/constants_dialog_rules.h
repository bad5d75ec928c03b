// Rules of the molecular-constants dialog that act on the document, free of
// any widget code so the dialog, the command line and tests share them.
//
// Three switches of the dialog take effect on the document at once and are
// not undone by Cancel, because the document's vectors are re-created by
// them: the state type of either state, the model, and the microwave mode
// (which drops the assignment, as it belongs to the old kind of transitions).
// Everything else waits for the dialog to close: ApplyConstantsDialog then
// writes the working values. A dialog closed without a structural switch
// goes through the same constants edit as kestrel-cli's "set".
#pragma once

#include <string>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::dialog_rules {

enum class StateSide { Ground, Excited };

// "Do you really want to change the ground state type?" or the excited one.
std::string StateTypeQuestion(StateSide side);
inline constexpr const char *kSecurityCaption = "Security";
inline constexpr const char *kModelQuestion = "Do you really want to change the model?";
inline constexpr const char *kMicrowaveCaption = "Are you sure?";

// The question of the microwave box for a switch in the given direction;
// it warns that the assignment will be lost when there is one.
std::string MicrowaveQuestion(const CKestrelDoc &doc, bool toMicrowave);

// Makes `newType` the state's type at once: its constants and their undo
// copy become the type's defaults and the fit flags take the new length,
// the switched state's flags 0 and the others kept. A dynamic constant of
// that state moves to index 0 and the level browser's selection is dropped,
// so that nothing reads past the new vectors before the dialog closes.
void SwitchStateType(CKestrelDoc &doc, StateSide side, int newType);

// Loads model `newModelIndex` (the N of "lib%d") with both state types 0 and
// the model's default vectors. When it cannot be loaded (the loader has told
// the user why) the model number and both state types are put back and the
// document keeps its model and vectors; returns false then. On success the
// dynamic constant is ground constant 0 and the level selection is dropped.
bool SwitchModel(CKestrelDoc &doc, int newModelIndex);

// The immediate part of a confirmed microwave switch: the assignment is
// dropped, and a switch to microwave moves an excited dynamic constant to
// ground constant 0.
void SwitchMicrowave(CKestrelDoc &doc, bool toMicrowave);

// The dialog's working state when it closes.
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

struct ConstantsDialogOutcome {
  // The model, a state type or the microwave mode changed: the view shows the
  // whole spectrum again and refills its constant bar.
  bool restructured = false;
  // Something was applied and recalculated: the view repaints.
  bool repaint = false;
};

// Applies the dialog's result. A Cancel without a structural switch applies
// nothing. Otherwise the values are written (the current ones becoming the
// undo point, or the assignment cleared after a structural switch), the
// document recalculates when anything but the fit flags differs, and the fit
// flags are written last, so flag edits alone never recalculate.
ConstantsDialogOutcome ApplyConstantsDialog(CKestrelDoc &doc, const ConstantsDialogValues &values,
                                            bool accepted);

// The working values of a dialog opened on `doc` and closed untouched.
ConstantsDialogValues ValuesFromDocument(const CKestrelDoc &doc);

}  // namespace kestrel::dialog_rules
