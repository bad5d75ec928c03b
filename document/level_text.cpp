/*
 * Builds display strings for levels and transitions from a document's model, which supplies
 * quantum number names and bases. TransitionText and TransitionHeaderText both put the upper type
 * first, so the rows line up with the header column for column.
 */
#include "document/level_text.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"

namespace kestrel {

bool IsStronglyMixed(const std::vector<double> &vector) {
  if (vector.size() < 2) return false;
  // One pass keeps the two largest magnitudes. Example: 0.7 and -0.65 give 0.05 < 0.07, so the
  // level is mixed.
  double first = 0.0, second = 0.0;
  for (const double v : vector) {
    const double a = std::fabs(v);
    if (a > first) {
      second = first;
      first = a;
    } else if (a > second) {
      second = a;
    }
  }
  return first - second < 0.1 * first;
}

std::string QuantumNumberText(const CKestrelDoc &doc, int type, const CState &level, int qnCount) {
  std::string text = "|";
  const int n = std::min<int>(qnCount, static_cast<int>(level.qn.size()));
  for (int i = 0; i < n; ++i) {
    text += std::to_string(level.qn[i]);
    const int base = doc.model.QNBase(type, i);
    // Example: stored 5 with base 2 gives "5/2,"; the last entry keeps its trailing comma.
    if (base != 1) text += "/" + std::to_string(base);
    text += ",";
  }
  return text + ">";
}

std::string TransitionText(const CKestrelDoc &doc, const CTransition &t) {
  // Out-of-range level indices give a placeholder instead of a dereference.
  if (t.groundIndex < 0 || t.groundIndex >= static_cast<int>(doc.groundLevels.size()) ||
      t.excitedIndex < 0 || t.excitedIndex >= static_cast<int>(doc.excitedLevels.size()))
    return "|?> -> |?>";
  const int upperType = doc.UpperType();
  return QuantumNumberText(doc, upperType, *doc.excitedLevels[t.excitedIndex],
                           doc.QNCount(upperType)) +
         " -> " +
         QuantumNumberText(doc, doc.groundType, *doc.groundLevels[t.groundIndex],
                           doc.QNCount(doc.groundType));
}

std::string TransitionHeaderText(const CKestrelDoc &doc) {
  auto names = [&doc](int type) {
    std::string text;
    for (int i = 0; i < doc.QNCount(type); ++i) {
      text += " ";
      text += doc.model.QNName(type, i);
      text += ",";
    }
    return text;
  };
  return "|" + names(doc.UpperType()) + "> -> |" + names(doc.groundType) + ">";
}

}  // namespace kestrel
