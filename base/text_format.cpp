#include "base/text_format.h"

#include <sys/types.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "base/c_locale.h"
#include "base/number_text.h"

namespace kestrel {

namespace {

// Formats one already-split directive with the C library.
template <typename T>
void AppendDirective(std::string &out, const std::string &directive, T value) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), directive.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// Pads an already formatted number to `width` the way printf would have.
void Pad(std::string &text, int width, bool left, bool zeros) {
  if (width < 0 || text.size() >= static_cast<size_t>(width)) return;
  const size_t fill = static_cast<size_t>(width) - text.size();
  if (left) {
    text.append(fill, ' ');
  } else if (zeros) {
    const size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' '));
    text.insert(sign, fill, '0');
  } else {
    text.insert(0, fill, ' ');
  }
}

// Gives the exponent of "%e" output at least three digits: 2.5e-03 -> 2.5e-003.
void WidenExponent(std::string &text) {
  const size_t e = text.find_last_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return;  // inf, nan
  size_t digits = e + 1;
  if (text[digits] == '+' || text[digits] == '-') ++digits;
  const size_t count = text.size() - digits;
  if (count < 3) text.insert(digits, 3 - count, '0');
}

// "%f", "%e" or "%g" of a double at the given precision (-1: none given),
// without width or flags, the exponent of "%e" widened. std::to_chars is
// exact and gives printf's text in the C locale; the six-decimal forms,
// which the large files use, take the faster path of number_text.h. False
// when the text does not fit the buffer (an enormous precision).
bool AppendFloat(std::string &out, char conversion, int precision, double value) {
  if (precision < 0) precision = 6;
  if (precision == 6 && conversion == 'f') {
    AppendFixed(out, value);
    return true;
  }
  if (precision == 6 && conversion == 'e') {
    AppendExponent(out, value);
    return true;
  }
  const std::chars_format form = conversion == 'f'   ? std::chars_format::fixed
                                 : conversion == 'e' ? std::chars_format::scientific
                                                     : std::chars_format::general;
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, form, precision);
  if (result.ec != std::errc{}) return false;
  std::string number(buffer, result.ptr);
  if (conversion == 'e') WidenExponent(number);
  out += number;
  return true;
}

}  // namespace

