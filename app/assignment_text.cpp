/*
 * Builds the row and header strings of the assignment dialogs and moves rows between the pick
 * dialog's lists. Quantum numbers are written from the document's model: names per state type,
 * stored values with their base, and strong mixing as a leading '%' for the upper level and '@'
 * for the lower level.
 */
#include "app/assignment_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "document/document.h"
#include "document/level_text.h"

namespace kestrel::app {
namespace {

// Output longer than the 127 characters the buffer holds is cut off.
std::string Format(const char *format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// " name," for every quantum number of a state type.
std::string QuantumNumberNames(const CKestrelDoc &doc, int type) {
  std::string text;
  for (int i = 0; i < doc.QNCount(type); ++i) {
    const char *name = doc.model.QNName(type, i);
    text += " ";
    // A null name still yields " ,", so there is one slot per quantum number.
    text += name != nullptr ? name : "";
    text += ",";
  }
  return text;
}

// " %d," or " %d/%d," per stored quantum number, as the listing shows them.
std::string SpacedQuantumNumbers(const CKestrelDoc &doc, int type, const CState &level) {
  std::string text;
  // Stops at the shorter of the model's count and the stored numbers, so a short level prints
  // fewer slots instead of reading past its end.
  const int n = std::min<int>(doc.QNCount(type), static_cast<int>(level.qn.size()));
  for (int i = 0; i < n; ++i) {
    const int base = doc.HasModel() ? doc.model.QNBase(type, i) : 1;
    text += " " + std::to_string(level.qn[i]);
    // The stored value is printed over its base without reducing: stored 3 with base 2 gives "
    // 3/2," and stored 4 gives " 4/2,".
    if (base != 1) text += "/" + std::to_string(base);
    text += ",";
  }
  return text;
}

std::string Components(const CState &level) {
  std::string text = "#";
  for (double c : level.vector) text += Format(" %f,", c);
  return text;
}

}  // namespace

std::string PickHeaderText(const CKestrelDoc &doc) {
  return "|" + QuantumNumberNames(doc, doc.UpperType()) + ">(x) -> |" +
         QuantumNumberNames(doc, doc.groundType) + ">(g)  assigned freq.   residual(sim.-exp.)";
}

std::string PickRowText(const CKestrelDoc &doc, const CAssignment &r, PickMode mode) {
  std::string text;
  if (IsStronglyMixed(r.upper.vector)) text += "%";
  if (IsStronglyMixed(r.lower.vector)) text += "@";
  const int upperType = doc.UpperType();
  text += QuantumNumberText(doc, upperType, r.upper, doc.QNCount(upperType));
  text += " -> ";
  text += QuantumNumberText(doc, doc.groundType, r.lower, doc.QNCount(doc.groundType));
  text += doc.AssignmentStatus(r.lower, r.upper);
  if (mode == PickMode::Edit) text += Format(" res: %.2e", doc.AssignmentResidual(r));
  return text;
}

LinesIdentifiedTexts LinesIdentified(const CKestrelDoc &doc, double frequency, double tolerance) {
  LinesIdentifiedTexts texts;
  const int upperType = doc.UpperType();
  texts.upperHeader = "|" + QuantumNumberNames(doc, upperType) + ">";
  texts.lowerHeader = "|" + QuantumNumberNames(doc, doc.groundType) + ">";
  // Te shifts only the printed frequency; the tolerance test compares against the stick frequency
  // as stored.
  const double shift = doc.microwave ? 0.0 : doc.Te;
  for (const CTransition &t : doc.transitions) {
    // Written as a negated less-than so that a NaN distance skips the stick as well.
    if (!(std::fabs(t.frequency - frequency) < tolerance)) continue;
    if (t.groundIndex < 0 || t.groundIndex >= static_cast<int>(doc.groundLevels.size()) ||
        t.excitedIndex < 0 || t.excitedIndex >= static_cast<int>(doc.excitedLevels.size()))
      continue;
    const CState &u = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    const CState &l = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    std::string line;
    if (IsStronglyMixed(u.vector)) line += "%";
    if (IsStronglyMixed(l.vector)) line += "@";
    line += "|" + SpacedQuantumNumbers(doc, upperType, u) + "> --> |" +
            SpacedQuantumNumbers(doc, doc.groundType, l) + ">";
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "  %f  %f ", t.frequency + shift, t.intensity);
    line += numbers;
    line += Components(u) + Components(l) + "\r\n";
    texts.list += line;
  }
  return texts;
}

bool MoveRows(PickList &from, PickList &to, std::vector<int> selected) {
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  const int n = static_cast<int>(std::min(from.records.size(), from.rows.size()));
  // n is the shorter of the two lists, so every kept index is valid in both.
  std::erase_if(selected, [n](int i) { return i < 0 || i >= n; });
  if (selected.empty()) return false;
  for (int i : selected) {
    to.records.push_back(from.records[static_cast<std::size_t>(i)]);
    to.rows.push_back(from.rows[static_cast<std::size_t>(i)]);
  }
  // Erasing from the highest index down leaves the lower selected indices in place. For example
  // {4, 1, 4} becomes {1, 4}, is appended as 1 then 4, and is erased as 4 then 1.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    from.records.erase(from.records.begin() + *it);
    from.rows.erase(from.rows.begin() + *it);
  }
  return true;
}

}  // namespace kestrel::app
