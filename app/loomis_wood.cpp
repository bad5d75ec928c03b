/*
 * Finds and edits the members of a Loomis-Wood series: a branch (J' minus J'' of -1, 0 or 1), a
 * range of J'' and optional per-label constraints on each level, kept as ';'-separated clauses
 * that ParseSeries reads and SeriesText writes back. FindMembers scans the calculated transitions
 * and keeps, for each J'' in range, the strongest line of the branch that passes the constraints,
 * along with any assignment record FindRecord finds for its level pair. AssignMember and
 * RemoveMember change that record in the document's active or inactive list. AssignmentUndo
 * snapshots both lists so a step can be restored, and peak snapping on the document's traces turns
 * clicks and members into measured positions.
 */
#include "app/loomis_wood.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/assign_lines.h"
#include "app/quantum_numbers.h"
#include "base/text_format.h"
#include "document/document.h"
#include "document/trace_peaks.h"

namespace kestrel::app {
namespace {

// All-blank text gives an empty view; otherwise blanks and line ends are cut from both ends.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Only spaces and tabs separate words, so a CR or newline stays inside a word; runs of blanks give
// no empty words.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Index of the quantum number called name in a scheme; -1 when none is.
int IndexOf(const QuantumNumberScheme &scheme, std::string_view name) {
  // Names are compared word by word, so "Band  No." with two spaces matches "Band No."; the first
  // matching label wins.
  for (int i = 0; i < scheme.count(); ++i)
    if (Words(scheme.names[static_cast<std::size_t>(i)]) == Words(name)) return i;
  return -1;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "NAME LOGIC MAX MIN" of one state into the filter; the name may hold
// blanks ("Band No."), so the line is read from its end.
bool ParseConstraint(const CKestrelDoc &doc, bool upper, std::string_view line,
                     LoomisWoodSeries &series, std::string &error) {
  const QuantumNumberScheme scheme = SchemeOf(doc, upper ? doc.UpperType() : doc.groundType);
  std::vector<std::string> words = Words(line);
  if (words.size() < 4) {
    error = "a constraint is written \"name logic max min\": " + Quoted(line);
    return false;
  }
  // Words are taken from the end: min, then max, then the logic. "Band No. not used 3 1" gives min
  // 1, max 3, logic unused and the name "Band No."; "J AND 5 1" gives the name J.
  const std::string minimum = words.back();
  words.pop_back();
  const std::string maximum = words.back();
  words.pop_back();
  int logic = -1;
  if (words.back() == "AND") logic = kLogicAnd;
  if (words.back() == "OR") logic = kLogicOr;
  // The size check requires at least one name word in front of "not used"; with "not used 3 1"
  // alone, logic stays -1 and the clause is refused.
  if (words.back() == "used" && words.size() >= 3 && words[words.size() - 2] == "not") {
    logic = kLogicUnused;
    words.pop_back();
  }
  if (logic < 0) {
    error = "the logic of a constraint is AND, OR or not used: " + Quoted(line);
    return false;
  }
  // Removes the logic word; for "not used" this is "not", "used" having been removed above.
  words.pop_back();
  std::string name;
  for (const std::string &w : words) name += (name.empty() ? "" : " ") + w;
  const int index = IndexOf(scheme, name);
  if (index < 0) {
    error = std::string(upper ? "the upper" : "the lower") + " level has no quantum number " +
            Quoted(name);
    return false;
  }
  const int base = scheme.bases[static_cast<std::size_t>(index)];
  int max = 0, min = 0;
  // Both bounds are read with the label's base, so for a base-2 J the value "5/2" is stored as 5.
  if (ParseQuantumNumber(maximum, base, max) != QuantumNumberParse::Ok ||
      ParseQuantumNumber(minimum, base, min) != QuantumNumberParse::Ok) {
    error = name + " cannot take the values of " + Quoted(line);
    return false;
  }
  // Only this label's slots are written, so clauses for different labels accumulate, and a
  // repeated clause for the same label replaces the earlier one.
  LevelFilter &f = series.constraints;
  (upper ? f.upperLogic : f.groundLogic)[static_cast<std::size_t>(index)] = logic;
  (upper ? f.upperMax : f.groundMax)[static_cast<std::size_t>(index)] = max;
  (upper ? f.upperMin : f.groundMin)[static_cast<std::size_t>(index)] = min;
  return true;
}

// The first quantum number called "J" of a state type, with its base.
struct JIndex {
  // index stays -1 when the state type has no label named J; base is then 1.
  int index = -1;
  int base = 1;
};
JIndex JOf(const CKestrelDoc &doc, int type) {
  const QuantumNumberScheme scheme = SchemeOf(doc, type);
  JIndex j;
  j.index = IndexOf(scheme, "J");
  if (j.index >= 0) j.base = scheme.bases[static_cast<std::size_t>(j.index)];
  return j;
}

// The record of the member's level pair: equal solver columns and block
// values of both levels, active list first (the document's pair rule).
AssignmentMatch FindRecord(const CKestrelDoc &doc, const CTransition &t) {
  const CState &lower = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
  const CState &upper = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
  const int nUpper = doc.UpperBlockQN();
  const int nLower = doc.LowerBlockQN();
  // Compares the first n stored values; a negative n or a vector shorter than n counts as no match
  // instead of reading past its end.
  auto sameBlock = [](const std::vector<int> &a, const std::vector<int> &b, int n) {
    if (n < 0 || a.size() < static_cast<std::size_t>(n) || b.size() < static_cast<std::size_t>(n))
      return false;
    return std::equal(a.begin(), a.begin() + n, b.begin());
  };
  auto search = [&](const std::vector<std::unique_ptr<CAssignment>> &list,
                    AssignmentList which) -> AssignmentMatch {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CAssignment &r = *list[i];
      if (r.upper.column == upper.column && r.lower.column == lower.column &&
          sameBlock(r.upper.qn, upper.qn, nUpper) && sameBlock(r.lower.qn, lower.qn, nLower))
        return {list[i].get(), which, i};
    }
    return {};
  };
  // A pair present in both lists yields the active record; the inactive list is searched only when
  // the active one has none. The returned index is the record's position in its list.
  if (auto m = search(doc.activeAssignments, AssignmentList::Active)) return m;
  return search(doc.inactiveAssignments, AssignmentList::Inactive);
}

// Checks the transition index and both of its level indices before anything is dereferenced; every
// member operation below goes through this check.
bool ValidLine(const CKestrelDoc &doc, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= doc.transitions.size()) return false;
  const CTransition &t = doc.transitions[static_cast<std::size_t>(index)];
  return t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < doc.groundLevels.size() &&
         t.excitedIndex >= 0 && static_cast<std::size_t>(t.excitedIndex) < doc.excitedLevels.size();
}

}  // namespace

