#include "app/catalogue.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/quantum_numbers.h"
#include "base/text_format.h"
#include "document/document.h"
#include "io/exports.h"

namespace kestrel::app {
namespace {

void AppendLabels(std::string &out, const CState &level, const QuantumNumberScheme &scheme) {
  for (int i = 0; i < scheme.count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A level always holds its model's count; a short one would be a bug
    // elsewhere, and a 0 is better than reading past the end.
    out += QuantumNumberValueText(k < level.qn.size() ? level.qn[k] : 0, scheme.bases[k]);
    out += '\t';
  }
}

// A stick's frequency as an unsigned key in the same order: the sign bit
// set on a positive value, every bit flipped on a negative one; both zeros
// get one key, as they compare equal.
std::uint64_t FrequencyKey(double frequency) {
  const auto bits = std::bit_cast<std::uint64_t>(frequency == 0.0 ? 0.0 : frequency);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

struct KeyedRow {
  std::uint64_t key;
  std::size_t index;
};

// Sorts by key, equal keys in their order: a radix sort, least significant
// digit first, each pass stable. A million lines sort in a few passes over
// the list, where a comparison sort takes some twenty rounds of scattered
// reads; a digit all keys share (the high bits of lines of one magnitude)
// costs no pass.
void SortByKey(std::vector<KeyedRow> &rows) {
  constexpr int kDigitBits = 11;
  constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  if (rows.size() < 2) return;
  std::vector<std::size_t> counts(kPasses * kBuckets, 0);
  for (const KeyedRow &row : rows)
    for (int pass = 0; pass < kPasses; ++pass)
      ++counts[pass * kBuckets + ((row.key >> (pass * kDigitBits)) & (kBuckets - 1))];
  std::vector<KeyedRow> scratch(rows.size());
  for (int pass = 0; pass < kPasses; ++pass) {
    std::size_t *const count = counts.data() + pass * kBuckets;
    const int shift = pass * kDigitBits;
    if (count[(rows.front().key >> shift) & (kBuckets - 1)] == rows.size()) continue;
    std::size_t next = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::size_t here = count[b];
      count[b] = next;
      next += here;
    }
    for (const KeyedRow &row : rows) scratch[count[(row.key >> shift) & (kBuckets - 1)]++] = row;
    rows.swap(scratch);
  }
}

}  // namespace

std::vector<std::size_t> CatalogueRows(const CKestrelDoc &doc) {
  std::vector<KeyedRow> rows;
  rows.reserve(doc.transitions.size());
  for (std::size_t i = 0; i < doc.transitions.size(); ++i) {
    const CTransition &t = doc.transitions[i];
    if (t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < doc.groundLevels.size() &&
        t.excitedIndex >= 0 && static_cast<std::size_t>(t.excitedIndex) < doc.excitedLevels.size())
      rows.push_back({FrequencyKey(t.frequency), i});
  }
  SortByKey(rows);
  std::vector<std::size_t> order;
  order.reserve(rows.size());
  for (const KeyedRow &row : rows) order.push_back(row.index);
  return order;
}

std::string CatalogueText(const CKestrelDoc &doc) {
  const QuantumNumberScheme upper = SchemeOf(doc, doc.UpperType());
  const QuantumNumberScheme lower = SchemeOf(doc, doc.groundType);
  std::string out;
  for (const auto &name : upper.names) out += name + "'\t";
  for (const auto &name : lower.names) out += name + "\"\t";
  out += "frequency\tstrength\tE_lower\tE_upper\n";

  const double te = doc.microwave ? 0.0 : doc.Te;
  for (std::size_t i : CatalogueRows(doc)) {
    const CTransition &t = doc.transitions[i];
    const CState &lo = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CState &up = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    AppendLabels(out, up, upper);
    AppendLabels(out, lo, lower);
    AppendFormat(out, "%.6f\t%.6e\t%.6f\t%.6f\n", t.frequency + te, t.intensity, lo.energy,
                 up.energy + te);
  }
  return out;
}

bool WriteTextFile(CKestrelDoc &doc, const std::string &path, const std::string &text) {
  std::string error;
  if (WriteOutputFile(path, text, error)) return true;
  doc.ShowMessage(CannotWriteMessage(path, error), kAppTitle, MessageIcon::Error);
  return false;
}

bool ExportCatalogue(CKestrelDoc &doc, const std::string &path) {
  return WriteTextFile(doc, path, CatalogueText(doc));
}

}  // namespace kestrel::app
