#include "app/catalogue.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/lin_file.h"
#include "app/quantum_numbers.h"
#include "base/text_format.h"
#include "document/document.h"
#include "fit/derivatives.h"
#include "fit/fit.h"
#include "io/cat_format.h"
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

// MHz in one cm-1: the speed of light in cm/s over 1e6.
constexpr double kMHzPerWavenumber = 29979.2458;
// The largest uncertainty the ERR column (F8.4) holds.
constexpr double kLargestCatError = 999.9999;

// Index of the quantum number whose 2X + 1 is the level's degeneracy: the
// total angular momentum, F where there is one, else J, else N; -1 with none.
int DegeneracyIndex(const QuantumNumberScheme &scheme) {
  for (const char *name : {"F", "J", "N"})
    for (int i = 0; i < scheme.count(); ++i)
      if (scheme.names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

// "8 0 8 - 9 0 9": a line's quantum numbers for a refusal.
std::string AssignmentLabelText(const LinLayout &layout, const CState &up, const CState &lo) {
  const auto numbers = [](const QuantumNumberScheme &scheme, const CState &level) {
    std::string text;
    for (int i = 0; i < scheme.count(); ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (i > 0) text += ' ';
      text += QuantumNumberValueText(at < level.qn.size() ? level.qn[at] : 0, scheme.bases[at]);
    }
    return text;
  };
  return numbers(layout.upper, up) + " - " + numbers(layout.lower, lo);
}

// The scaled covariance of a fit of the project, or an empty matrix when
// it cannot be fitted. The fit changes nothing of the document but its
// report, which is put back.
FitMatrix FitCovariance(CKestrelDoc &doc) {
  if (!StartFitAvailability(doc).allowed) return {};
  const std::string report = doc.fitReport;
  FitRun run = RunFit(doc);
  doc.fitReport = report;
  if (!run.ok) return {};
  FitMatrix c = run.covar;
  const double scale = run.errorsScaled ? run.sd * run.sd : 1.0;
  for (auto &row : c)
    for (double &v : row) v *= scale;
  return c;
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

std::string CatFileText(CKestrelDoc &doc, int tag, std::string &refusal) {
  refusal.clear();
  const LinLayout layout = LinLayoutOf(doc);
  if (!layout.refusal.empty()) {
    refusal = "The lines cannot be written as a catalogue: " + layout.refusal + ".";
    return {};
  }
  const int k = layout.perLevel;
  int half = 0;  // H: bit 0 for the last quantum number
  for (int i = 0; i < k; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const bool h = (at < layout.upperHalf.size() && layout.upperHalf[at]) ||
                   (at < layout.lowerHalf.size() && layout.lowerHalf[at]);
    if (h && k - 1 - i < 3) half |= 1 << (k - 1 - i);
  }
  const int gupIndex = DegeneracyIndex(layout.upper);
  const double perUnit = MHzPerWorkingUnit(doc);
  const double te = doc.microwave ? 0.0 : doc.Te;

  const FitMatrix covar = FitCovariance(doc);
  const FitLayout fitLayout = MakeFitLayout(doc);
  std::vector<double> a;
  std::unique_ptr<LinePositionModel> positions;
  if (!covar.empty()) {
    a = doc.groundConst;
    if (!fitLayout.microwave) {
      a.insert(a.end(), doc.excitedConst.begin(), doc.excitedConst.end());
      a.push_back(0.0);  // the Te correction
    }
    if (static_cast<int>(a.size()) == fitLayout.ma)
      positions = std::make_unique<LinePositionModel>(doc);
  }
  std::vector<double> dyda(a.size());

  std::vector<CatLine> lines;
  for (std::size_t row : CatalogueRows(doc)) {
    const CTransition &t = doc.transitions[row];
    const CState &lo = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CState &up = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    CatLine c;
    c.frequency = (t.frequency + te) * perUnit;
    if (positions) {
      std::unique_ptr<CAssignment> record = doc.BuildAssignment(t);
      double y = 0.0;
      if (record) {
        positions->Evaluate(*record, a.data(), y, dyda.data());
        double variance = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
          for (std::size_t j = 0; j < a.size(); ++j)
            variance += dyda[i] * covar[i][j] * dyda[j];
        c.error = std::min(std::sqrt(std::max(variance, 0.0)) * perUnit, kLargestCatError);
      }
    }
    c.lgint = t.intensity > 0.0 ? std::log10(t.intensity) : -HUGE_VAL;
    c.dr = 0;
    c.elo = lo.energy * perUnit / kMHzPerWavenumber;
    if (gupIndex >= 0 && static_cast<std::size_t>(gupIndex) < up.qn.size())
      c.gup = 2 * up.qn[static_cast<std::size_t>(gupIndex)] /
                  layout.upper.bases[static_cast<std::size_t>(gupIndex)] +
              1;
    c.tag = tag;
    c.qnfmt = half * 10 + k;
    for (int q = 0; q < layout.upper.count(); ++q) {
      const auto i = static_cast<std::size_t>(q);
      c.upper[i] = LinFieldValue(i < up.qn.size() ? up.qn[i] : 0, layout.upper.bases[i],
                                 layout.upperHalf[i]);
      c.upperSet[i] = true;
    }
    for (int q = 0; q < layout.lower.count(); ++q) {
      const auto i = static_cast<std::size_t>(q);
      c.lower[i] = LinFieldValue(i < lo.qn.size() ? lo.qn[i] : 0, layout.lower.bases[i],
                                 layout.lowerHalf[i]);
      c.lowerSet[i] = true;
    }
    if (const std::string why = CatLineFits(c); !why.empty()) {
      refusal = Format("The lines cannot be written as a catalogue: the line at %.4f MHz (%s) "
                       "does not fit the columns: %s.",
                       c.frequency, AssignmentLabelText(layout, up, lo).c_str(), why.c_str());
      return {};
    }
    lines.push_back(c);
  }
  return CatFileText(lines);
}

bool AddCatalogueOverlay(CKestrelDoc &doc, const std::string &path, std::string &error) {
  for (const CatalogueOverlay &o : doc.catalogueOverlays)
    if (o.path == path) {
      error = "it is laid over the spectrum already";
      return false;
    }
  CatalogueOverlay overlay;
  overlay.path = path;
  overlay.colour = DefaultOverlayColour(doc.catalogueOverlays.size());
  if (!ReadCatalogueOverlay(path, overlay.lines, error)) return false;
  doc.catalogueOverlays.push_back(std::move(overlay));
  return true;
}

bool RemoveCatalogueOverlay(CKestrelDoc &doc, std::size_t index) {
  if (index >= doc.catalogueOverlays.size()) return false;
  doc.catalogueOverlays.erase(doc.catalogueOverlays.begin() +
                              static_cast<std::ptrdiff_t>(index));
  return true;
}

}  // namespace kestrel::app
