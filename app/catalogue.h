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

// Writes text to path as it stands (binary mode, so LF stays LF) through
// WriteOutputFile ("-" is standard output, a read-only file is refused),
// with the same message on failure. Shared by the text files of this layer.
[[nodiscard]] bool WriteTextFile(CKestrelDoc &doc, const std::string &path,
                                 const std::string &text);

}  // namespace kestrel::app
