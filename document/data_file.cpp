#include "document/data_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>

#include "base/c_locale.h"
#include "base/text_format.h"

namespace kestrel {

bool DataLineCursor::Next(std::string_view &line) {
  while (!rest_.empty()) {
    // One piece: up to kDataLinePieceChars characters, or up to and
    // including the line end if it comes first. "\r\n" counts as the single
    // line-end character it is in a text-mode read.
    size_t i = 0;
    size_t chars = 0;
    bool ended = false;
    size_t content_end = 0;
    while (i < rest_.size() && chars < kDataLinePieceChars) {
      if (rest_[i] == '\n') {
        content_end = i;
        i += 1;
        ended = true;
        break;
      }
      if (rest_[i] == '\r' && i + 1 < rest_.size() && rest_[i + 1] == '\n') {
        content_end = i;
        i += 2;
        ended = true;
        break;
      }
      ++i;
      ++chars;
    }
    if (!ended) content_end = i;
    const std::string_view piece = rest_.substr(0, content_end);
    rest_.remove_prefix(i);
    if (piece.empty() && ended) continue;  // a completely empty line
    line = piece;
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

DataPoint ParseDataLine(std::string_view line) {
  DataPoint point;
  size_t pos = 0;
  // x: whatever precedes the first digit (a sign, a point, text) is passed over.
  while (pos < line.size() && !IsDigit(line[pos])) ++pos;
  if (pos == line.size()) {
    // No first number, hence no second one either.
    point.missing = 2;
    return point;
  }
  if (!ReadNumber(line, pos, point.x)) ++point.missing;
  // Pass over the text of x, then anything up to the next digit or point.
  while (pos < line.size() && (IsDigit(line[pos]) || line[pos] == '.' || line[pos] == 'e' ||
                               line[pos] == 'E' || line[pos] == '+' || line[pos] == '-'))
    ++pos;
  while (pos < line.size() && !IsDigit(line[pos]) && line[pos] != '.') ++pos;
  if (pos == line.size()) {
    ++point.missing;
    return point;
  }
  if (!ReadNumber(line, pos, point.y)) ++point.missing;
  return point;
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

bool DataFileReadable(const std::string &path) {
  // A folder opens for reading on POSIX but yields no data, and a pipe or
  // device may block the reader: only a regular file (or a link to one)
  // counts as found.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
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