bool ParseSeries(const CKestrelDoc &doc, std::string_view text, LoomisWoodSeries &series,
                 std::string &error) {
  // The series is built in a local and moved into series only at the end, so a failed parse leaves
  // the caller's series untouched.
  LoomisWoodSeries s;
  s.constraints = LevelFilter(doc.QNCount(doc.UpperType()), doc.QNCount(doc.groundType));
  const JIndex jLower = JOf(doc, doc.groundType);
  if (jLower.index < 0 || JOf(doc, doc.UpperType()).index < 0) {
    error = "the model's levels have no quantum number named J";
    return false;
  }
  bool haveRange = false;
  bool haveBranch = false;
  std::size_t start = 0;
  // <= lets the empty clause after a trailing ';', or an empty text, be read once; start = end + 1
  // then ends the loop. An empty text ends at the missing-range error.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view clause = Trim(text.substr(start, end - start));
    start = end + 1;
    if (clause.empty()) continue;
    const std::vector<std::string> words = Words(clause);
    // The tag must be a word of its own ("Ex: J AND 5 1"); substr(3) removes it before the
    // constraint is read.
    if (words[0] == "Ex:" || words[0] == "Gr:") {
      if (!ParseConstraint(doc, words[0] == "Ex:", Trim(clause.substr(3)), s, error)) return false;
    } else if (words[0] == "branch") {
      // deltaJ is J' minus J'': P is -1, Q is 0, R is 1.
      static const std::map<std::string, int> kBranches = {{"P", -1}, {"Q", 0}, {"R", 1}};
      const auto found = words.size() == 2 ? kBranches.find(words[1]) : kBranches.end();
      if (found == kBranches.end()) {
        error = "the branch is P, Q or R: " + Quoted(clause);
        return false;
      }
      s.deltaJ = found->second;
      haveBranch = true;
    } else if (words[0] == "J''" || words[0] == "J\"") {
      // The bounds use the lower J's base: for a base-2 J, "J'' runs from 1/2 to 21/2" stores 1
      // and 21. Both the J'' and J" spellings open this clause.
      int from = 0, to = 0;
      if (words.size() != 6 || words[1] != "runs" || words[2] != "from" || words[4] != "to" ||
          ParseQuantumNumber(words[3], jLower.base, from) != QuantumNumberParse::Ok ||
          ParseQuantumNumber(words[5], jLower.base, to) != QuantumNumberParse::Ok) {
        error = "the range is written \"J'' runs from A to B\" with values J'' can take: " +
                Quoted(clause);
        return false;
      }
      if (to < from) {
        error = "J'' runs from a value to a larger one: " + Quoted(clause);
        return false;
      }
      // A later clause of the same kind overrides an earlier one; only the range and the branch
      // are required.
      s.jFrom = from;
      s.jTo = to;
      haveRange = true;
    } else if (words[0] == "half-width") {
      double h = 0.0;
      if (words.size() != 2 || !ParseFrequency(words[1], h) || !(h > 0.0)) {
        error = "the half-width is a positive number: " + Quoted(clause);
        return false;
      }
      s.halfWidth = h;
    } else {
      error = "not a part of a series (branch, J'' runs from, Ex:, Gr:, half-width): " +
              Quoted(clause);
      return false;
    }
  }
  if (!haveRange) {
    error = "the series needs its range: \"J'' runs from A to B\"";
    return false;
  }
  if (!haveBranch) {
    error = "the series needs its branch: \"branch P\", \"branch Q\" or \"branch R\"";
    return false;
  }
  series = std::move(s);
  return true;
}

