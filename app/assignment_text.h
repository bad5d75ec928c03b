// The texts of the assignment dialogs: the rows and header of "Pick
// assigned lines" and the three texts of "Lines identified", and the row
// moves of the pick dialog, free of widgets.
#pragma once

#include <string>
#include <vector>

#include "document/state.h"
#include "document/assignment.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

enum class PickMode { Pick = 0, Edit = 1 };

// "|" name "," ... ">(x) -> |" ... ">(g)  assigned freq.   residual(sim.-exp.)"
std::string PickHeaderText(const CKestrelDoc &doc);
// Mixing marks, both level's quantum numbers, the pair's assignment status
// and, in edit mode, " res: %.2e" with the residual.
std::string PickRowText(const CKestrelDoc &doc, const CAssignment &r, PickMode mode);

// "Lines identified": the upper and lower headers and the listing of every
// stick strictly within tolerance of frequency (view axis).
struct LinesIdentifiedTexts {
  std::string upperHeader, lowerHeader, list;
};
LinesIdentifiedTexts LinesIdentified(const CKestrelDoc &doc, double frequency, double tolerance);

// One list of the pick dialog: the records and the row texts shown for them,
// index for index.
struct PickList {
  std::vector<CAssignment *> records;
  std::vector<std::string> rows;
};

// Moves the selected rows (any order, duplicates ignored) of from to the end
// of to in ascending order, then deletes them from from; false when nothing
// was selected.
bool MoveRows(PickList &from, PickList &to, std::vector<int> selected);

}  // namespace kestrel::app
