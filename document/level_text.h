// Text forms of levels and transitions, as the dialogs, reports and the
// command line show them.
#pragma once

#include <string>
#include <vector>

#include "document/state.h"

namespace kestrel {

class CKestrelDoc;

// Whether an eigenvector is a strong mixture: its two largest components lie
// within a tenth of the largest of each other. Rows of the assignment lists
// and reports mark such levels ("%" upper, "@" lower).
bool IsStronglyMixed(const std::vector<double> &vector);

// The quantum numbers of a level as "|5/2,1,>": each stored value, then "/"
// and the base when QNBase(type, i) is not 1, then ",". Uses the first
// qnCount entries (fewer if the level holds fewer).
std::string QuantumNumberText(const CKestrelDoc &doc, int type, const CState &level, int qnCount);

// A transition's level pair as "|upper> -> |lower>", upper first.
std::string TransitionText(const CKestrelDoc &doc, const CTransition &transition);

// The column header of such rows: "|" then " name," per quantum number of
// the upper type, "> -> |", the same for the ground type, then ">".
std::string TransitionHeaderText(const CKestrelDoc &doc);

}  // namespace kestrel
