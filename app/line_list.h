// Line lists: measured, assigned lines as plain text, one line per entry.
//
// Fields are separated by tabs or spaces: the upper level's quantum numbers
// in the order and count of the line catalogue's header, then the lower
// level's, then the measured frequency (absolute: Te included in electronic
// mode), then optionally its uncertainty (1 sigma, working unit, positive)
// and a blend mark "blend=K" (K a whole number from 1: entries with the
// same K share one measured line), then optionally a comment:
//   upper... lower... measured [sigma] [blend=K] [comment] [# comment]
// "#" starts a comment anywhere;
// blank lines are skipped; CR LF and LF line ends are both read. Quantum
// numbers may be written "5/2" or "2.5". Text after the frequency is a
// comment only when it does not start with a number: a line with a number
// after the uncertainty is far more likely a mistyped entry (an extra
// quantum number shifts the frequency along) than a remark, so it is
// refused as having the wrong number of fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/quantum_numbers.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// One usable entry: stored quantum numbers (value times base) of both
// levels and the measured frequency.
struct LineListEntry {
  int lineNumber = 0;  // 1-based line of the file
  std::vector<int> upper, lower;
  double measured = 0.0;
  // Uncertainty of the measured frequency; 0 when the entry gives none.
  double sigma = 0.0;
  // The entry's blend mark K ("blend=K"); 0 when it has none.
  int blend = 0;
  std::string comment;  // trailing free text, without "#" comments
};

// An entry that cannot be used, and why.
struct LineListProblem {
  int lineNumber = 0;
  std::string reason;
};

struct LineListParse {
  std::vector<LineListEntry> entries;
  std::vector<LineListProblem> problems;
};

// Reads a whole line list for the given upper and lower schemes. Every
// non-blank, non-comment line becomes an entry or a problem (wrong number of
// fields, a field that is not a number, a value the quantum number cannot
// take, an uncertainty that is not positive, a blend mark without a whole
// number, an entry of a blend whose measured frequency or uncertainty
// differs from the blend's first entry), in file order.
LineListParse ParseLineList(std::string_view text, const QuantumNumberScheme &upper,
                            const QuantumNumberScheme &lower);

// The quantum numbers of one level as the line list writes them, separated
// by sep ("3\t5/2\t1").
std::string LevelLabelsText(const std::vector<int> &stored, const QuantumNumberScheme &scheme,
                            const char *sep);

// The document's active assignment as a line list: a "#" header naming the
// columns, then one line per positioned record in list order: upper
// labels, lower labels, the measured frequency written so that it reads
// back exactly, its uncertainty when set and "blend=K" for a record of blend
// group K (both read back as they are written), and "# calc=%.6f
// resid=%.6e" (calculated frequency with Te in electronic mode; residual
// calculated minus measured). Records still
// waiting for their measured position are left out and counted in
// *unpositioned (when given). LF line ends.
std::string LineListText(const CKestrelDoc &doc, int *unpositioned = nullptr);

// Writes LineListText to path; says how many records were left out, and
// "Cannot write in a file" when it cannot write. Call after a calculation.
[[nodiscard]] bool ExportLineList(CKestrelDoc &doc, const std::string &path);

}  // namespace kestrel::app