// Writes the branch and range first, then the AND and OR constraints in label order, upper level
// before lower; labels marked not used are left out. The half-width is written only when set, and
// in a form that reads back exactly through ParseSeries.
std::string SeriesText(const CKestrelDoc &doc, const LoomisWoodSeries &series) {
  const JIndex jLower = JOf(doc, doc.groundType);
  std::string text = "branch ";
  text += series.deltaJ < 0 ? "P" : series.deltaJ == 0 ? "Q" : "R";
  text += "; J'' runs from " + QuantumNumberValueText(series.jFrom, jLower.base) + " to " +
          QuantumNumberValueText(series.jTo, jLower.base);
  static constexpr const char *kLogic[] = {"not used", "AND", "OR"};
  auto constraints = [&](bool upper) {
    const LevelFilter &f = series.constraints;
    const QuantumNumberScheme scheme = SchemeOf(doc, upper ? doc.UpperType() : doc.groundType);
    const auto &logic = upper ? f.upperLogic : f.groundLogic;
    for (std::size_t i = 0; i < logic.size() && i < scheme.names.size(); ++i) {
      if (logic[i] != kLogicAnd && logic[i] != kLogicOr) continue;
      text += upper ? "; Ex: " : "; Gr: ";
      text += scheme.names[i] + " " + kLogic[logic[i]] + " " +
              QuantumNumberValueText((upper ? f.upperMax : f.groundMax)[i], scheme.bases[i]) +
              " " +
              QuantumNumberValueText((upper ? f.upperMin : f.groundMin)[i], scheme.bases[i]);
    }
  };
  constraints(true);
  constraints(false);
  if (series.halfWidth > 0.0) text += "; half-width " + RoundTripText(series.halfWidth);
  return text;
}

// Takes the first nonzero of |params[1]|, |params[2]| and |params[5]|, a missing or non-finite
// parameter counting as 0, and scales it by kDefaultHalfWidthDopplers. hypot runs only when
// param(1) is 0, so it yields param(2). If all three are zero the result is 0, and with that
// half-width NearestPeak returns no peak.
double DefaultHalfWidth(const CKestrelDoc &doc) {
  auto param = [&](std::size_t i) {
    return i < doc.params.size() && std::isfinite(doc.params[i]) ? std::fabs(doc.params[i]) : 0.0;
  };
  double width = param(1);
  if (width == 0.0) width = std::hypot(param(1), param(2));
  if (width == 0.0) width = param(5);
  return kDefaultHalfWidthDopplers * width;
}

// A series' own positive half-width wins over the document default.
double HalfWidthOf(const CKestrelDoc &doc, const LoomisWoodSeries &series) {
  return series.halfWidth > 0.0 ? series.halfWidth : DefaultHalfWidth(doc);
}

