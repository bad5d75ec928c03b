/*
 * Checks and applies a set of changes to a document's state types, constants, Te, run parameters,
 * microwave mode and fit flags. FindConstantsEditProblem walks the edit in a fixed order and stops
 * at the first entry the model cannot hold. CheckConstantsEdit and ValueNameText turn that problem
 * into a sentence for the user. ApplyConstantsEdit uses the edit's indices unchecked, so it relies
 * on that check having passed against the same document. It calls SwitchStateType and
 * SwitchMicrowave before writing any value, and it keeps the fit flags in one vector laid out as
 * ground flags, excited flags, then the Te flag.
 */
#include "app/constants_edit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text_format.h"
#include "document/document.h"

namespace kestrel::app {
namespace {

// Parameter 6 selects the working unit; only these three exist.
constexpr int kUnitsParam = 6;
constexpr int kUnitCount = 3;
// The plot resolution, edited in the parameters dialog rather than here.
constexpr int kPlotResolutionParam = 5;

// Parameters 0 to 6 mean the same in every model; the host names them.
constexpr const char *kGenericParamNames[] = {"Temperature",    "Doppler width", "Natural width",
                                              "Min. Intensity", "Space to skip", "Theor. Plot Res.",
                                              "Units"};
constexpr int kGenericParamCount = 7;

}  // namespace

std::string ParameterName(const CKestrelDoc &doc, int i) {
  // Indices 0 to 6 get the fixed names even when the document holds fewer parameters; only higher
  // indices are checked against doc.params before the model is asked.
  if (i >= 0 && i < kGenericParamCount) return kGenericParamNames[i];
  if (i < 0 || i >= static_cast<int>(doc.params.size())) return "no such parameter";
  return doc.model.ParName(i);
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // %.15g drops trailing zeros and switches to exponent form for very large or small magnitudes,
  // so 1e-20 reads back as 1e-20.
  return Format("%.15g", value);
}

std::string StateText(const CKestrelDoc &doc, const char *state, int type) {
  return Format("the %s state (type %d, %s)", state, type, doc.model.StName(type));
}

std::string ConstantCountText(int n) {
  // For n = 4 this reads "has constants 0 to 3"; n = 0 has its own wording because the range form
  // would end at -1.
  return n == 0 ? std::string("has no constants") : Format("has constants 0 to %d", n - 1);
}

ConstantsEditProblem FindConstantsEditProblem(const CKestrelDoc &doc, const ConstantsEdit &edit) {
  using Kind = ConstantsEditProblem::Kind;
  // A default problem has kind None, and that is what comes back when every check passes.
  ConstantsEditProblem p;
  if (!doc.HasModel()) {
    p.kind = Kind::NoModel;
    return p;
  }
  const int types = doc.model.StaNum();
  // A type the edit does not set is checked as the document's current one.
  const int groundType = edit.groundType.value_or(doc.groundType);
  const int excitedType = edit.excitedType.value_or(doc.excitedType);
  // The ground type is checked first, so when both types are wrong the ground one is reported;
  // count carries the model's number of state types for the message.
  for (const auto &[kind, type] :
       {std::pair{Kind::GroundType, groundType}, std::pair{Kind::ExcitedType, excitedType}}) {
    if (!doc.model.HasStateType(type)) {
      p.kind = kind;
      p.index = type;
      p.count = types;
      return p;
    }
  }
  // When the type stays, the bound is the document's own vector, which already reflects any
  // earlier switch. A new type is bounded by the model's constant count for it, which is the
  // length SwitchStateType will give the vector.
  const int nG = groundType == doc.groundType ? static_cast<int>(doc.groundConst.size())
                                              : doc.model.ConNum(groundType);
  const int nE = excitedType == doc.excitedType ? static_cast<int>(doc.excitedConst.size())
                                                : doc.model.ConNum(excitedType);
  // Scans one list and fills p for its first bad entry, in aggregate order kind, position, index,
  // value, type, count. An index outside 0 to count-1 gets the constant kind; an in-range index
  // with a NaN or infinite value gets the value kind. Example: with nG = 4, {index 5, value 1.0}
  // gives GroundConstant with index 5 and count 4, while {index 2, value inf} gives GroundValue.
  const auto outside = [&](Kind kind, Kind valueKind, const std::vector<IndexValue> &list, int type,
                           int count) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].index >= 0 && list[i].index < count && std::isfinite(list[i].value)) continue;
      p = {list[i].index >= 0 && list[i].index < count ? valueKind : kind,
           i,
           list[i].index,
           list[i].value,
           type,
           count};
      return true;
    }
    return false;
  };
  // The || stops at the first list with a problem, so excited constants are scanned only after
  // every ground entry passes.
  if (outside(Kind::GroundConstant, Kind::GroundValue, edit.ground, groundType, nG) ||
      outside(Kind::ExcitedConstant, Kind::ExcitedValue, edit.excited, excitedType, nE))
    return p;
  if (edit.te && !std::isfinite(*edit.te)) {
    p.kind = Kind::TeValue;
    p.value = *edit.te;
    return p;
  }
  const int nP = static_cast<int>(doc.params.size());
  // Each entry is checked for range, then finiteness, then, for parameter 6 only, a whole number
  // from 0 to 2. The value 1.5 fails because its int cast is 1, and 3 fails the upper bound.
  for (std::size_t i = 0; i < edit.params.size(); ++i) {
    const IndexValue &s = edit.params[i];
    if (s.index < 0 || s.index >= nP) {
      p = {Kind::Parameter, i, s.index, s.value, 0, nP};
      return p;
    }
    if (!std::isfinite(s.value)) {
      p = {Kind::ParameterValue, i, s.index, s.value, 0, nP};
      return p;
    }
    if (s.index == kUnitsParam &&
        (s.value != static_cast<int>(s.value) || s.value < 0 || s.value >= kUnitCount)) {
      p = {Kind::Unit, i, s.index, s.value, 0, kUnitCount};
      return p;
    }
  }
  // Ground and excited flags are checked only by index, against the same bounds as the constants.
  // Te flags carry no index, and no flag's value is checked.
  for (std::size_t i = 0; i < edit.flags.size(); ++i) {
    const FlagSetting &f = edit.flags[i];
    if (f.target == FlagTarget::Ground && (f.index < 0 || f.index >= nG)) {
      p = {Kind::GroundFlag, i, f.index, 0.0, groundType, nG};
      return p;
    }
    if (f.target == FlagTarget::Excited && (f.index < 0 || f.index >= nE)) {
      p = {Kind::ExcitedFlag, i, f.index, 0.0, excitedType, nE};
      return p;
    }
  }
  return p;
}