std::string VFormat(const char *format, std::va_list args) {
  std::string out;
  if (!format) return out;
  CLocaleScope c_locale;
  std::va_list ap;
  va_copy(ap, args);

  const char *p = format;
  while (*p) {
    if (*p != '%') {
      const char *next = std::strchr(p, '%');
      const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0'", *p)) flags += *p++;
    int width = -1;
    if (*p == '*') {
      width = va_arg(ap, int);
      if (width < 0) {  // a negative width argument means "-" and its magnitude
        flags += '-';
        width = width == INT32_MIN ? 0 : -width;
      }
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(ap, int);  // negative: as if none were given
        ++p;
      } else {
        precision = 0;
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
    }
    std::string length;
    if (*p == 'h' || *p == 'l') {
      length += *p++;
      if (*p == length[0]) length += *p++;
    } else if (*p && std::strchr("Ljzt", *p)) {
      length += *p++;
    }
    const char conversion = *p;
    if (!conversion) {  // a directive cut off by the end of the format
      out.append(start);
      break;
    }
    ++p;

    const bool exponent_form = conversion == 'e' || conversion == 'E';
    std::string directive(1, '%');
    directive += flags;
    if (exponent_form) {
      // Width and padding flags are applied after the exponent is widened.
      std::erase(directive, '-');
      std::erase(directive, '0');
    } else if (width >= 0) {
      directive += std::to_string(width);
    }
    if (precision >= 0) directive += "." + std::to_string(precision);
    directive += length;
    directive += conversion;

    switch (conversion) {
      case 'd':
      case 'i':
        if (length == "hh" || length == "h" || length.empty())
          AppendDirective(out, directive, va_arg(ap, int));
        else if (length == "l")
          AppendDirective(out, directive, va_arg(ap, long));
        else if (length == "ll")
          AppendDirective(out, directive, va_arg(ap, long long));
        else if (length == "j")
          AppendDirective(out, directive, va_arg(ap, intmax_t));
        else if (length == "z")
          AppendDirective(out, directive, va_arg(ap, ssize_t));
        else
          AppendDirective(out, directive, va_arg(ap, ptrdiff_t));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (length == "hh" || length == "h" || length.empty())
          AppendDirective(out, directive, va_arg(ap, unsigned));
        else if (length == "l")
          AppendDirective(out, directive, va_arg(ap, unsigned long));
        else if (length == "ll")
          AppendDirective(out, directive, va_arg(ap, unsigned long long));
        else if (length == "j")
          AppendDirective(out, directive, va_arg(ap, uintmax_t));
        else if (length == "z")
          AppendDirective(out, directive, va_arg(ap, size_t));
        else
          AppendDirective(out, directive, va_arg(ap, ptrdiff_t));
        break;
      case 'c':
        if (length == "l")
          AppendDirective(out, directive, va_arg(ap, wint_t));
        else
          AppendDirective(out, directive, va_arg(ap, int));
        break;
      case 's':
        if (length == "l")
          AppendDirective(out, directive, va_arg(ap, const wchar_t *));
        else
          AppendDirective(out, directive, va_arg(ap, const char *));
        break;
      case 'p':
        AppendDirective(out, directive, va_arg(ap, void *));
        break;
      case 'n':
        (void)va_arg(ap, void *);  // never written through: a format is not a store
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        std::string number;
        // The common case, a double without flags other than width
        // padding, skips the C library.
        if (length.empty() && (conversion == 'f' || conversion == 'e' || conversion == 'g') &&
            flags.find_first_not_of("-0") == std::string::npos) {
          const double v = va_arg(ap, double);
          if (!AppendFloat(number, conversion, precision, v)) {
            AppendDirective(number, directive, v);
            if (exponent_form) WidenExponent(number);
            number.erase(0, number.find_first_not_of(' '));  // padded below
          }
          const bool finite = std::isfinite(v);
          Pad(number, width, flags.find('-') != std::string::npos,
              finite && flags.find('0') != std::string::npos);
          out += number;
          break;
        }
        if (length == "L") {
          const long double v = va_arg(ap, long double);
          AppendDirective(number, directive, v);
        } else {
          const double v = va_arg(ap, double);
          AppendDirective(number, directive, v);
        }
        if (exponent_form) {
          WidenExponent(number);
          const bool finite = number.find_first_of("0123456789") != std::string::npos &&
                              number.find_first_of("iInN") == std::string::npos;
          Pad(number, width, flags.find('-') != std::string::npos,
              finite && flags.find('0') != std::string::npos);
        }
        out += number;
        break;
      }
      default:  // not a conversion: keep the text as written
        out.append(start, p);
        break;
    }
  }
  va_end(ap);
  return out;
}

std::string Format(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = VFormat(format, args);
  va_end(args);
  return out;
}

void AppendFormat(std::string &out, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  out += VFormat(format, args);
  va_end(args);
}

std::string FormatE(double value) {
  std::string text;
  AppendExponent(text, value);
  return text;
}

std::string ToCrlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void TextWriter::Put(const char *data, std::size_t n) {
  if (n == 0 || !ok_) return;
  if (buffer_ != nullptr)
    buffer_->append(data, n);
  else if (sink_ != nullptr)
    ok_ = sink_->Put(std::string_view(data, n));
  else if (std::fwrite(data, 1, n, file_) != n)
    ok_ = false;
}

void TextWriter::Write(std::string_view text) {
  if (!ok_ || (!file_ && !buffer_ && !sink_) || text.empty()) return;
  // Passes on whole runs and breaks a run only where a carriage return must
  // be inserted, so text that already has CR LF ends goes out in one piece.
  const char *const begin = text.data();
  const char *const end = begin + text.size();
  const char *run = begin;
  const char *p = begin;
  while (p < end) {
    const auto *lf =
        static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) break;
    const bool crBefore = lf > begin ? lf[-1] == '\r' : pendingCr_;
    if (!crBefore) {
      Put(run, static_cast<std::size_t>(lf - run));
      Put("\r", 1);
      run = lf;  // the line feed starts the next run
    }
    p = lf + 1;
  }
  Put(run, static_cast<std::size_t>(end - run));
  pendingCr_ = end[-1] == '\r';
}

void TextWriter::Printf(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = VFormat(format, args);
  va_end(args);
  Write(text);
}

}  // namespace kestrel