std::vector<LoomisWoodMember> FindMembers(const CKestrelDoc &doc,
                                          const LoomisWoodSeries &series) {
  std::vector<LoomisWoodMember> members;
  const JIndex jl = JOf(doc, doc.groundType);
  const JIndex ju = JOf(doc, doc.UpperType());
  if (jl.index < 0 || ju.index < 0) return members;
  const auto jlAt = static_cast<std::size_t>(jl.index);
  const auto juAt = static_cast<std::size_t>(ju.index);
  // J' - J'' = deltaJ in stored values of both bases.
  const long long wanted = static_cast<long long>(series.deltaJ) * jl.base * ju.base;
  const ConstraintSet upperSet = UpperConstraints(series.constraints);
  const ConstraintSet groundSet = GroundConstraints(series.constraints);

  // Keyed by stored J'', so members come out in ascending J''. Each key keeps the line of greatest
  // intensity, or the earlier line on a tie.
  std::map<int, int> strongest;  // J'' -> line
  for (std::size_t i = 0; i < doc.transitions.size(); ++i) {
    if (!ValidLine(doc, static_cast<int>(i))) continue;
    const CTransition &t = doc.transitions[i];
    const CState &lower = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CState &upper = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    // A level with too few labels to hold J is skipped, not indexed.
    if (lower.qn.size() <= jlAt || upper.qn.size() <= juAt) continue;
    const int j = lower.qn[jlAt];
    if (j < series.jFrom || j > series.jTo) continue;
    if (static_cast<long long>(upper.qn[juAt]) * jl.base - static_cast<long long>(j) * ju.base !=
        wanted)
      continue;
    if (!LevelPasses(upperSet, upper) || !LevelPasses(groundSet, lower)) continue;
    const auto [at, fresh] = strongest.emplace(j, static_cast<int>(i));
    if (!fresh && doc.transitions[static_cast<std::size_t>(at->second)].intensity < t.intensity)
      at->second = static_cast<int>(i);
  }

  // Outside microwave mode Te is added so that calculated is absolute, like the measured
  // frequencies it is compared with.
  const double te = doc.microwave ? 0.0 : doc.Te;
  const int nUpper = doc.QNCount(doc.UpperType());
  const int nLower = doc.QNCount(doc.groundType);
  for (const auto &[j, index] : strongest) {
    const CTransition &t = doc.transitions[static_cast<std::size_t>(index)];
    LoomisWoodMember m;
    m.jLower = j;
    m.transition = index;
    m.calculated = t.frequency + te;
    m.intensity = t.intensity;
    const CState &lower = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CState &upper = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    // Keeps at most QNCount labels of each level type, or fewer when the level holds fewer.
    m.upperQN.assign(upper.qn.begin(),
                     upper.qn.begin() + std::min<std::ptrdiff_t>(nUpper, std::ssize(upper.qn)));
    m.lowerQN.assign(lower.qn.begin(),
                     lower.qn.begin() + std::min<std::ptrdiff_t>(nLower, std::ssize(lower.qn)));
    // Without a record, the member keeps the LoomisWoodMember defaults for list, positioned and
    // measured.
    if (const AssignmentMatch found = FindRecord(doc, t)) {
      m.list = found.list;
      m.positioned = found.record->positioned != 0;
      m.measured = found.record->measuredFrequency;
    }
    members.push_back(std::move(m));
  }
  return members;
}

std::string MemberLabel(const CKestrelDoc &doc, const LoomisWoodMember &member) {
  auto values = [](const QuantumNumberScheme &scheme, const std::vector<int> &qn) {
    std::string text;
    for (std::size_t i = 0; i < qn.size(); ++i) {
      if (i > 0) text += ' ';
      // A label without a base in the scheme is written with base 1.
      text += QuantumNumberValueText(qn[i], i < scheme.bases.size() ? scheme.bases[i] : 1);
    }
    return text;
  };
  return values(SchemeOf(doc, doc.UpperType()), member.upperQN) + " - " +
         values(SchemeOf(doc, doc.groundType), member.lowerQN);
}