std::string CheckConstantsEdit(const CKestrelDoc &doc, const ConstantsEdit &edit) {
  using Kind = ConstantsEditProblem::Kind;
  const ConstantsEditProblem p = FindConstantsEditProblem(doc, edit);
  const char *model = doc.modelName.c_str();
  // Each message states the valid range. For example, ground constant 5 with count 4 ends in "has
  // constants 0 to 3".
  switch (p.kind) {
    case Kind::None:
      return {};
    case Kind::NoModel:
      return "No model is loaded, so nothing can be changed.";
    case Kind::GroundType:
    case Kind::ExcitedType:
      return Format("The model '%s' has state types 0 to %d; there is no %s state type %d.", model,
                    p.count - 1, p.kind == Kind::GroundType ? "ground" : "excited", p.index);
    case Kind::GroundConstant:
    case Kind::GroundFlag:
      return Format("There is no ground constant %d: %s %s.", p.index,
                    StateText(doc, "ground", p.type).c_str(), ConstantCountText(p.count).c_str());
    case Kind::ExcitedConstant:
    case Kind::ExcitedFlag:
      return Format("There is no excited constant %d: %s %s.", p.index,
                    StateText(doc, "excited", p.type).c_str(), ConstantCountText(p.count).c_str());
    case Kind::Parameter:
      return Format("There is no parameter %d: the model '%s' has parameters 0 to %d.", p.index,
                    model, p.count - 1);
    case Kind::Unit:
      return "The unit must be 0 (cm-1), 1 (MHz) or 2 (GHz).";
    case Kind::GroundValue:
    case Kind::ExcitedValue:
    case Kind::ParameterValue:
    case Kind::TeValue:
      return ValueNameText(doc, p) + " must be a finite number, not " + NumberText(p.value) + ".";
  }
  return {};
}

