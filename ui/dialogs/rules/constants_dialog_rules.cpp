#include "ui/dialogs/rules/constants_dialog_rules.h"

#include <algorithm>
#include <cmath>

#include "app/constants_edit.h"
#include "document/document.h"

namespace kestrel::dialog_rules {
namespace {

constexpr int kGenericParams = 5;  // params[0] to params[4]
constexpr int kUnitsParam = 6;
constexpr int kUnitCount = 3;  // cm-1, MHz, GHz
constexpr int kFirstModelParam = 7;

std::size_t Count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

std::vector<double> Defaults(CKestrelDoc &doc, int type) {
  std::vector<double> c(Count(doc.model.ConNum(type)), 0.0);
  if (!c.empty()) doc.model.InitCo(type, c.data());
  return c;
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

void SwitchStateType(CKestrelDoc &doc, StateSide side, int newType) {
  const std::size_t oldG = doc.groundConst.size();
  const std::size_t oldE = doc.excitedConst.size();
  // The flags as they stand, split by state, before the vectors change size.
  const auto flag = [&](std::size_t i) { return i < doc.fitFlags.size() ? doc.fitFlags[i] : 0; };
  std::vector<int> groundFlags(oldG), excitedFlags(oldE);
  for (std::size_t i = 0; i < oldG; ++i) groundFlags[i] = flag(i);
  for (std::size_t i = 0; i < oldE; ++i) excitedFlags[i] = flag(oldG + i);
  const int teFlag = doc.fitFlags.empty() ? 1 : doc.fitFlags.back();

  const bool ground = side == StateSide::Ground;
  if (ground) {
    doc.groundType = newType;
    doc.groundConst = Defaults(doc, newType);
    doc.groundConstBackup = doc.groundConst;
    groundFlags.assign(doc.groundConst.size(), 0);
  } else {
    doc.excitedType = newType;
    doc.excitedConst = Defaults(doc, newType);
    doc.excitedConstBackup = doc.excitedConst;
    excitedFlags.assign(doc.excitedConst.size(), 0);
  }
  doc.fitFlags = groundFlags;
  doc.fitFlags.insert(doc.fitFlags.end(), excitedFlags.begin(), excitedFlags.end());
  doc.fitFlags.push_back(teFlag);
  if ((doc.dynConstExcited != 0) != ground) doc.dynConstIndex = 0;
  // The level browser's selection is sized by the old type's quantum numbers.
  doc.levelSelection.reset();
}

bool SwitchModel(CKestrelDoc &doc, int newModelIndex) {
  const int oldIndex = doc.modelIndex;
  const int oldGround = doc.groundType;
  const int oldExcited = doc.excitedType;
  doc.modelIndex = newModelIndex;
  doc.groundType = 0;
  doc.excitedType = 0;
  if (doc.ReloadModel() == 0) {
    doc.modelIndex = oldIndex;
    doc.groundType = oldGround;
    doc.excitedType = oldExcited;
    return false;
  }
  // The old dynamic constant may lie beyond the new model's vectors, and the
  // level browser's selection belongs to the old model's quantum numbers.
  doc.dynConstIndex = 0;
  doc.dynConstExcited = 0;
  doc.levelSelection.reset();
  return true;
}

void SwitchMicrowave(CKestrelDoc &doc, bool toMicrowave) {
  if (toMicrowave && doc.dynConstExcited != 0) {
    doc.dynConstIndex = 0;
    doc.dynConstExcited = 0;
  }
  doc.ClearAssignment(false);
}

ConstantsDialogValues ValuesFromDocument(const CKestrelDoc &doc) {
  ConstantsDialogValues v;
  const std::size_t nFlags = doc.groundConst.size() + doc.excitedConst.size();
  v.fitFlags.assign(nFlags, 0);
  for (std::size_t i = 0; i < nFlags && i < doc.fitFlags.size(); ++i)
    v.fitFlags[i] = doc.fitFlags[i];
  if (doc.params.size() > static_cast<std::size_t>(kFirstModelParam))
    v.modelParams.assign(doc.params.begin() + kFirstModelParam, doc.params.end());
  v.excitedConst = doc.excitedConst;
  v.groundConst = doc.groundConst;
  v.microwave = doc.microwave;
  const auto param = [&](int i) {
    return static_cast<std::size_t>(i) < doc.params.size() ? doc.params[static_cast<std::size_t>(i)]
                                                           : 0.0;
  };
  const double units = param(kUnitsParam);
  v.units = std::isfinite(units) ? static_cast<int>(std::trunc(units)) : 0;
  for (int i = 0; i < kGenericParams; ++i) v.generic[i] = param(i);
  v.origin = doc.Te;
  v.fitOrigin = doc.fitFlags.empty() ? 1 : doc.fitFlags.back();
  return v;
}

ConstantsDialogOutcome ApplyConstantsDialog(CKestrelDoc &doc, const ConstantsDialogValues &v,
                                            bool accepted) {
  ConstantsDialogOutcome outcome;
  if (!accepted && !v.structureChanged) return outcome;
  // The working vectors were sized from the document and re-sized with every
  // switch; anything else would write past the model's vectors.
  if (v.groundConst.size() != doc.groundConst.size() ||
      v.excitedConst.size() != doc.excitedConst.size() ||
      v.fitFlags.size() != v.groundConst.size() + v.excitedConst.size() ||
      v.modelParams.size() + kFirstModelParam != doc.params.size()) {
    doc.ShowMessage("The constants no longer match the model; nothing was changed.", kAppTitle,
                    MessageIcon::Error);
    return outcome;
  }

  if (!v.structureChanged) {
    // The same edit as kestrel-cli's "set": every value the dialog shows,
    // the plot resolution excepted (it belongs to the parameters dialog).
    app::ConstantsEdit edit;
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
      const int index = static_cast<int>(isGround ? i : i - v.groundConst.size());
      edit.flags.push_back(
          {isGround ? app::FlagTarget::Ground : app::FlagTarget::Excited, index, v.fitFlags[i]});
    }
    edit.flags.push_back({app::FlagTarget::Te, 0, v.fitOrigin});
    const std::string refusal = app::CheckConstantsEdit(doc, edit);
    if (!refusal.empty()) {
      doc.ShowMessage(refusal, kAppTitle, MessageIcon::Error);
      return outcome;
    }
    const app::ConstantsEditResult r = app::ApplyConstantsEdit(doc, edit);
    outcome.restructured = r.restructured;
    outcome.repaint = r.calculated;
    return outcome;
  }

  // After a structural switch the document already holds the new types (or
  // model) with their defaults, so the undo point is meaningless and the
  // assignment, tied to the old levels, goes.
  doc.ClearAssignment(false);
  doc.groundConst = v.groundConst;
  doc.excitedConst = v.excitedConst;
  if (v.units >= 0 && v.units < kUnitCount) doc.params[kUnitsParam] = v.units;
  for (int i = 0; i < kGenericParams; ++i) doc.params[static_cast<std::size_t>(i)] = v.generic[i];
  doc.Te = v.origin;
  std::copy(v.modelParams.begin(), v.modelParams.end(), doc.params.begin() + kFirstModelParam);
  doc.microwave = v.microwave;
  doc.Calculate();
  doc.dynConstIndex = 0;
  doc.dynConstExcited = 0;
  doc.levelSelection.reset();
  outcome.restructured = true;
  outcome.repaint = true;

  doc.fitFlags = v.fitFlags;
  doc.fitFlags.push_back(v.fitOrigin);
  return outcome;
}

}  // namespace kestrel::dialog_rules
