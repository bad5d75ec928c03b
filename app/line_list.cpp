/*
 * Reads and writes the plain-text line list. ParseLineList cuts the text into lines, strips '#'
 * comments and splits each line into blank-separated fields, turning each line into either an
 * entry or one problem. A second pass checks each blend group against its first member and gives
 * the blend's uncertainty to members that left it out. LineListText builds the same layout from
 * the document's active records, and ExportLineList writes that text and warns about the records
 * it skipped. ColumnNames supplies both the header and the column names used in problem messages.
 */
#include "app/line_list.h"

#include <algorithm>
#include <map>

#include "app/catalogue.h"
#include "document/document.h"
#include "base/text_format.h"

namespace kestrel::app {
namespace {

// No newline here: ParseLineList has already cut the text at '\n', so the CR left by a CR LF line
// end is simply a trailing blank.
constexpr std::string_view kBlanks = " \t\r\f\v";

// Splits on runs of blanks, so leading, trailing and repeated blanks give no empty fields ("a  b "
// gives "a" and "b"); at the last field find_first_of returns npos, which min turns into the
// line's end.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// Column names as the catalogue's header has them: J' ... J" ...
std::vector<std::string> ColumnNames(const QuantumNumberScheme &upper,
                                     const QuantumNumberScheme &lower) {
  std::vector<std::string> names;
  for (const auto &name : upper.names) names.push_back(name + "'");
  for (const auto &name : lower.names) names.push_back(name + "\"");
  names.emplace_back("frequency");
  return names;
}

// Why a value cannot be stored with the base.
std::string NotAValueReason(std::string_view field, const std::string &column, int base) {
  // Base 1 (or anything below) gets the whole-number message; base 2 gives "is not a multiple of
  // 1/2".
  if (base <= 1)
    return Format("'%.*s' is not a whole number, as %s must be", static_cast<int>(field.size()),
                  field.data(), column.c_str());
  return Format("'%.*s' is not a multiple of 1/%d, as %s must be", static_cast<int>(field.size()),
                field.data(), base, column.c_str());
}

constexpr std::string_view kBlendMark = "blend=";

// Anything the quantum-number parser does not call NotANumber counts, even a value base 1 cannot
// store, so fractional labels trip the extra-field check just as decimals do.
bool LooksLikeNumber(std::string_view field) {
  int unused = 0;
  double value = 0.0;
  return ParseFrequency(field, value) ||
         ParseQuantumNumber(field, 1, unused) != QuantumNumberParse::NotANumber;
}

}  // namespace

LineListParse ParseLineList(std::string_view text, const QuantumNumberScheme &upper,
                            const QuantumNumberScheme &lower) {
  LineListParse result;
  const int nUpper = upper.count(), nLower = lower.count();
  // Example: two upper and two lower labels give needed = 5, with the frequency in fields[4].
  const int needed = nUpper + nLower + 1;
  const std::vector<std::string> columns = ColumnNames(upper, lower);
  int lineNumber = 0;
  std::size_t at = 0;
  // at moves one past each cut, so text ending in '\n' stops without an extra empty line;
  // lineNumber counts blank and comment lines too, so problems name the file's own lines.
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    line = line.substr(0, std::min(line.find('#'), line.size()));
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.empty()) continue;

