// The line catalogue: every transition of the last calculation with the
// quantum numbers of its two levels and its strength at full precision, as
// a tab-separated table for other programs (LF line ends, C-locale numbers).
//
// Header: the upper level's quantum-number names each followed by "'", the
// lower level's each followed by '"', then "frequency", "strength",
// "E_lower", "E_upper". One row per transition in ascending frequency
// (equal frequencies keep stick-list order). The frequency is absolute (Te
// added in electronic mode), and so is E_upper, so that frequency = E_upper
// - E_lower on every row. Frequencies and energies "%.6f", strengths "%.6e"
// with Kestrel's three exponent digits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// The catalogue's rows as indices into the document's stick list: ascending
// frequency, equal frequencies in stick-list order, and a stick naming a
// level that does not exist left out. Every table of the lines with their
// quantum numbers (this file's text, the Python module's arrays) lists them
// in this order.
std::vector<std::size_t> CatalogueRows(const CKestrelDoc &doc);

// The whole catalogue of the document's current stick list.
std::string CatalogueText(const CKestrelDoc &doc);

// Writes CatalogueText to path, telling the user "Cannot write in a file"
// when it cannot. Call after a calculation.
[[nodiscard]] bool ExportCatalogue(CKestrelDoc &doc, const std::string &path);

// ---- The catalogue in the databases' fixed columns (io/cat_format.h) -----
//
// One line per calculated transition, in CatalogueRows order:
//   FREQ  the absolute frequency (Te included in electronic mode), MHz;
//   ERR   its 1-sigma uncertainty in MHz from the covariance of a fit of the
//         project's flagged constants to its active lines, run for the
//         purpose when the project can be fitted (Start fit would run), the
//         derivatives of each line taken at the project's constants; 0 when
//         it cannot be fitted. Beyond the column it is written 999.9999;
//   LGINT log10 of Kestrel's strength, which is relative, not the
//         databases' absolute nm^2 MHz;
//   DR    0: Kestrel does not know the partition function's degrees of
//         freedom;
//   ELO   the lower level's energy as the model gives it, cm-1;
//   GUP   2F + 1 of the upper level, or 2J + 1, or 2N + 1, by the first of
//         these names the model gives its quantum numbers; 0 with none;
//   TAG   the tag asked for (0 unless given);
//   QNFMT H * 10 + NQN: NQN quantum numbers per level (the model's, at most
//         six), H the usual binary code of which of the last three are
//         half-integers (1 for the last); the molecule-type digit is 0;
//   QN'   QN" each level's numbers in the model's order, half-integers
//         written value + 1/2 as the line file writes them (LinLayoutOf).
// LF line ends. refusal is set, and the text empty, when the model's labels
// do not fit six fields, or a value does not fit its column (a strength
// below 1e-99, say), naming the line.
std::string CatFileText(CKestrelDoc &doc, int tag, std::string &refusal);

// ---- Reference catalogues laid over the spectrum ------------------------

// Reads the catalogue file at path and lays it over the document's
// spectrum in the next default colour. False, with the document unchanged
// and the reason in error, when it cannot be read or is laid over already.
[[nodiscard]] bool AddCatalogueOverlay(CKestrelDoc &doc, const std::string &path,
                                       std::string &error);
// Takes overlay index away; false when there is none of that index.
bool RemoveCatalogueOverlay(CKestrelDoc &doc, std::size_t index);

// Writes text to path as it stands (binary mode, so LF stays LF) through
// WriteOutputFile ("-" is standard output, a read-only file is refused),
// with the same message on failure. Shared by the text files of this layer.
[[nodiscard]] bool WriteTextFile(CKestrelDoc &doc, const std::string &path,
                                 const std::string &text);

}  // namespace kestrel::app
