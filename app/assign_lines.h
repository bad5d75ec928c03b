// Assigning a list of measured lines to a calculated project in one go.
//
// Each entry of a line list names a transition by the labels of its two
// levels. After a calculation every entry is matched to the one stick whose
// levels carry exactly these quantum numbers, and becomes an assignment
// record the way the desktop program makes one: a pick at the line's
// position (PickNear), the pick dialog's OK with that line alone kept
// (ApplyPick, so the add-or-replace rule applies), and the positioning
// click at the measured frequency (SetMeasuredFrequency).
//
// All or nothing: when any entry cannot be used the document is left as it
// was, unless the caller asks to skip such entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/line_list.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// What adding one record did to the document's lists (the add-or-replace
// rule of the pick).
enum class AssignEffect {
  Added,          // a new record at the end of its list
  Replaced,       // the record of the same level pair in that list replaced in place
  MovedToActive,  // the pair was inactive; now active, at the end
  LeftActive,     // asked for inactive, but the pair is active: nothing changed
  Failed,         // the line could not be picked (a stick list out of step)
};
const char *AssignEffectText(AssignEffect effect);

// One entry matched to a transition.
struct LineMatch {
  LineListEntry entry;
  int transition = -1;      // index into the document's stick list
  double calculated = 0.0;  // absolute: Te added in electronic mode
  double residual() const { return calculated - entry.measured; }
  AssignEffect effect = AssignEffect::Added;  // set once applied
};

struct LineListMatch {
  std::vector<LineMatch> matched;         // in file order
  std::vector<LineListProblem> problems;  // in file order
};

// Matches parsed entries against the document's current stick list. An
// entry is unusable when no stick, or more than one, has its labels, or
// when an earlier entry already names the same stick (the later one would
// silently replace the earlier record).
LineListMatch MatchLineList(const CKestrelDoc &doc, const LineListParse &parsed);

struct AssignLinesOptions {
  bool toInactive = false;    // make the records inactive (kept, not fitted)
  bool skipUnusable = false;  // assign what can be used instead of nothing
};

struct AssignLinesResult {
  LineListMatch match;
  // True when the matched entries were assigned; false when nothing was
  // changed because some entry cannot be used (and skipUnusable was off) or
  // no entry can be used at all.
  bool applied = false;
  int entries() const { return static_cast<int>(match.matched.size() + match.problems.size()); }
};

// Parses text, matches it against the document (which must be calculated)
// and, when allowed, assigns every matched entry in file order. Records of
// the project that still wait for their measured position keep waiting:
// the positions given here belong to the new records alone.
AssignLinesResult AssignLineList(CKestrelDoc &doc, std::string_view text,
                                 const AssignLinesOptions &options);

// Why nothing was assigned, for a result that was not applied although the
// list held entries: none of them can be used, or some cannot and the
// caller did not ask to skip them (skipOption names how the front end asks
// for that, e.g. "--skip-unmatched").
std::string NothingAssignedText(const AssignLinesResult &result, std::string_view skipOption);

// Gives one matched entry its record, as the pick and the positioning click
// do; returns what that did to the lists.
AssignEffect AssignOne(CKestrelDoc &doc, const LineMatch &match, bool toInactive);

}  // namespace kestrel::app
