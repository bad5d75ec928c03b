/*
 * Keeps the constants dialog's working copy of the document's values and turns it back into one
 * ConstantsEdit. ValuesFromDocument fills the working state once. The three switch functions
 * change the document at once and then copy its new vectors into the working state, so sizes stay
 * in step. ApplyConstantsDialog checks those sizes, builds the edit with EditFromDialog, and
 * passes it through CheckConstantsEdit before ApplyConstantsEdit. The flag vector holds the ground
 * flags, then the excited flags; the Te flag travels separately as fitOrigin.
 */
#include "app/constants_dialog.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"

namespace kestrel::app {
namespace {

constexpr int kGenericParams = 5;  // params[0] to params[4]
constexpr int kUnitsParam = 6;
constexpr int kUnitCount = 3;  // cm-1, MHz, GHz
constexpr int kFirstModelParam = 7;

// An index past the end of params reads as 0.0 instead of reading out of bounds.
double Param(const CKestrelDoc &doc, int i) {
  return static_cast<std::size_t>(i) < doc.params.size() ? doc.params[static_cast<std::size_t>(i)]
                                                         : 0.0;
}

// A NaN or infinite unit reads as 0, and a fraction truncates, so 2.7 gives 2.
int Units(const CKestrelDoc &doc) {
  const double units = Param(doc, kUnitsParam);
  return std::isfinite(units) ? static_cast<int>(std::trunc(units)) : 0;
}

// With seven or fewer params the result is empty; with nine it is params[7] and params[8].
std::vector<double> ModelParams(const CKestrelDoc &doc) {
  if (doc.params.size() <= static_cast<std::size_t>(kFirstModelParam)) return {};
  return {doc.params.begin() + kFirstModelParam, doc.params.end()};
}

}  // namespace

std::string StateTypeQuestion(StateSide side) {
  return side == StateSide::Ground ? "Do you really want to change the ground state type?"
                                   : "Do you really want to change the excited state type?";
}

std::string MicrowaveQuestion(const CKestrelDoc &doc, bool toMicrowave) {
  std::string text = toMicrowave ? "You are switching to microwave transitions\r\n"
                                 : "You are switching to electronic transitions\r\n";
  if (!doc.activeAssignments.empty()) text += "Current assignment will be lost";
  return text;
}

ConstantsDialogValues ValuesFromDocument(const CKestrelDoc &doc) {
  ConstantsDialogValues v;
  const std::size_t nFlags = doc.groundConst.size() + doc.excitedConst.size();
  v.fitFlags.assign(nFlags, 0);
  for (std::size_t i = 0; i < nFlags && i < doc.fitFlags.size(); ++i)
    v.fitFlags[i] = doc.fitFlags[i];
  v.modelParams = ModelParams(doc);
  v.excitedConst = doc.excitedConst;
  v.groundConst = doc.groundConst;
  v.microwave = doc.microwave;
  v.units = Units(doc);
  for (int i = 0; i < kGenericParams; ++i) v.generic[i] = Param(doc, i);
  v.origin = doc.Te;
  // The Te flag is the last of the document's flags; with no flags at all the box starts checked.
  v.fitOrigin = doc.fitFlags.empty() ? 1 : doc.fitFlags.back();
  return v;
}

void SwitchStateType(CKestrelDoc &doc, ConstantsDialogValues &values, StateSide side, int newType) {
  // The old ground count is taken before the switch, because the document's vectors are re-created
  // by it.
  const auto oldG = static_cast<std::ptrdiff_t>(values.groundConst.size());
  SwitchStateType(doc, side, newType);
  // The working flags take the new count: the switched state's all 0.
  std::vector<int> flags;
  // Example: 3 ground and 2 excited flags [a,b,c,d,e], and the ground state switches to 4
  // constants. The result is [0,0,0,0,d,e]. The min guards a flag vector shorter than the old
  // ground count.
  if (side == StateSide::Ground) {
    values.groundConst = doc.groundConst;
    flags.assign(values.groundConst.size(), 0);
    flags.insert(flags.end(), values.fitFlags.begin() + std::min(oldG, std::ssize(values.fitFlags)),
                 values.fitFlags.end());
  } else {
    values.excitedConst = doc.excitedConst;
    // The ground flags are kept, then zeros pad the vector to the new total, so the excited ones
    // are all 0.
    flags.assign(values.fitFlags.begin(),
                 values.fitFlags.begin() + std::min(oldG, std::ssize(values.fitFlags)));
    flags.resize(values.groundConst.size() + values.excitedConst.size(), 0);
  }
  values.fitFlags = flags;
  values.structureChanged = true;
}

ModelSwitch SwitchModel(CKestrelDoc &doc, ConstantsDialogValues &values, int modelIndex) {
  const ModelSwitch result = SwitchModel(doc, modelIndex);
  if (result != ModelSwitch::Switched) return result;
  values.structureChanged = true;
  values.groundConst = doc.groundConst;
  values.excitedConst = doc.excitedConst;
  values.fitFlags.assign(values.groundConst.size() + values.excitedConst.size(), 0);
  values.modelParams = ModelParams(doc);
  values.units = Units(doc);
  // The loop starts at 1, so generic[0], the temperature, keeps its working value.
  for (int i = 1; i < kGenericParams; ++i) values.generic[i] = Param(doc, i);
  return result;
}

void SwitchMicrowave(CKestrelDoc &doc, ConstantsDialogValues &values, bool toMicrowave) {
  values.microwave = toMicrowave ? 1 : 0;
  SwitchMicrowave(doc, toMicrowave);
}

ConstantsEdit EditFromDialog(const ConstantsDialogValues &v) {
  ConstantsEdit edit;
  edit.switched = v.structureChanged;
  for (std::size_t i = 0; i < v.groundConst.size(); ++i)
    edit.ground.push_back({static_cast<int>(i), v.groundConst[i]});
  for (std::size_t i = 0; i < v.excitedConst.size(); ++i)
    edit.excited.push_back({static_cast<int>(i), v.excitedConst[i]});
  for (int i = 0; i < kGenericParams; ++i) edit.params.push_back({i, v.generic[i]});
  // A project may carry a unit the list cannot show; it is kept as it is.
  if (v.units >= 0 && v.units < kUnitCount)
    edit.params.push_back({kUnitsParam, static_cast<double>(v.units)});
  for (std::size_t i = 0; i < v.modelParams.size(); ++i)
    edit.params.push_back({kFirstModelParam + static_cast<int>(i), v.modelParams[i]});
  edit.te = v.origin;
  edit.microwave = v.microwave;
  for (std::size_t i = 0; i < v.fitFlags.size(); ++i) {
    const bool isGround = i < v.groundConst.size();
    // A flat flag position maps to its state's own index: with 3 ground constants, position 4
    // becomes excited index 1.
    const int index = static_cast<int>(isGround ? i : i - v.groundConst.size());
    edit.flags.push_back(
        {isGround ? FlagTarget::Ground : FlagTarget::Excited, index, v.fitFlags[i]});
  }
  // The Te flag goes last, after every constant's flag.
  edit.flags.push_back({FlagTarget::Te, 0, v.fitOrigin});
  return edit;
}

ConstantsDialogOutcome ApplyConstantsDialog(CKestrelDoc &doc, const ConstantsDialogValues &v,
                                            bool accepted) {
  ConstantsDialogOutcome outcome;
  // A Cancel after a structural switch still applies, since the document was already changed by
  // the switch.
  if (!accepted && !v.structureChanged) return outcome;
  // The working vectors were sized from the document and re-sized with every
  // switch; anything else would leave constants or flags unwritten.
  if (v.groundConst.size() != doc.groundConst.size() ||
      v.excitedConst.size() != doc.excitedConst.size() ||
      v.fitFlags.size() != v.groundConst.size() + v.excitedConst.size() ||
      v.modelParams.size() + kFirstModelParam != doc.params.size()) {
    doc.ShowMessage("The constants no longer match the model; nothing was changed.", kAppTitle,
                    MessageIcon::Error);
    return outcome;
  }
  const ConstantsEdit edit = EditFromDialog(v);
  // A refused edit shows its reason and leaves the document as it was; the outcome stays all
  // false.
  if (const std::string refusal = CheckConstantsEdit(doc, edit); !refusal.empty()) {
    doc.ShowMessage(refusal, kAppTitle, MessageIcon::Error);
    return outcome;
  }
  const ConstantsEditResult r = ApplyConstantsEdit(doc, edit);
  outcome.restructured = r.restructured;
  outcome.repaint = r.calculated;
  return outcome;
}

}  // namespace kestrel::app
