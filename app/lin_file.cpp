/*
 * Converts between the document's assigned lines and the fixed-column line file. LinLayoutOf
 * decides how many quantum-number fields each level takes and whether each label is written as a
 * whole number or as value + 1/2. Both LinEntries, which reads, and LinFileText, which writes,
 * refuse the whole file when that layout cannot be made. Stored quantum numbers of base 2 are
 * doubled values, and FieldValue and StoredValue map between them and the file's integer fields.
 * File frequencies are in MHz and are divided or multiplied by MHzPerWorkingUnit to match the
 * document's unit.
 */
#include "app/lin_file.h"

#include <cmath>

#include "base/text_format.h"
#include "document/document.h"
#include "fit/fit.h"
#include "io/lin_format.h"

namespace kestrel::app {
namespace {

// MHz in one cm-1: the speed of light in cm/s over 1e6.
constexpr double kMHzPerWavenumber = 29979.2458;
// Each file line carries the upper level's labels and then the lower level's, so one level gets
// half of the fields.
constexpr int kMaxLabels = kLinQuantumNumbers / 2;

// Whether each label of the type is written value + 1/2; refusal when a
// label cannot be written at all.
std::vector<bool> HalfLabels(const CKestrelDoc &doc, int type, const QuantumNumberScheme &scheme,
                             const std::vector<std::unique_ptr<CState>> &levels,
                             std::string &refusal) {
  std::vector<bool> half(static_cast<std::size_t>(scheme.count()), false);
  // Once a refusal is set, no further label is examined.
  for (int i = 0; i < scheme.count() && refusal.empty(); ++i) {
    const int base = scheme.bases[static_cast<std::size_t>(i)];
    if (base == 1) continue;
    if (base != 2) {
      refusal = Format("the label %s of state type %d is stored in %dths; a line file holds whole "
                       "and half-integer numbers only",
                       scheme.names[static_cast<std::size_t>(i)].c_str(), type, base);
      break;
    }
    bool odd = false, even = false;
    for (const auto &level : levels)
      if (level && static_cast<std::size_t>(i) < level->qn.size())
        (level->qn[static_cast<std::size_t>(i)] % 2 != 0 ? odd : even) = true;
    if (odd && even)
      refusal = Format("the label %s of state type %d takes whole and half-integer values, which "
                       "the fields of a line file cannot tell apart",
                       scheme.names[static_cast<std::size_t>(i)].c_str(), type);
    half[static_cast<std::size_t>(i)] = odd;
  }
  (void)doc;
  return half;
}

// A half-integer is written rounded up. For example, stored 5 (5/2) gives (5 + 1) / 2 = 3, and
// stored 4 (2) gives 2.
int FieldValue(int stored, int base, bool half) {
  if (base == 1) return stored;
  return half ? (stored + 1) / 2 : stored / 2;
}

int StoredValue(int field, int base, bool half) {
  if (base == 1) return field;
  // This inverts FieldValue: 3 gives 2 * 3 - 1 = 5 when the label is half-integer, and 2 gives 4
  // when it is whole.
  return half ? 2 * field - 1 : 2 * field;
}

}  // namespace

int LinFieldValue(int stored, int base, bool half) { return FieldValue(stored, base, half); }

double MHzPerWorkingUnit(const CKestrelDoc &doc) {
  const int unit = doc.params.size() > 6 ? static_cast<int>(doc.params[6]) : 0;
  // A unit code of 1 gives 1 MHz per working unit and 2 gives 1000. Any other code, or a params
  // list too short to hold one, gives the wavenumber factor.
  return unit == 1 ? 1.0 : unit == 2 ? 1000.0 : kMHzPerWavenumber;
}

LinLayout LinLayoutOf(const CKestrelDoc &doc) {
  LinLayout layout;
  layout.upper = SchemeOf(doc, doc.UpperType());
  layout.lower = SchemeOf(doc, doc.groundType);
  // Both levels get the larger count of fields, so the lower labels always start at field
  // perLevel.
  layout.perLevel = std::max(layout.upper.count(), layout.lower.count());
  if (layout.perLevel > kMaxLabels) {
    layout.refusal = Format("the model labels a level with %d quantum numbers; a line file holds "
                            "at most %d per level",
                            layout.perLevel, kMaxLabels);
    return layout;
  }
  layout.upperHalf =
      HalfLabels(doc, doc.UpperType(), layout.upper, doc.excitedLevels, layout.refusal);
  // The lower labels are checked only when the upper ones passed, so at most one refusal is
  // reported.
  if (layout.refusal.empty())
    layout.lowerHalf = HalfLabels(doc, doc.groundType, layout.lower, doc.groundLevels,
                                  layout.refusal);
  return layout;
}

LineListParse LinEntries(const CKestrelDoc &doc, std::string_view text, std::string &refusal) {
  LineListParse result;
  refusal.clear();
  const LinLayout layout = LinLayoutOf(doc);
  if (!layout.refusal.empty()) {
    refusal = "The line file cannot be read for this model: " + layout.refusal + ".";
    return result;
  }
  const LinParse parsed = ParseLinFile(text);
  if (!parsed.ok()) {
    refusal = "The line file cannot be read: " + parsed.error + ".";
    return result;
  }
  const double perUnit = MHzPerWorkingUnit(doc);
  const int k = layout.perLevel;
  int blend = 0;
  for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
    const LinLine &l = parsed.lines[i];
    int unused = -1;
    // Fields past the 2k that the model uses must be absent or 0; otherwise the line is reported
    // and skipped.
    for (int f = 2 * k; f < kLinQuantumNumbers && unused < 0; ++f)
      if (l.set[static_cast<std::size_t>(f)] && l.qn[static_cast<std::size_t>(f)] != 0) unused = f;
    if (unused >= 0) {
      result.problems.push_back(
          {l.lineNumber, Format("quantum-number field %d holds %d, but the model's levels have "
                                "%d labels each (fields 1-%d)",
                                unused + 1, l.qn[static_cast<std::size_t>(unused)], k, 2 * k)});
      continue;
    }
    if (l.error < 0.0) {
      result.problems.push_back({l.lineNumber, "the uncertainty is negative"});
      continue;
    }
    LineListEntry entry;
    entry.lineNumber = l.lineNumber;
    for (int q = 0; q < layout.upper.count(); ++q)
      entry.upper.push_back(StoredValue(l.qn[static_cast<std::size_t>(q)],
                                        layout.upper.bases[static_cast<std::size_t>(q)],
                                        layout.upperHalf[static_cast<std::size_t>(q)]));
    for (int q = 0; q < layout.lower.count(); ++q)
      entry.lower.push_back(StoredValue(l.qn[static_cast<std::size_t>(k + q)],
                                        layout.lower.bases[static_cast<std::size_t>(q)],
                                        layout.lowerHalf[static_cast<std::size_t>(q)]));
    // For example, in wavenumber units 29979.2458 MHz becomes 1.0.
    entry.measured = l.frequency / perUnit;
    entry.sigma = l.error / perUnit;
    // Consecutive lines of one frequency are one blend.
    const bool withPrevious = i > 0 && parsed.lines[i - 1].frequency == l.frequency;
    const bool withNext = i + 1 < parsed.lines.size() && parsed.lines[i + 1].frequency == l.frequency;
    if (withNext && !withPrevious) ++blend;
    if (withNext || withPrevious) entry.blend = blend;
    result.entries.push_back(std::move(entry));
  }
  return result;
}