std::string ValueNameText(const CKestrelDoc &doc, const ConstantsEditProblem &p) {
  using Kind = ConstantsEditProblem::Kind;
  // Plug-ins check no index: only a constant the state has is asked for its name.
  const auto constant = [&](const char *state) {
    // With a count of 4, index 2 gives "Ground constant 2" followed by the model's name for it in
    // parentheses, while index 7 gives just "Ground constant 7".
    if (p.index < 0 || p.index >= p.count) return Format("%s constant %d", state, p.index);
    return Format("%s constant %d (%s)", state, p.index, doc.model.ConName(p.type, p.index));
  };
  switch (p.kind) {
    case Kind::GroundConstant:
    case Kind::GroundValue:
    case Kind::GroundFlag:
      return constant("Ground");
    case Kind::ExcitedConstant:
    case Kind::ExcitedValue:
    case Kind::ExcitedFlag:
      return constant("Excited");
    case Kind::Parameter:
    case Kind::ParameterValue:
    case Kind::Unit:
      // Names come from ParameterName, so an index beyond the document's parameters reads "no such
      // parameter".
      return Format("Parameter %d (%s)", p.index, ParameterName(doc, p.index).c_str());
    case Kind::TeValue:
      return "Te";
    default:
      return {};
  }
}

void SwitchStateType(CKestrelDoc &doc, StateSide side, int newType) {
  const std::size_t oldG = doc.groundConst.size();
  const std::size_t oldE = doc.excitedConst.size();
  // The flags as they stand, split by state, before the vectors change size.
  const auto flag = [&](std::size_t i) { return i < doc.fitFlags.size() ? doc.fitFlags[i] : 0; };
  std::vector<int> groundFlags(oldG), excitedFlags(oldE);
  for (std::size_t i = 0; i < oldG; ++i) groundFlags[i] = flag(i);
  for (std::size_t i = 0; i < oldE; ++i) excitedFlags[i] = flag(oldG + i);
  // Te's flag is the last entry; when there are no flags at all it defaults to 1.
  const int teFlag = doc.fitFlags.empty() ? 1 : doc.fitFlags.back();

  const bool ground = side == StateSide::Ground;
  if (ground) {
    doc.groundType = newType;
    doc.groundConst = doc.model.DefaultConstants(newType);
    // The undo copy is reset as well, so it has the new type's length.
    doc.groundConstBackup = doc.groundConst;
    groundFlags.assign(doc.groundConst.size(), 0);
  } else {
    doc.excitedType = newType;
    doc.excitedConst = doc.model.DefaultConstants(newType);
    doc.excitedConstBackup = doc.excitedConst;
    excitedFlags.assign(doc.excitedConst.size(), 0);
  }
  // The calculation refuses vectors that do not match the state types, so
  // the flags take their new length with the switch.
  doc.fitFlags = groundFlags;
  doc.fitFlags.insert(doc.fitFlags.end(), excitedFlags.begin(), excitedFlags.end());
  // Example: with 3 ground and 2 excited constants, fitFlags [1,0,1,0,1,1] becomes [0,0,0,0,0,1,1]
  // after a ground switch to a type with 4 constants.
  doc.fitFlags.push_back(teFlag);
  // Resets the index only when the dynamic constant belongs to the switched state: dynConstExcited
  // nonzero with an excited switch, or zero with a ground switch.
  if ((doc.dynConstExcited != 0) != ground) doc.dynConstIndex = 0;
  doc.levelSelection.reset();
}

void SwitchMicrowave(CKestrelDoc &doc, bool toMicrowave) {
  if (toMicrowave && doc.dynConstExcited != 0) {
    doc.dynConstIndex = 0;
    doc.dynConstExcited = 0;
  }
  doc.ClearAssignment(false);
}

