// The line file of the field's catalogue fitting programs (".lin"): one
// assigned line per text line,
//
//   columns 1-36  twelve quantum numbers, I3 each: the upper level's first,
//                 then the lower level's, as many per level as the fit
//                 uses (the rest blank or 0)
//   then, in free format: the frequency, its uncertainty and the blend
//                 weight (the weight may be left out)
//
// Consecutive lines with the same frequency form a blend. The frequency and
// the uncertainty are in MHz.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

inline constexpr int kLinQuantumNumbers = 12;

struct LinLine {
  int lineNumber = 0;  // 1-based line of the file
  std::array<int, kLinQuantumNumbers> qn{};
  // Fields that hold a number; blank fields read as 0 and unset.
  std::array<bool, kLinQuantumNumbers> set{};
  double frequency = 0.0;  // MHz
  double error = 0.0;      // MHz
  double weight = 1.0;     // blend weight; 1 when the line gives none
};

struct LinParse {
  std::vector<LinLine> lines;
  // Empty when the whole text was read; otherwise why line errorLine could
  // not be, and lines is empty.
  std::string error;
  int errorLine = 0;
  bool ok() const { return error.empty(); }
};

// Reads a whole line file. Blank lines are skipped, CR LF and LF both end a
// line; a line that ends inside the quantum-number columns, a field that is
// not a whole number, a missing or unreadable frequency or uncertainty, or
// more than three numbers after the quantum numbers, refuses the file.
LinParse ParseLinFile(std::string_view text);

// One line: the quantum numbers of fields [0, used) as I3 (the others
// blank), the frequency and uncertainty written so that they read back
// exactly, and the weight. Values beyond three columns (below -99 or above
// 999) cannot be written: empty.
std::string LinLineText(const LinLine &line, int used);

}  // namespace kestrel
