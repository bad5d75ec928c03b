#include "app/catalogue.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <cstdio>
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

}  // namespace

std::vector<std::size_t> CatalogueRows(const CKestrelDoc &doc) {
  std::vector<std::size_t> order;
  order.reserve(doc.transitions.size());
  for (std::size_t i = 0; i < doc.transitions.size(); ++i) {
    const CTransition &t = doc.transitions[i];
    if (t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < doc.groundLevels.size() &&
        t.excitedIndex >= 0 && static_cast<std::size_t>(t.excitedIndex) < doc.excitedLevels.size())
      order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&doc](std::size_t a, std::size_t b) {
    return doc.transitions[a].frequency < doc.transitions[b].frequency;
  });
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
