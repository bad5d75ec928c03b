// The level browser's selection of transitions and levels.
//
// A constraint concerns quantum number i of a level's combined array (block
// values first, then labels). Its logic is 0 "not used", 1 "AND" or 2 "OR";
// maximum and minimum are stored integers in the quantum number's own scale
// (value times QNBase), both inclusive.
#pragma once

#include <cstdint>
#include <vector>

#include "document/state.h"

namespace kestrel {

class CKestrelDoc;

enum FilterLogic : int { kLogicUnused = 0, kLogicAnd = 1, kLogicOr = 2 };

class LevelFilter {
 public:
  // nUpper and nGround size the constraint arrays (all zero).
  LevelFilter(int nUpper, int nGround);
  virtual ~LevelFilter() = default;

  // Nonzero: the main plot highlights the matching transitions.
  int project = 0;
  // Energy window, absolute frequencies in the working unit.
  double energyMax = 0.0;
  double energyMin = 0.0;
  // Highlight pen colour, red in the low byte.
  std::uint32_t color = 0;
  // Nonzero: the energy window applies.
  int energyLimited = 0;
  int nUpperQN = 0;
  int nGroundQN = 0;
  std::vector<int> upperLogic;
  std::vector<int> groundLogic;
  std::vector<int> groundMax;
  std::vector<int> upperMax;
  std::vector<int> groundMin;
  std::vector<int> upperMin;
};

// A view onto one set of constraints (count entries of each array).
struct ConstraintSet {
  const int *logic = nullptr;
  const int *maximum = nullptr;
  const int *minimum = nullptr;
  int count = 0;
};

ConstraintSet UpperConstraints(const LevelFilter &filter);
ConstraintSet GroundConstraints(const LevelFilter &filter);

// The level test: true when the level passes one set of constraints (an OR
// that holds selects; otherwise every AND must hold; no constraint in use
// selects everything). A constraint whose index lies beyond the level's
// quantum numbers is treated as not used.
bool LevelPasses(const ConstraintSet &constraints, const CState &level);

// True when the transition with the given stored frequency and levels is
// selected: the energy window (limits absolute, so Te is subtracted from them
// unless microwave), then the upper and ground constraints judged together.
bool MatchesTransition(const LevelFilter &filter, double frequency, const CState &upperLevel,
                       const CState &groundLevel, double te, bool microwave);

// The same for a line of the document's stick list. False when the line's
// level indices do not address existing levels.
bool MatchesTransition(const LevelFilter &filter, const CTransition &transition,
                       const CKestrelDoc &doc);

}  // namespace kestrel
