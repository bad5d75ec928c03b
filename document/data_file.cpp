#include "document/data_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

#include "base/c_locale.h"
#include "base/text_format.h"

namespace kestrel {

bool DataLineCursor::Next(std::string_view &line) {
  while (!rest_.empty()) {
    size_t end = 0;
    while (end < rest_.size() && rest_[end] != '\n' && rest_[end] != '\r') ++end;
    const std::string_view text = rest_.substr(0, end);
    size_t next = end;
    if (next < rest_.size()) {
      // "\r\n" is one line end; a lone "\r" (old Macintosh files, some
      // instruments) ends a line as well.
      next += rest_[next] == '\r' && next + 1 < rest_.size() && rest_[next + 1] == '\n' ? 2 : 1;
    }
    rest_.remove_prefix(next);
    ++lineNumber_;
    if (text.empty()) continue;  // a completely empty line
    line = text;
    return true;
  }
  return false;
}

size_t CountDataLines(std::string_view content) {
  DataLineCursor cursor(content);
  std::string_view line;
  size_t n = 0;
  while (cursor.Next(line)) ++n;
  return n;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number that starts at text[pos] (a digit or a decimal point).
// Returns false when the text there is no number (a lone ".") or when its
// magnitude is beyond a double; value is then 0.
bool ReadNumber(std::string_view text, size_t pos, double &value) {
  value = 0.0;
  const char *first = text.data() + pos;
  const char *last = text.data() + text.size();
  // from_chars never looks at the locale and, unlike strtod, reads no
  // hexadecimal, "inf" or "nan": exactly digits, point, fraction, exponent.
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc()) return true;
  if (result.ec != std::errc::result_out_of_range) {
    value = 0.0;
    return true;  // a lone decimal point: a number was there to read, it is 0
  }
  // Out of range: tell an underflow (which is simply 0) from an overflow by
  // converting a bounded copy in the C locale.
  const std::string copy(first, static_cast<size_t>(result.ptr - first));
  const double v =
      CLocale() ? strtod_l(copy.c_str(), nullptr, CLocale()) : std::strtod(copy.c_str(), nullptr);
  value = 0.0;
  return std::abs(v) < 1.0;
}

}  // namespace

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A field such as "22400,0000" or "-0,3972e-3": digits, one comma, digits,
// an optional exponent. Sets hasComma when the comma is there.
bool IsNumberField(std::string_view f, bool &hasComma) {
  size_t i = 0;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < f.size() && IsDigit(f[i])) ++i;
  if (i == intStart) return false;
  hasComma = false;
  if (i < f.size() && f[i] == ',') {
    ++i;
    const size_t fracStart = i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == fracStart) return false;
    hasComma = true;
  }
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == expStart) return false;
  }
  return i == f.size();
}

// Whether the line is written with decimal commas: no decimal point, and its
// first two blank-separated fields are numbers, one at least with a comma
// between digits. Only then is the comma certainly not a separator.
bool UsesDecimalCommas(std::string_view line) {
  if (line.find('.') != std::string_view::npos) return false;
  bool anyComma = false;
  size_t pos = 0;
  for (int field = 0; field < 2; ++field) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    if (start == pos) return false;
    bool comma = false;
    if (!IsNumberField(line.substr(start, pos - start), comma)) return false;
    anyComma = anyComma || comma;
  }
  return anyComma;
}

DataPoint ParsePointText(std::string_view line) {
  DataPoint point;
  size_t pos = 0;
  // x: whatever precedes the first digit (a sign, a point, text) is passed over.
  while (pos < line.size() && !IsDigit(line[pos])) ++pos;
  if (pos == line.size()) {
    // No first number, hence no second one either.
    point.missing = 2;
    point.xMissing = point.yMissing = true;
    return point;
  }
  if (!ReadNumber(line, pos, point.x)) point.xMissing = true;
  // Pass over the text of x, then anything up to the next digit or point.
  while (pos < line.size() && (IsDigit(line[pos]) || line[pos] == '.' || line[pos] == 'e' ||
                               line[pos] == 'E' || line[pos] == '+' || line[pos] == '-'))
    ++pos;
  while (pos < line.size() && !IsDigit(line[pos]) && line[pos] != '.') ++pos;
  if (pos == line.size())
    point.yMissing = true;
  else if (!ReadNumber(line, pos, point.y))
    point.yMissing = true;
  point.missing = int(point.xMissing) + int(point.yMissing);
  return point;
}

}  // namespace

DataPoint ParseDataLine(std::string_view line) {
  if (!UsesDecimalCommas(line)) return ParsePointText(line);
  std::string pointed(line);
  for (char &c : pointed)
    if (c == ',') c = '.';
  return ParsePointText(pointed);
}

bool MostlyNotNumbers(const DataTrace &trace) {
  const auto lines = static_cast<long long>(trace.x.size());
  if (lines == 0) return false;
  if (trace.badLines == lines) return true;
  return 2 * trace.badLines > lines && trace.missing > kMaxCorruptMessagesPerFile;
}

DataTrace ParseDataText(std::string_view content) {
  DataTrace trace;
  const size_t n = CountDataLines(content);
  trace.x.reserve(n);
  trace.y.reserve(n);
  DataLineCursor cursor(content);
  std::string_view line;
  while (cursor.Next(line)) {
    const DataPoint point = ParseDataLine(line);
    trace.x.push_back(point.x);
    trace.y.push_back(point.y);
    trace.missing += point.missing;
    if (point.missing == 0) continue;
    ++trace.badLines;
    if (trace.problems.size() < static_cast<size_t>(kMaxCorruptMessagesPerFile))
      trace.problems.push_back({cursor.lineNumber(), point.xMissing, point.yMissing});
  }
  return trace;
}

namespace {

bool ReadWholeFile(const std::string &path, std::string &content) {
  content.clear();
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;  // e.g. the path names a folder
  std::fclose(file);
  if (failed) content.clear();
  return !failed;
}

}  // namespace

bool ReadDataFile(const std::string &path, DataTrace &trace) {
  trace = DataTrace();
  try {
    std::string content;
    if (!ReadWholeFile(path, content)) return false;
    trace = ParseDataText(content);
    return true;
  } catch (const std::bad_alloc &) {
    // A file too large for memory reads like one that cannot be opened.
    trace = DataTrace();
    return false;
  }
}

bool DataFileReadable(const std::string &path) { return DataFileUnreadableReason(path).empty(); }

std::string DataFileUnreadableReason(const std::string &path) {
  // A folder opens for reading on POSIX but yields no data, and a pipe or
  // device may block the reader: only a regular file (or a link to one)
  // counts as found.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "it does not exist" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  return {};
}

DataExtents ComputeExtents(const std::vector<DataTrace> &traces) {
  DataExtents e;
  bool any = false;
  for (const DataTrace &t : traces) {
    for (size_t i = 0; i < t.x.size(); ++i) {
      if (!any) {
        e.xMin = e.xMax = t.x[i];
        e.yMin = e.yMax = t.y[i];
        any = true;
        continue;
      }
      e.xMin = std::min(e.xMin, t.x[i]);
      e.xMax = std::max(e.xMax, t.x[i]);
      e.yMin = std::min(e.yMin, t.y[i]);
      e.yMax = std::max(e.yMax, t.y[i]);
    }
  }
  return e;
}

}  // namespace kestrel
