/*
 * Turns a parsed line list into assignment records on a calculated document. MatchLineList keys
 * every stick with in-range level indices by the upper level's quantum numbers followed by the
 * lower level's, and pairs each entry with exactly one stick. AssignLineList then changes nothing,
 * or passes every match in file order to AssignOne. AssignOne replays PickNear, ApplyPick and
 * SetMeasuredFrequency on the document in that order, clearing doc.assignPending around them.
 */
#include "app/assign_lines.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "document/document.h"
#include "base/text_format.h"

namespace kestrel::app {
namespace {

// The first count quantum numbers of a level (fewer only in a damaged state).
void AppendKey(std::vector<int> &key, const CState &level, int count) {
  // Missing numbers are padded with 0, so every key part has exactly count entries and the upper
  // and lower parts always split at the same place.
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    key.push_back(k < level.qn.size() ? level.qn[k] : 0);
  }
}

bool ValidTransition(const CKestrelDoc &doc, const CTransition &t) {
  return t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < doc.groundLevels.size() &&
         t.excitedIndex >= 0 && static_cast<std::size_t>(t.excitedIndex) < doc.excitedLevels.size();
}

// The snapshot was taken of exactly this level.
bool SnapshotOf(const CState &snapshot, const CState &level, int qnCount) {
  // Energy and rank must match too, so a record made for another level with the same labels is not
  // taken for this one.
  return snapshot.SameLevel(level, qnCount) && snapshot.energy == level.energy &&
         snapshot.rank == level.rank;
}

}  // namespace

const char *AssignEffectText(AssignEffect effect) {
  switch (effect) {
    case AssignEffect::Added:
      return "added";
    case AssignEffect::Replaced:
      return "replaced";
    case AssignEffect::MovedToActive:
      return "made active";
    case AssignEffect::LeftActive:
      return "already active, left as it was";
    case AssignEffect::Failed:
      return "could not be picked";
  }
  return "";
}

LineListMatch MatchLineList(const CKestrelDoc &doc, const LineListParse &parsed) {
  LineListMatch result;
  result.problems = parsed.problems;
  const int nUpper = doc.QNCount(doc.UpperType());
  const int nLower = doc.QNCount(doc.groundType);
  // calculated adds Te in electronic mode so that it compares with the absolute measured values of
  // the list; AssignOne takes Te off again before positioning.
  const double te = doc.microwave ? 0.0 : doc.Te;

  // Labels of both levels -> the sticks that carry them.
  std::map<std::vector<int>, std::vector<int>> byLabels;
  std::vector<int> key;
  for (std::size_t i = 0; i < doc.transitions.size(); ++i) {
    const CTransition &t = doc.transitions[i];
    if (!ValidTransition(doc, t)) continue;
    key.clear();
    AppendKey(key, *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)], nUpper);
    AppendKey(key, *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)], nLower);
    byLabels[key].push_back(static_cast<int>(i));
  }

  std::map<int, int> lineOfTransition;
  for (const LineListEntry &entry : parsed.entries) {
    // Entry labels are joined in the same upper-then-lower order: upper {3, 1} and lower {2, 0}
    // give {3, 1, 2, 0}. An entry with a different number of labels than the model's counts finds
    // nothing.
    key = entry.upper;
    key.insert(key.end(), entry.lower.begin(), entry.lower.end());
    const auto found = byLabels.find(key);
    if (found == byLabels.end()) {
      result.problems.push_back(
          {entry.lineNumber, "no transition has these quantum numbers (in this calculation)"});
      continue;
    }
    if (found->second.size() > 1) {
      result.problems.push_back(
          {entry.lineNumber,
           Format("%d transitions have these quantum numbers; the line cannot be told apart",
                  static_cast<int>(found->second.size()))});
      continue;
    }
    const int transition = found->second.front();
    // The first entry to name a transition claims it; a later one is reported with the earlier
    // line number and skipped, so no record is silently replaced.
    const auto [earlier, fresh] = lineOfTransition.emplace(transition, entry.lineNumber);
    if (!fresh) {
      result.problems.push_back(
          {entry.lineNumber, Format("the same transition as line %d", earlier->second)});
      continue;
    }
    LineMatch match;
    match.entry = entry;
    match.transition = transition;
    match.calculated = doc.transitions[static_cast<std::size_t>(transition)].frequency + te;
    result.matched.push_back(std::move(match));
  }
  // Parse problems and match problems were appended in two passes. The stable sort merges them
  // into file order and keeps several problems of one line in the order they were found.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const LineListProblem &a, const LineListProblem &b) {
                     return a.lineNumber < b.lineNumber;
                   });
  return result;
}

