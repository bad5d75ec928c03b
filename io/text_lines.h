// What the fixed-column line formats (.cat, .lin) share in reading: the
// walk over a text's lines and the strict number of one field.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <system_error>

namespace kestrel {

// Walks a text line by line, LF or CRLF, counting lines from 1 so that a
// refusal can name the line it stopped at.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  // The next line without its line end; false at the end of the text.
  bool Next(std::string_view &line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    ++number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
  // The number of the line Next gave last (0 before the first).
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

// The whole field as one finite number, a leading '+' allowed; false for
// anything else (blank, trailing characters, inf, nan).
inline bool ParseFiniteReal(std::string_view text, double &value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Gives up on a whole file: the parse result's lines are dropped, so that
// nothing half-read survives, and why and on which line are kept.
template <typename Parse>
Parse RefuseFile(Parse &result, std::string why, int line) {
  result.lines.clear();
  result.error = std::move(why);
  result.errorLine = line;
  return result;
}

}  // namespace kestrel