double ClickPosition(const CKestrelDoc &doc, double f, double tolerance, bool snap) {
  // Returns f unchanged unless snapping is asked for, a trace exists and the tolerance is positive
  // (NaN fails this test too); f is also kept when SnapToPeak finds no peak.
  if (!snap || doc.traces.empty() || !(tolerance > 0.0)) return f;
  const std::optional<double> peak = SnapToPeak(doc.traces, f, tolerance);
  return peak ? *peak : f;
}

std::optional<double> NearestPeak(const CKestrelDoc &doc, const LoomisWoodMember &member,
                                  double halfWidth) {
  if (doc.traces.empty() || !(halfWidth > 0.0)) return std::nullopt;
  // Searches around the member's calculated frequency, Te included, within the given half-width.
  return SnapToPeak(doc.traces, member.calculated, halfWidth);
}

MemberEdit AssignMember(CKestrelDoc &doc, const LoomisWoodMember &member, double measured) {
  if (!ValidLine(doc, member.transition) || !std::isfinite(measured)) return MemberEdit::Failed;
  const CTransition &t = doc.transitions[static_cast<std::size_t>(member.transition)];
  // An active, positioned record of the pair only gets its measured frequency replaced, keeping
  // every other field. An inactive record or an unpositioned one goes through AssignOne like a new
  // assignment.
  if (const AssignmentMatch found = FindRecord(doc, t);
      found.list == AssignmentList::Active && found.record->positioned != 0) {
    found.record->measuredFrequency = measured;
    doc.UpdateAllViews();
    return MemberEdit::Moved;
  }
  LineMatch match;
  match.transition = member.transition;
  match.calculated = member.calculated;
  match.entry.measured = measured;
  // AssignOne's result is reduced to Assigned or Failed.
  return AssignOne(doc, match, false) == AssignEffect::Failed ? MemberEdit::Failed
                                                               : MemberEdit::Assigned;
}

MemberEdit RemoveMember(CKestrelDoc &doc, const LoomisWoodMember &member) {
  if (!ValidLine(doc, member.transition)) return MemberEdit::Failed;
  const AssignmentMatch found =
      FindRecord(doc, doc.transitions[static_cast<std::size_t>(member.transition)]);
  if (!found) return MemberEdit::Nothing;
  // A pick's lists may point at the record; they must not outlive it.
  for (auto *pointers : {&doc.nearbyAssignments, &doc.candidateLines})
    pointers->erase(std::remove(pointers->begin(), pointers->end(), found.record),
                    pointers->end());
  auto &list = found.list == AssignmentList::Active ? doc.activeAssignments
                                                    : doc.inactiveAssignments;
  // found.index is the record's position in this list; erasing it shifts every later record down
  // by one.
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(found.index));
  doc.UpdateAllViews();
  return MemberEdit::Removed;
}

// Copies every record of both lists by value, so later edits through the document's pointers leave
// the snapshot alone; it must be taken before the edit it is to undo. fit marks whether undoing
// the step also undoes the fitted constants.
void AssignmentUndo::Push(const CKestrelDoc &doc, bool fit) {
  Step step;
  step.fit = fit;
  for (const auto &r : doc.activeAssignments) step.active.push_back(*r);
  for (const auto &r : doc.inactiveAssignments) step.inactive.push_back(*r);
  steps_.push_back(std::move(step));
}

// Returns false with nothing changed when no step is stored. The restored records are new objects,
// so any pointer taken earlier is stale, which is why the pick state is cleared before the lists
// are rebuilt.
bool AssignmentUndo::Undo(CKestrelDoc &doc) {
  if (steps_.empty()) return false;
  Step step = std::move(steps_.back());
  steps_.pop_back();
  // A pick in progress points into the lists being replaced.
  doc.nearbyAssignments.clear();
  doc.candidateLines.clear();
  doc.pickCandidates.clear();
  doc.assignPending = 0;
  doc.activeAssignments.clear();
  doc.inactiveAssignments.clear();
  for (CAssignment &r : step.active)
    doc.activeAssignments.push_back(std::make_unique<CAssignment>(std::move(r)));
  for (CAssignment &r : step.inactive)
    doc.inactiveAssignments.push_back(std::make_unique<CAssignment>(std::move(r)));
  // The fit's constants go back through the document's own undo, which
  // recalculates and so re-tracks the restored records.
  if (step.fit && doc.CanUndoConstants())
    doc.UndoConstants();
  else
    doc.UpdateAllViews();
  return true;
}

}  // namespace kestrel::app
