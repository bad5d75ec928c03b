/*
 * Judges levels and transitions against a LevelFilter. UpperConstraints and GroundConstraints
 * expose the filter's arrays as ConstraintSet views. A Verdict gathers OR and AND results over one
 * or more sets, and Selected turns them into a yes or no. The transition test applies the energy
 * window first, then judges the upper and ground sets together, so an OR that holds in either set
 * selects. The document overload checks the stick's level indices before dereferencing them.
 */
#include "document/level_filter.h"

#include <algorithm>

#include "document/document.h"

namespace kestrel {
namespace {

// Running verdict over any number of constraints.
struct Verdict {
  // Set once any OR constraint holds; andExists records that an AND was seen, and andFailed that
  // one of them did not hold.
  bool orHolds = false;
  bool andExists = false;
  bool andFailed = false;

  void Add(const ConstraintSet &set, const CState &level) {
    // Entries past the level's quantum numbers are never visited, so they count as unused.
    const int n = std::min<int>(set.count, static_cast<int>(level.qn.size()));
    for (int i = 0; i < n; ++i) {
      const int q = level.qn[i];
      // Both bounds are inclusive: with minimum 2 and maximum 4, stored values 2, 3 and 4 pass.
      const bool inside = q <= set.maximum[i] && q >= set.minimum[i];
      if (set.logic[i] == kLogicOr) {
        if (inside) orHolds = true;
      } else if (set.logic[i] == kLogicAnd) {
        andExists = true;
        if (!inside) andFailed = true;
      }
    }
  }
  // With no OR satisfied and no AND present, nothing in use can reject: that
  // is the "all logic unused" case. An OR that does not hold, with no AND
  // beside it, still rejects.
  bool Selected(bool anyOr) const {
    // Example: a failing OR beside a holding AND gives orHolds false, andExists true and andFailed
    // false, so the level is selected.
    if (orHolds) return true;
    if (andExists) return !andFailed;
    return !anyOr;
  }
};

// Counts an OR even when it fails, which separates "nothing in use" from "an OR present but none
// hold".
bool AnyOr(const ConstraintSet &set, const CState &level) {
  const int n = std::min<int>(set.count, static_cast<int>(level.qn.size()));
  for (int i = 0; i < n; ++i)
    if (set.logic[i] == kLogicOr) return true;
  return false;
}

}  // namespace

// Negative counts clamp to zero, leaving every constraint array empty.
LevelFilter::LevelFilter(int nUpper, int nGround)
    : nUpperQN(std::max(nUpper, 0)),
      nGroundQN(std::max(nGround, 0)),
      upperLogic(nUpperQN, 0),
      groundLogic(nGroundQN, 0),
      groundMax(nGroundQN, 0),
      upperMax(nUpperQN, 0),
      groundMin(nGroundQN, 0),
      upperMin(nUpperQN, 0) {}

ConstraintSet UpperConstraints(const LevelFilter &f) {
  // The count is capped by every array's size, so a vector shorter than nUpperQN is never read
  // past its end; the pointers live only as long as the filter's vectors are not resized.
  const int n =
      std::min({f.nUpperQN, static_cast<int>(f.upperLogic.size()),
                static_cast<int>(f.upperMax.size()), static_cast<int>(f.upperMin.size())});
  return {f.upperLogic.data(), f.upperMax.data(), f.upperMin.data(), std::max(n, 0)};
}

ConstraintSet GroundConstraints(const LevelFilter &f) {
  const int n =
      std::min({f.nGroundQN, static_cast<int>(f.groundLogic.size()),
                static_cast<int>(f.groundMax.size()), static_cast<int>(f.groundMin.size())});
  return {f.groundLogic.data(), f.groundMax.data(), f.groundMin.data(), std::max(n, 0)};
}

bool LevelPasses(const ConstraintSet &constraints, const CState &level) {
  Verdict v;
  v.Add(constraints, level);
  return v.Selected(AnyOr(constraints, level));
}

bool MatchesTransition(const LevelFilter &filter, double frequency, const CState &upperLevel,
                       const CState &groundLevel, double te, bool microwave) {
  if (filter.energyLimited) {
    // Example: a window of 22600 to 22700 with Te 22500 accepts stored frequencies 100 to 200; in
    // microwave mode the limits are used unchanged.
    const double shift = microwave ? 0.0 : te;
    if (frequency < filter.energyMin - shift || frequency > filter.energyMax - shift) return false;
  }
  const ConstraintSet upper = UpperConstraints(filter);
  const ConstraintSet ground = GroundConstraints(filter);
  Verdict v;
  v.Add(upper, upperLevel);
  v.Add(ground, groundLevel);
  // Judged as one verdict: an OR holding on the ground side selects even when an upper AND fails.
  return v.Selected(AnyOr(upper, upperLevel) || AnyOr(ground, groundLevel));
}

bool MatchesTransition(const LevelFilter &filter, const CTransition &t, const CKestrelDoc &doc) {
  if (t.groundIndex < 0 || t.groundIndex >= static_cast<int>(doc.groundLevels.size()) ||
      t.excitedIndex < 0 || t.excitedIndex >= static_cast<int>(doc.excitedLevels.size()))
    return false;
  return MatchesTransition(filter, t.frequency, *doc.excitedLevels[t.excitedIndex],
                           *doc.groundLevels[t.groundIndex], doc.Te, doc.microwave != 0);
}

}  // namespace kestrel
