/*
 * Reads and writes a line list whose lines start with fixed three-column integer quantum-number
 * fields and continue in free format with a frequency, its uncertainty and an optional blend
 * weight. ParseLinFile walks the text line by line and either collects every non-blank line or
 * stops at the first bad one through RefuseFile, naming its line number. LinLineText writes a line
 * in the same layout, so that ParseLinFile can read it back.
 */
#include "io/lin_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text_format.h"
#include "io/text_lines.h"

namespace kestrel {
namespace {

constexpr std::size_t kFieldWidth = 3;
// The frequency part starts at this column offset.
constexpr std::size_t kQuantumColumns = kFieldWidth * kLinQuantumNumbers;
constexpr std::string_view kBlanks = " \t";

// The shortest text that reads back as the same double.
std::string Exact(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars without a precision gives the shortest text that reads back exactly; "%.17g" also
  // reads back exactly, only longer.
  return ec == std::errc() ? std::string(buffer, end) : Format("%.17g", value);
}

}  // namespace

LinParse ParseLinFile(std::string_view text) {
  LinParse result;
  TextLines lines(text);
  std::string_view line;
  int number = 0;
  const auto refuse = [&](std::string why) {
    return RefuseFile(result, std::move(why), number);
  };
  while (lines.Next(line)) {
    number = lines.number();
    // A line of only spaces and tabs is skipped, but it still counts toward the line numbers in
    // messages.
    if (line.find_first_not_of(kBlanks) == std::string_view::npos) continue;
    // The line needs at least one character past the quantum-number columns, so every field below
    // is a full three characters.
    if (line.size() <= kQuantumColumns)
      return refuse(Format("line %d ends within the quantum-number columns (1-%d), before its "
                           "frequency",
                           number, static_cast<int>(kQuantumColumns)));
    LinLine l;
    l.lineNumber = number;
    for (int k = 0; k < kLinQuantumNumbers; ++k) {
      std::string_view field = line.substr(kFieldWidth * static_cast<std::size_t>(k), kFieldWidth);
      const auto first = field.find_first_not_of(' ');
      if (first == std::string_view::npos) continue;  // blank: unused
      field.remove_prefix(first);
      int value = 0;
      // The field must be right-aligned: " 1 " leaves "1 ", from_chars stops at the space, and the
      // line is refused.
      const auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (ec != std::errc() || p != field.data() + field.size())
        return refuse(Format("line %d: quantum-number field %d (columns %d-%d) holds '%.*s', "
                             "which is not a whole number",
                             number, k + 1, 3 * k + 1, 3 * k + 3, static_cast<int>(field.size()),
                             field.data()));
      l.qn[static_cast<std::size_t>(k)] = value;
      l.set[static_cast<std::size_t>(k)] = true;
    }
    // Free format after the quantum numbers; a "!" or "#" may start a remark.
    std::string_view rest = line.substr(kQuantumColumns);
    // find returns npos when the mark is absent, so rest.size() is the smallest and nothing is
    // cut.
    rest = rest.substr(0, std::min({rest.find('!'), rest.find('#'), rest.size()}));
    std::vector<std::string_view> fields;
    for (std::size_t p = 0; (p = rest.find_first_not_of(kBlanks, p)) != std::string_view::npos;) {
      const std::size_t e = std::min(rest.find_first_of(kBlanks, p), rest.size());
      fields.push_back(rest.substr(p, e - p));
      p = e;
    }
    if (fields.size() < 2 || fields.size() > 3)
      return refuse(Format("line %d holds %d numbers after the quantum numbers, where the "
                           "frequency, its uncertainty and optionally the blend weight belong",
                           number, static_cast<int>(fields.size())));
    const char *names[] = {"frequency", "uncertainty", "blend weight"};
    double *targets[] = {&l.frequency, &l.error, &l.weight};
    // With two fields the weight is not read and keeps the value the LinLine starts with.
    for (std::size_t k = 0; k < fields.size(); ++k)
      if (!ParseFiniteReal(fields[k], *targets[k]))
        return refuse(Format("line %d: the %s '%.*s' is not a number", number, names[k],
                             static_cast<int>(fields[k].size()), fields[k].data()));
    result.lines.push_back(l);
  }
  return result;
}

std::string LinLineText(const LinLine &line, int used) {
  std::string out;
  for (int k = 0; k < kLinQuantumNumbers; ++k) {
    if (k >= used) {
      out += "   ";
      continue;
    }
    const int v = line.qn[static_cast<std::size_t>(k)];
    // Only -99 .. 999 fits "%3d" in three columns; the empty result tells the caller that the line
    // cannot be written.
    if (v < -99 || v > 999) return {};
    out += Format("%3d", v);
  }
  // The weight is always written, including for a line that was read without one.
  out += " " + Exact(line.frequency) + " " + Exact(line.error) + " " + Exact(line.weight);
  return out;
}

}  // namespace kestrel
