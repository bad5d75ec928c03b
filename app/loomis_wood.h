// A Loomis-Wood series: the lines of one branch of one sub-band, J'' running,
// each cut out of the measured spectrum around its calculated position so
// that the true lines of the series line up even when the prediction is off
// by many line widths; and the one-click rules that assign, move and remove
// a member's measured position.
//
// A series is written as clauses separated by ';' (the window and
// `kestrel-cli plot --loomis-wood` read the same text):
//
//   branch R                  P, Q or R: J' - J'' = -1, 0, +1
//   J'' runs from 1 to 20     the lower level's J, both ends included
//   Ex: Ka AND 1 1            a constraint on the upper level, in the level
//   Gr: Ka OR 0 0             browser's line form "name logic max min"
//   half-width 0.05           half the frequency span of a strip (optional)
//
// Names are the model's quantum-number names; values may be written 5/2.
// Without a half-width a strip spans 20 Doppler widths either side of its
// line (20 line widths when the Doppler width is 0).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/assignment.h"
#include "document/level_filter.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// Strip half-widths in units of the Doppler width when none is given.
inline constexpr double kDefaultHalfWidthDopplers = 20.0;

struct LoomisWoodSeries {
  // Constraints of both levels, as the level browser keeps them; the energy
  // window is not used.
  LevelFilter constraints{0, 0};
  // J'' range, stored values (value times the J's base), both inclusive.
  int jFrom = 0;
  int jTo = 0;
  // J' - J'' in units of J (not stored values): -1 P, 0 Q, +1 R.
  int deltaJ = 1;
  // Half the frequency span of a strip; 0 takes DefaultHalfWidth.
  double halfWidth = 0.0;
};

// Reads a series for the document's model (see above). False, with the
// reason in error, for an unknown clause or name, a value the quantum
// number cannot take, a missing J'' range or a model without a "J".
bool ParseSeries(const CKestrelDoc &doc, std::string_view text, LoomisWoodSeries &series,
                 std::string &error);
// The series as ParseSeries reads it back.
std::string SeriesText(const CKestrelDoc &doc, const LoomisWoodSeries &series);

// 20 Doppler widths (params[1]); 20 line widths when that is 0; 20 plot
// resolutions when both are 0.
double DefaultHalfWidth(const CKestrelDoc &doc);
double HalfWidthOf(const CKestrelDoc &doc, const LoomisWoodSeries &series);

// One line of the series.
struct LoomisWoodMember {
  int jLower = 0;        // stored value of J''
  int transition = -1;   // index into the document's stick list
  double calculated = 0.0;  // absolute (Te added in electronic mode)
  double intensity = 0.0;
  std::vector<int> upperQN;  // stored quantum numbers of both levels
  std::vector<int> lowerQN;
  // The record of this level pair, when one is listed.
  AssignmentList list = AssignmentList::None;
  bool positioned = false;
  double measured = 0.0;  // absolute, when positioned
};

// The members in ascending J'': for each J'' of the range the strongest
// line whose levels pass the constraints and whose J' - J'' is the
// branch's. A J'' without such a line has no member. Empty without a
// calculation.
std::vector<LoomisWoodMember> FindMembers(const CKestrelDoc &doc, const LoomisWoodSeries &series);

// "J' Ka' Kc' - J'' Ka'' Kc''" values as the line lists write them:
// "8 0 8 - 9 0 9".
std::string MemberLabel(const CKestrelDoc &doc, const LoomisWoodMember &member);

// Where a click at absolute frequency f puts a measured position: the top
// of the nearest peak of the traces within tolerance when snap is on and
// one lies there (the spectrum view's snapping), f otherwise.
double ClickPosition(const CKestrelDoc &doc, double f, double tolerance, bool snap);
// The peak top nearest to the member's calculated position within the
// half-width; nothing when there is none.
std::optional<double> NearestPeak(const CKestrelDoc &doc, const LoomisWoodMember &member,
                                  double halfWidth);

enum class MemberEdit { Assigned, Moved, Removed, Nothing, Failed };

// A click on a member's strip at absolute position `measured`. An active,
// positioned record of the pair has its measured position moved (its
// uncertainty and blend group stay); otherwise the member is assigned
// exactly as a double click on its line, the pick dialog's OK and the
// positioning click do (AssignOne).
MemberEdit AssignMember(CKestrelDoc &doc, const LoomisWoodMember &member, double measured);
// Removes the record of the member's level pair from whichever list holds it.
MemberEdit RemoveMember(CKestrelDoc &doc, const LoomisWoodMember &member);

// What an undo gives back: both record lists as they were before an edit,
// and for a fit also the constants (through the document's constants undo).
class AssignmentUndo {
 public:
  // Remembers the lists before an assignment edit (fit false) or an
  // accepted fit (fit true).
  void Push(const CKestrelDoc &doc, bool fit);
  bool CanUndo() const { return !steps_.empty(); }
  // Forgets the last Push (the edit or fit it was made for did not happen).
  void DropLast() {
    if (!steps_.empty()) steps_.pop_back();
  }
  // Restores the last remembered lists (after a fit, the constants too,
  // which recalculates); true when something was undone.
  bool Undo(CKestrelDoc &doc);
  // The last step was a fit.
  bool LastWasFit() const { return !steps_.empty() && steps_.back().fit; }
  void Clear() { steps_.clear(); }

 private:
  struct Step {
    std::vector<CAssignment> active;
    std::vector<CAssignment> inactive;
    bool fit = false;
  };
  std::vector<Step> steps_;
};

}  // namespace kestrel::app