    auto refuse = [&](std::string reason) {
      result.problems.push_back({lineNumber, std::move(reason)});
    };
    const int found = static_cast<int>(fields.size());
    // Numbers after the frequency: the uncertainty, and nothing more.
    const auto numbersAt = [&](std::size_t k) {
      return k < fields.size() && LooksLikeNumber(fields[k]);
    };
    // afterSigma is the index just past an optional uncertainty and an optional blend mark. With
    // needed = 5, "3 1 2 1 1234.5 0.01 blend=2 note" gives 6 then 7, and "note" is free text; "3 1
    // 2 1 2 1234.5 0.01" (one label too many) gives 6, where 0.01 is a number, so the line is
    // refused rather than read with 2 as its frequency.
    std::size_t afterSigma = static_cast<std::size_t>(needed) + (numbersAt(needed) ? 1 : 0);
    if (afterSigma < fields.size() && fields[afterSigma].substr(0, kBlendMark.size()) == kBlendMark)
      ++afterSigma;
    if (found < needed || numbersAt(afterSigma)) {
      refuse(Format("wrong number of fields: %d, expected %d or %d (%d upper and %d lower "
                    "quantum numbers, the frequency, then an optional uncertainty and blend=K; "
                    "a comment after them starts with #)",
                    found, needed, needed + 1, nUpper, nLower));
      continue;
    }
    LineListEntry entry;
    entry.lineNumber = lineNumber;
    bool usable = true;
    // Stops at the first bad label, so each line gives at most one problem and no later label is
    // pushed.
    for (int i = 0; i < nUpper + nLower && usable; ++i) {
      const std::string_view field = fields[static_cast<std::size_t>(i)];
      const int base = i < nUpper ? upper.bases[static_cast<std::size_t>(i)]
                                  : lower.bases[static_cast<std::size_t>(i - nUpper)];
      const std::string &column = columns[static_cast<std::size_t>(i)];
      int stored = 0;
      // A parsed label is stored as value times base: with base 2, "5/2" or "2.5" becomes 5.
      switch (ParseQuantumNumber(field, base, stored)) {
        case QuantumNumberParse::Ok:
          (i < nUpper ? entry.upper : entry.lower).push_back(stored);
          break;
        case QuantumNumberParse::NotANumber:
          refuse(Format("'%.*s' is not a number (%s)", static_cast<int>(field.size()), field.data(),
                        column.c_str()));
          usable = false;
          break;
        case QuantumNumberParse::NotAValue:
          refuse(NotAValueReason(field, column, base));
          usable = false;
          break;
      }
    }
    if (!usable) continue;
    const std::string_view frequency = fields[static_cast<std::size_t>(needed - 1)];
    if (!ParseFrequency(frequency, entry.measured)) {
      refuse(Format("'%.*s' is not a number (frequency)", static_cast<int>(frequency.size()),
                    frequency.data()));
      continue;
    }
    std::size_t k = static_cast<std::size_t>(needed);
    if (numbersAt(k)) {
      const std::string_view sigma = fields[k++];
      if (!ParseFrequency(sigma, entry.sigma)) {
        refuse(Format("'%.*s' is not a number (uncertainty)", static_cast<int>(sigma.size()),
                      sigma.data()));
        continue;
      }
      // Written as !(sigma > 0) so NaN is refused along with zero and negatives; 0 stays the
      // marker for an entry without an uncertainty.
      if (!(entry.sigma > 0.0)) {
        refuse(Format("the uncertainty '%.*s' is not a positive number",
                      static_cast<int>(sigma.size()), sigma.data()));
        continue;
      }
    }
    if (k < fields.size() && fields[k].substr(0, kBlendMark.size()) == kBlendMark) {
      const std::string_view mark = fields[k++];
      const std::string_view label = mark.substr(kBlendMark.size());
      int value = 0;
      // value < 1 refuses blend=0, which would read as no blend; the digit check also refuses any
      // sign or decimal point the number parser might accept.
      if (ParseQuantumNumber(label, 1, value) != QuantumNumberParse::Ok || value < 1 ||
          label.find_first_not_of("0123456789") != std::string_view::npos) {
        refuse(Format("'%.*s' does not name a blend: write blend= and a whole number from 1",
                      static_cast<int>(mark.size()), mark.data()));
        continue;
      }
      entry.blend = value;
    }
    // The remaining fields are joined by single spaces, so the comment does not keep its original
    // spacing.
    for (; k < fields.size(); ++k) {
      if (!entry.comment.empty()) entry.comment += ' ';
      entry.comment += fields[k];
    }
    result.entries.push_back(std::move(entry));
  }

  // A blend is one measured line: its entries share the frequency and the
  // uncertainty (an entry may leave the uncertainty to the others).
  std::map<int, const LineListEntry *> firstOfBlend;
  // sigmaOfBlend keeps the first positive uncertainty met in each blend, since emplace never
  // overwrites. firstOfBlend holds pointers into result.entries, which stay valid because that
  // vector is replaced only after this loop.
  std::map<int, double> sigmaOfBlend;
  std::vector<LineListEntry> kept;
  for (LineListEntry &entry : result.entries) {
    if (entry.blend != 0) {
      const auto [first, fresh] = firstOfBlend.emplace(entry.blend, &entry);
      if (entry.sigma > 0.0) sigmaOfBlend.emplace(entry.blend, entry.sigma);
      // Frequencies are compared exactly as parsed doubles; a differing member is dropped with a
      // problem, and the blend's first entry stays the reference.
      if (!fresh && first->second->measured != entry.measured) {
        result.problems.push_back(
            {entry.lineNumber,
             Format("blend=%d: the measured frequency differs from that of line %d, the first of "
                    "the blend",
                    entry.blend, first->second->lineNumber)});
        continue;
      }
      if (entry.sigma > 0.0 && sigmaOfBlend[entry.blend] != entry.sigma) {
        result.problems.push_back(
            {entry.lineNumber,
             Format("blend=%d: the uncertainty differs from the one given earlier in the blend",
                    entry.blend)});
        continue;
      }
    }
    kept.push_back(entry);
  }
  // Runs after every entry has been seen, so a member that comes before the one giving the
  // uncertainty still receives it: blend 2 with sigmas 0 then 0.01 ends with both at 0.01.
  for (LineListEntry &entry : kept)
    if (entry.blend != 0 && entry.sigma == 0.0) {
      const auto given = sigmaOfBlend.find(entry.blend);
      if (given != sigmaOfBlend.end()) entry.sigma = given->second;
    }
  result.entries = std::move(kept);
  // Blend problems were appended after all per-line ones; the stable sort by line number puts
  // everything back in file order.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const LineListProblem &a, const LineListProblem &b) {
                     return a.lineNumber < b.lineNumber;
                   });
  return result;
}

