// Assigned lines in the line file of the field's catalogue fitting programs
// (".lin", io/lin_format.h): reading one into a project's assignment and
// writing the active assignment as one.
//
// Fields. Each level's labels go into the quantum-number fields in the
// model's label order (QNName 0, 1, ...): the upper level's in fields 1 to
// k, the lower level's in fields k+1 to 2k, k being the larger of the two
// label counts (at most 6); the fields after them are blank. Whole-number
// labels are written as they are. A label stored in halves (QNBase 2)
// whose values are half-integers in this calculation is written as the
// field's users write J and F: value + 1/2 (J = 5/2 is written 3); one
// whose values are whole numbers (a K stored in halves) is written as its
// value. A label whose values are both is refused, and so are models with
// more than six labels per level or a base other than 1 and 2.
//
// Frequencies and uncertainties are in MHz in the file, converted from and
// to the project's working unit (cm-1: 29979.2458 MHz; GHz: 1000 MHz).
// Consecutive lines with the same frequency are a blend; the blend weights
// written are the members' intensity weights, and on reading Kestrel
// weights a blend by the calculated strengths whatever the file says. An
// uncertainty of 0 means "not set".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/line_list.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// How the document's labels go into the fields; needs a calculation (the
// levels tell whole from half-integer labels).
struct LinLayout {
  int perLevel = 0;  // fields per level
  QuantumNumberScheme upper, lower;
  // Per label: written as value + 1/2 (a half-integer label stored in halves).
  std::vector<bool> upperHalf, lowerHalf;
  // Why the model's labels cannot go into a line file; empty when they can.
  std::string refusal;
};
LinLayout LinLayoutOf(const CKestrelDoc &doc);

// MHz per unit of the document's working unit (params[6]).
double MHzPerWorkingUnit(const CKestrelDoc &doc);

// A stored quantum number (value times base) as a field of the line file:
// itself for base 1, value + 1/2 for a half-integer label in halves, the
// value for a whole one (half as LinLayout gives it). The catalogue file
// writes its fields the same way.
int LinFieldValue(int stored, int base, bool half);

// Reads a line file into line-list entries for AssignEntries: measured
// frequencies absolute in the working unit, consecutive equal frequencies
// marked as one blend. refusal is set, and nothing returned, when the file
// or the model cannot be read this way; a line whose fields the model does
// not use (a nonzero field beyond the model's labels) becomes a problem.
LineListParse LinEntries(const CKestrelDoc &doc, std::string_view text, std::string &refusal);

// The document's positioned active records as a line file (LF line ends),
// the records of a blend together where its first record stands. refusal
// is set, and the text empty, when the model's labels cannot be written.
std::string LinFileText(const CKestrelDoc &doc, std::string &refusal);

}  // namespace kestrel::app
