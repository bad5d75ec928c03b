// What every front end tells the user about the values a calculation works
// with: the ones it accepts but cannot make sense of, and why a calculation
// found no lines. The values that are refused outright are those of
// FindConstantsEditProblem (app/constants_edit.h).
#pragma once

#include <string>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// One sentence per value that makes the calculation meaningless, each naming
// the value: a temperature at or below 0 K (only the lowest levels are
// populated), a negative width, a plot resolution at or below 0, a block
// limit of the model ("MaxJ", "Max F" and their kin) below the first block of
// a state's block sequence, and a constant, parameter or Te that is not a
// finite number (a project can hold one; an edit cannot bring one in).
// Empty without a model or when nothing is wrong.
std::vector<std::string> MeaninglessValues(const CKestrelDoc &doc);

// After a calculation that found no lines, why not, when that can be told:
// every line weaker than the minimum intensity (with the strongest one's
// strength), no levels in a state, or no pair of levels of the two state
// types with a positive strength at all (the model allows no transition
// between them with these settings). Empty when there are lines. The
// document's results are left as they are.
std::string NoLinesReason(CKestrelDoc &doc);

}  // namespace kestrel::app