std::string NothingAssignedText(const AssignLinesResult &result, std::string_view skipOption) {
  if (result.match.matched.empty())
    return Format(
        "none of the %d lines can be used; nothing was assigned and the project is unchanged.",
        result.entries());
  // skipOption is printed with an explicit length because a string_view need not end in a NUL.
  return Format(
      "%d of %d lines cannot be used; nothing was assigned and the project is unchanged (%.*s "
      "assigns the others).",
      static_cast<int>(result.match.problems.size()), result.entries(),
      static_cast<int>(skipOption.size()), skipOption.data());
}

AssignEffect AssignOne(CKestrelDoc &doc, const LineMatch &match, bool toInactive) {
  if (match.transition < 0 || static_cast<std::size_t>(match.transition) >= doc.transitions.size())
    return AssignEffect::Failed;
  const CTransition t = doc.transitions[static_cast<std::size_t>(match.transition)];
  if (!ValidTransition(doc, t)) return AssignEffect::Failed;
  const CState &lower = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
  const CState &upper = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];

  // The double click, on the line itself. Any positive tolerance finds it;
  // a tiny one keeps the other candidates (lines at the very same
  // frequency) few, and they are dropped below as a user would drop them.
  doc.assignPending = 0;
  // A stick at 20000 gets a tolerance of 2e-5; taking the max with 1 keeps the tolerance positive
  // for a stick at or near 0.
  const double tolerance = 1e-9 * std::max(1.0, std::fabs(t.frequency));
  const AssignmentDialogLists offered = doc.PickNear(t.frequency, tolerance);
  CAssignment *mine = nullptr;
  // Only a candidate whose stored snapshots are exactly this stick's two levels is kept; other
  // lines at the same frequency are left out of the pick.
  for (CAssignment *candidate : offered.assigned)
    if (SnapshotOf(candidate->lower, lower, candidate->lowerQNCount) &&
        SnapshotOf(candidate->upper, upper, candidate->upperQNCount)) {
      mine = candidate;
      break;
    }
  if (mine == nullptr) {
    doc.ApplyPick(false, {});
    return AssignEffect::Failed;
  }

  AssignEffect effect = AssignEffect::Added;
  // The effect is read before ApplyPick changes the lists. No record of the pair gives Added. An
  // active one gives Replaced, or LeftActive when inactive was asked. An inactive one gives
  // MovedToActive, or Replaced when inactive was asked.
  switch (doc.FindAssignment(*mine).list) {
    case AssignmentList::None:
      break;
    case AssignmentList::Active:
      effect = toInactive ? AssignEffect::LeftActive : AssignEffect::Replaced;
      break;
    case AssignmentList::Inactive:
      effect = toInactive ? AssignEffect::Replaced : AssignEffect::MovedToActive;
      break;
  }

  // The pick dialog's OK with this line alone in "Assigned" (or "Removed").
  AssignmentDialogLists kept;
  (toInactive ? kept.removed : kept.assigned).push_back(mine);
  if (!doc.ApplyPick(true, kept)) return AssignEffect::Failed;
  // The dropped candidate is gone; nothing waits for a position.
  if (effect == AssignEffect::LeftActive) {
    doc.assignPending = 0;
    return effect;
  }

  // The positioning click. It positions every waiting record; records that
  // were already waiting in the project are not this line's and keep waiting.
  std::vector<CAssignment *> shielded;
  // Every other record with positioned 0 is set to 1 for the call and reset to 0 after it; mine
  // stays at 0, so only its record takes the measured position.
  for (auto *list : {&doc.activeAssignments, &doc.inactiveAssignments})
    for (auto &r : *list)
      if (r->positioned == 0 && r.get() != mine) {
        r->positioned = 1;
        shielded.push_back(r.get());
      }
  doc.assignPending = 0;
  // The list's measured values are absolute, so in electronic mode Te is taken off: 15012.3 with
  // Te 15000 is passed as 12.3.
  doc.SetMeasuredFrequency(doc.microwave ? match.entry.measured : match.entry.measured - doc.Te);
  for (CAssignment *r : shielded) r->positioned = 0;
  return effect;
}

AssignLinesResult AssignLineList(CKestrelDoc &doc, std::string_view text,
                                 const AssignLinesOptions &options) {
  AssignLinesResult result;
  const LineListParse parsed =
      ParseLineList(text, SchemeOf(doc, doc.UpperType()), SchemeOf(doc, doc.groundType));
  result.match = MatchLineList(doc, parsed);
  if (result.match.matched.empty()) return result;
  // Parse problems count too, so one unreadable line blocks the whole list unless skipUnusable is
  // set.
  if (!result.match.problems.empty() && !options.skipUnusable) return result;
  for (LineMatch &match : result.match.matched)
    match.effect = AssignOne(doc, match, options.toInactive);
  result.applied = true;
  return result;
}

}  // namespace kestrel::app