std::string LinFileText(const CKestrelDoc &doc, std::string &refusal) {
  refusal.clear();
  const LinLayout layout = LinLayoutOf(doc);
  if (!layout.refusal.empty()) {
    refusal = "The assignment cannot be written as a line file: " + layout.refusal + ".";
    return {};
  }
  const double perUnit = MHzPerWorkingUnit(doc);
  const int k = layout.perLevel;
  std::string out;
  for (const FitLine &line : MeasuredLines(doc)) {
    for (std::size_t m = 0; m < line.records.size(); ++m) {
      // Each record is an index into doc.activeAssignments, and records with positioned 0 are not
      // written.
      const CAssignment &r = *doc.activeAssignments[static_cast<std::size_t>(line.records[m])];
      if (r.positioned == 0) continue;
      LinLine l;
      for (int q = 0; q < layout.upper.count(); ++q) {
        const auto i = static_cast<std::size_t>(q);
        // A label the level lacks is written from stored value 0.
        l.qn[i] = FieldValue(i < r.upper.qn.size() ? r.upper.qn[i] : 0, layout.upper.bases[i],
                             layout.upperHalf[i]);
      }
      for (int q = 0; q < layout.lower.count(); ++q) {
        const auto i = static_cast<std::size_t>(q);
        l.qn[static_cast<std::size_t>(k + q)] =
            FieldValue(i < r.lower.qn.size() ? r.lower.qn[i] : 0, layout.lower.bases[i],
                       layout.lowerHalf[i]);
      }
      // A field of the lower level beyond its labels stays 0 when the upper
      // level has more; LinLineText writes the first 2k fields.
      l.frequency = line.observed * perUnit;
      l.error = line.sigma * perUnit;
      // The records of one measured line share its frequency and sit next to each other, so
      // LinEntries reads two or more of them back as one blend.
      l.weight = line.weights[m];
      const std::string text = LinLineText(l, 2 * k);
      // An empty text means a value did not fit its field. The whole output is then dropped and
      // nothing partial is returned.
      if (text.empty()) {
        refusal = "The assignment cannot be written as a line file: a quantum number does not "
                  "fit the three columns of its field.";
        return {};
      }
      out += text + "\n";
    }
  }
  return out;
}

}  // namespace kestrel::app