// Writes exactly scheme.count() labels; a record whose stored vector is shorter gets 0 for each
// missing one.
std::string LevelLabelsText(const std::vector<int> &stored, const QuantumNumberScheme &scheme,
                            const char *sep) {
  std::string text;
  for (int i = 0; i < scheme.count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (i > 0) text += sep;
    text += QuantumNumberValueText(k < stored.size() ? stored[k] : 0, scheme.bases[k]);
  }
  return text;
}

std::string LineListText(const CKestrelDoc &doc, int *unpositioned) {
  const QuantumNumberScheme upper = SchemeOf(doc, doc.UpperType());
  const QuantumNumberScheme lower = SchemeOf(doc, doc.groundType);
  std::string out = "#";
  // The first name follows "#" after a space and the rest follow tabs: "# J'\tJ\"\tfrequency".
  for (const auto &name : ColumnNames(upper, lower)) out += (out.size() > 1 ? "\t" : " ") + name;
  // The optional columns are named only when some record has them, so a
  // list without them reads as it always did.
  const bool extended = std::any_of(
      doc.activeAssignments.begin(), doc.activeAssignments.end(),
      [](const auto &r) { return r->positioned != 0 && (r->HasSigma() || r->blend != 0); });
  if (extended) out += "\t[sigma]\t[blend=K]";
  out += "\n";
  // Outside microwave mode Te is added to the calculated frequency, putting it on the same
  // absolute scale as the measured frequency written beside it.
  const double te = doc.microwave ? 0.0 : doc.Te;
  int waiting = 0;
  for (const auto &r : doc.activeAssignments) {
    // An unpositioned record has no measured frequency to write, so it is only counted.
    if (r->positioned == 0) {
      ++waiting;
      continue;
    }
    out += LevelLabelsText(r->upper.qn, upper, "\t") + "\t";
    out += LevelLabelsText(r->lower.qn, lower, "\t") + "\t";
    out += RoundTripText(r->measuredFrequency);
    if (r->HasSigma()) out += "\t" + RoundTripText(r->sigma);
    if (r->blend != 0) AppendFormat(out, "\tblend=%d", r->blend);
    // calc and resid come after "#", so ParseLineList discards them when the list is read back.
    AppendFormat(out, "\t# calc=%.6f resid=%.6e\n", r->calcFrequency + te,
                 doc.AssignmentResidual(*r));
  }
  if (unpositioned != nullptr) *unpositioned = waiting;
  return out;
}

bool ExportLineList(CKestrelDoc &doc, const std::string &path) {
  int waiting = 0;
  const std::string text = LineListText(doc, &waiting);
  // On a failed write the skipped count is not reported here; the warning follows only a
  // successful write.
  if (!WriteTextFile(doc, path, text)) return false;
  if (waiting > 0)
    doc.ShowMessage(
        Format("%d active line(s) without a measured position were not written.", waiting),
        kAppTitle, MessageIcon::Warning);
  return true;
}

}  // namespace kestrel::app
