// Assignment records: one measured line position tied to one level pair.
//
// This header holds the record layout only; the operations that create,
// replace and re-track records belong to the document.
#pragma once

#include <cstddef>
#include <vector>

#include "document/state.h"

namespace kestrel {

// How a record finds its levels again after the constants change.
enum class CaptureMode : int {
  EnergyOrdered = 0,       // "Energy ordered": keeps its rank within the block
  Default = 1,             // "Default": keeps its solver column
  WavefunctionLinear = 2,  // "Wavefunction, linear": nearest eigenvector, rank kept
  WavefunctionSquare = 3,  // "Wavefuncton, square": nearest eigenvector, rank follows
};

// Menu texts of the capture modes, indexed by the CaptureMode value (spelling as shown).
inline constexpr const char *kCaptureModeNames[] = {"Energy ordered", "Default",
                                                    "Wavefunction, linear", "Wavefuncton, square"};

// One assigned line. Both snapshots are owned by value; copying a record
// copies them deeply.
struct CAssignment {
  // Line strength of the pair as last computed (Inten's float widened); 0
  // when the pair has no allowed strength.
  double intensity = 0.0;
  // 0 until the measured frequency has been given by a click, then 1.
  int positioned = 0;
  // Upper level: an excited-state level, or a ground-state level in microwave mode.
  CState upper;
  // Lower level, always a ground-state level.
  CState lower;
  // Entries of lower.qn: QNnumG + QNnumB of the ground type.
  int lowerQNCount = 0;
  // Entries of upper.qn: QNnumG + QNnumB of the upper state's type.
  int upperQNCount = 0;
  // upper.energy - lower.energy, without Te.
  double calcFrequency = 0.0;
  // Measured position: absolute (Te included) in electronic mode, as
  // clicked in microwave mode; 0 until positioned.
  double measuredFrequency = 0.0;
  // Uncertainty of the measured position (1 sigma, working unit); 0 means
  // "not set", and the fit then gives the line unit weight.
  double sigma = 0.0;
  // Blend group: records with the same nonzero number share one measured
  // line, which the fit compares with the intensity-weighted mean of their
  // calculated positions. 0: the record is a line of its own.
  int blend = 0;

  bool HasSigma() const { return sigma > 0.0; }
};

// Which of the document's two lists holds a record.
enum class AssignmentList : int {
  None = 0,      // in neither list
  Active = 1,    // activeAssignments: fitted
  Inactive = 2,  // inactiveAssignments: kept, not fitted
};

// Result of a search for a level pair: the record, its list and its place.
struct AssignmentMatch {
  CAssignment *record = nullptr;
  AssignmentList list = AssignmentList::None;
  std::size_t index = 0;

  explicit operator bool() const { return record != nullptr; }
};

// The two lists of the pick and edit dialog ("Assigned" and "Removed"). The
// dialog only reorders records and moves them between the lists; it never
// creates or destroys one, and the document owns every record listed.
struct AssignmentDialogLists {
  std::vector<CAssignment *> assigned;
  std::vector<CAssignment *> removed;

  bool empty() const { return assigned.empty() && removed.empty(); }
};

}  // namespace kestrel