ConstantsEditResult ApplyConstantsEdit(CKestrelDoc &doc, const ConstantsEdit &edit,
                                       Recalculation when) {
  ConstantsEditResult result;
  // With Recalculation::Later the results are discarded and the lambda reports success, so
  // result.ok stays true until the deferred Calculate runs.
  const auto calculate = [&doc, when] {
    if (when == Recalculation::Now) return doc.Calculate();
    doc.DiscardResults();
    return true;
  };

  // State-type switches change the document at once, as the dialog's lists do.
  bool structureChanged = edit.switched;
  // A type equal to the current one is not a switch, so its constants and flags are left alone.
  if (edit.groundType && *edit.groundType != doc.groundType) {
    SwitchStateType(doc, StateSide::Ground, *edit.groundType);
    structureChanged = true;
  }
  if (edit.excitedType && *edit.excitedType != doc.excitedType) {
    SwitchStateType(doc, StateSide::Excited, *edit.excitedType);
    structureChanged = true;
  }
  // The working flags: ground, excited, then Te.
  const std::size_t nG = doc.groundConst.size(), nE = doc.excitedConst.size();
  // The flags are split only after any switch, so their lengths match the new constant vectors.
  const auto flag = [&](std::size_t i) { return i < doc.fitFlags.size() ? doc.fitFlags[i] : 0; };
  std::vector<int> groundFlags(nG), excitedFlags(nE);
  for (std::size_t i = 0; i < nG; ++i) groundFlags[i] = flag(i);
  for (std::size_t i = 0; i < nE; ++i) excitedFlags[i] = flag(nG + i);
  int teFlag = doc.fitFlags.empty() ? 1 : doc.fitFlags.back();
  // Rebuilds fitFlags with nG + nE + 1 entries. It runs at the end of every apply, even an empty
  // one.
  const auto storeFlags = [&] {
    doc.fitFlags = groundFlags;
    doc.fitFlags.insert(doc.fitFlags.end(), excitedFlags.begin(), excitedFlags.end());
    doc.fitFlags.push_back(teFlag);
  };

  // So does the microwave switch, whatever follows.
  int microwave = doc.microwave;
  // Compares on/off rather than the raw numbers, so a change from 1 to 2 is no switch: it clears
  // nothing and leaves microwave at the document's value.
  if (edit.microwave && (*edit.microwave != 0) != (doc.microwave != 0)) {
    microwave = *edit.microwave;
    SwitchMicrowave(doc, microwave != 0);
  }

  // The working copies of the values, with the requested changes.
  std::vector<double> ground = doc.groundConst, excited = doc.excitedConst, params = doc.params;
  // Indices are used unchecked here; the edit must have passed CheckConstantsEdit against this
  // same document.
  for (const IndexValue &s : edit.ground) ground[static_cast<std::size_t>(s.index)] = s.value;
  for (const IndexValue &s : edit.excited) excited[static_cast<std::size_t>(s.index)] = s.value;
  bool plotResolutionGiven = false;
  for (const IndexValue &s : edit.params) {
    params[static_cast<std::size_t>(s.index)] = s.value;
    // Parameter 5 is tracked separately because a change to it alone recalculates without moving
    // the undo point.
    if (s.index == kPlotResolutionParam) plotResolutionGiven = true;
  }
  const double te = edit.te.value_or(doc.Te);

  bool paramsDiffer = false;
  // Parameter 5 is left out of this comparison, so it never makes the edit count as a value
  // change.
  for (std::size_t i = 0; i < params.size(); ++i)
    if (static_cast<int>(i) != kPlotResolutionParam && params[i] != doc.params[i])
      paramsDiffer = true;
  const bool microwaveDiffers = microwave != doc.microwave;
  const bool valuesDiffer =
      ground != doc.groundConst || excited != doc.excitedConst || te != doc.Te || paramsDiffer;

  if (structureChanged || valuesDiffer || microwaveDiffers) {
    if (structureChanged) {
      // With a new structure the assignment is cleared, and no undo point is taken.
      doc.ClearAssignment(false);
    } else {
      doc.groundConstBackup = doc.groundConst;
      // At this point doc.microwave still holds the mode from before the edit. In microwave mode
      // the excited constants and Te keep their earlier undo copies.
      if (doc.microwave == 0) {
        doc.excitedConstBackup = doc.excitedConst;
        doc.TeBackup = doc.Te;
      }
    }
    doc.groundConst = ground;
    doc.excitedConst = excited;
    doc.params = params;
    doc.Te = te;
    // A mode change counts as structural for the resets below. It does not clear the assignment
    // here because SwitchMicrowave already did that.
    bool structural = structureChanged;
    if (microwaveDiffers) {
      doc.microwave = microwave;
      structural = true;
    }
    result.calculated = true;
    result.ok = calculate();
    // The dynamic constant and the selection are reset only after the calculation, so that
    // calculation still runs with the index as it was.
    if (structural) {
      doc.dynConstIndex = 0;
      doc.dynConstExcited = 0;
      doc.levelSelection.reset();
      result.restructured = true;
    }
  } else if (plotResolutionGiven) {
    doc.params = params;
    result.calculated = true;
    result.ok = calculate();
  }

  // Flags are written after any calculation, so changing flags alone never triggers one; their
  // indices are also used unchecked.
  for (const FlagSetting &f : edit.flags) {
    if (f.target == FlagTarget::Ground) groundFlags[static_cast<std::size_t>(f.index)] = f.value;
    if (f.target == FlagTarget::Excited) excitedFlags[static_cast<std::size_t>(f.index)] = f.value;
    if (f.target == FlagTarget::Te) teFlag = f.value;
  }
  storeFlags();
  return result;
}

}  // namespace kestrel::app
