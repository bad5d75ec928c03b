/*
 * Reads and writes catalogue text in which every line is a fixed-column record: numeric fields
 * from FREQ to QNFMT, then two-character quantum-number fields for the upper level and then the
 * lower level. ParseCatalogue turns the whole text into CatLine values. It stops at the first bad
 * line, with a message naming the line, the field and its columns. CatLineFits tells whether a
 * CatLine can be written back without widening a field, and CatLineText and CatFileText do the
 * writing. ReadCatalogueOverlay reads a file through the same parser and keeps the frequency, the
 * log intensity and the quantum numbers.
 */
#include "io/cat_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_format.h"
#include "io/text_lines.h"

namespace kestrel {
namespace {

struct Column {
  std::size_t begin, width;  // 0-based start, characters
  const char *name;
};

// Starts are 0-based. In the 1-based terms of the messages, FREQ fills columns 1-13 and GUP
// columns 42-44.
constexpr Column kFreq{0, 13, "FREQ"}, kErr{13, 8, "ERR"}, kLgint{21, 8, "LGINT"},
    kDr{29, 2, "DR"}, kElo{31, 10, "ELO"}, kGup{41, 3, "GUP"}, kTag{44, 7, "TAG"},
    kQnfmt{51, 4, "QNFMT"};
// Every numeric field ends before kUpperQN, so a line at least that long holds all of them.
// Quantum-number fields start at kUpperQN for the upper level and at kLowerQN for the lower.
constexpr std::size_t kUpperQN = 55, kLowerQN = 67, kLineWidth = 79;

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// substr shortens a field that runs past the end of the line. A field that starts beyond the end
// is empty, and the parsers then refuse it.
std::string_view Field(std::string_view line, const Column &c) {
  if (c.begin >= line.size()) return {};
  return line.substr(c.begin, c.width);
}

bool ParseReal(std::string_view text, double &value) { return ParseFiniteReal(Trim(text), value); }

// std::from_chars takes no leading plus, so the plus is dropped first. The whole trimmed field
// must be used, so '12x' fails, and so does a blank field.
bool ParseWhole(std::string_view text, int &value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// GUP: I3, or a capital letter for the hundreds beyond 9 ("A00" = 1000).
bool ParseGup(std::string_view text, int &value) {
  // Example: 'B07' gives (1+10)*100+7 = 1107. The largest letter form, 'Z99', gives 3599.
  if (text.size() == 3 && text[0] >= 'A' && text[0] <= 'Z') {
    int rest = 0;
    if (text[1] < '0' || text[1] > '9' || text[2] < '0' || text[2] > '9') return false;
    rest = (text[1] - '0') * 10 + (text[2] - '0');
    value = (text[0] - 'A' + 10) * 100 + rest;
    return true;
  }
  return ParseWhole(text, value);
}

}  // namespace

// Decodes one two-character field. Two blanks mean unset, reported through blank with the value 0.
// A capital tens letter adds hundreds ('B3' = 113), and a small letter makes the value negative
// ('a5' = -15). A leading blank or minus gives a single digit. Any other character, including a
// non-digit in the units place, fails.
bool ParseCatQuantumNumber(std::string_view field, int &value, bool &blank) {
  blank = false;
  if (field.size() != 2) return false;
  if (field == "  ") {
    blank = true;
    value = 0;
    return true;
  }
  const char tens = field[0], units = field[1];
  if (units < '0' || units > '9') return false;
  const int digit = units - '0';
  if (tens >= 'A' && tens <= 'Z') {
    value = (tens - 'A' + 10) * 10 + digit;
    return true;
  }
  if (tens >= 'a' && tens <= 'z') {
    value = -((tens - 'a' + 1) * 10 + digit);
    return true;
  }
  if (tens == ' ') {
    value = digit;
    return true;
  }
  if (tens == '-') {
    value = -digit;
    return true;
  }
  if (tens >= '0' && tens <= '9') {
    value = (tens - '0') * 10 + digit;
    return true;
  }
  return false;
}

// The inverse of ParseCatQuantumNumber. Example: 123 gives 'B' ('A'+12-10) and '3', and -15 gives
// 'a' and '5'. Values outside -269 .. 359 give an empty string, which the callers treat as not
// writable.
std::string CatQuantumNumberText(int value) {
  if (value >= 100 && value <= 359)
    return std::string(1, static_cast<char>('A' + value / 10 - 10)) +
           static_cast<char>('0' + value % 10);
  if (value <= -10 && value >= -269)
    return std::string(1, static_cast<char>('a' + (-value) / 10 - 1)) +
           static_cast<char>('0' + (-value) % 10);
  if (value >= -9 && value <= 99) return Format("%2d", value);
  return {};
}

CatParse ParseCatalogue(std::string_view text) {
  CatParse result;
  TextLines lines(text);
  std::string_view line;
  int number = 0;
  // Captures number by reference, so every refusal reports the line being read.
  const auto refuse = [&](std::string why) {
    return RefuseFile(result, std::move(why), number);
  };
  while (lines.Next(line)) {
    number = lines.number();
    if (Trim(line).empty()) continue;
    if (line.size() < kUpperQN)
      return refuse(Format("line %d is cut short: %d characters, where a catalogue line has %d",
                           number, static_cast<int>(line.size()), static_cast<int>(kLineWidth)));
    CatLine c;
    const auto real = [&](const Column &col, double &v) { return ParseReal(Field(line, col), v); };
    const auto whole = [&](const Column &col, int &v) { return ParseWhole(Field(line, col), v); };
    const Column *bad = nullptr;
    // Fields are tried left to right, and the first one that fails is the one named, with 1-based
    // columns.
    if (!real(kFreq, c.frequency))
      bad = &kFreq;
    else if (!real(kErr, c.error))
      bad = &kErr;
    else if (!real(kLgint, c.lgint))
      bad = &kLgint;
    else if (!whole(kDr, c.dr))
      bad = &kDr;
    else if (!real(kElo, c.elo))
      bad = &kElo;
    else if (!ParseGup(Field(line, kGup), c.gup))
      bad = &kGup;
    else if (!whole(kTag, c.tag))
      bad = &kTag;
    else if (!whole(kQnfmt, c.qnfmt))
      bad = &kQnfmt;
    if (bad != nullptr) {
      const std::string_view f = Field(line, *bad);
      return refuse(Format("line %d: %s (columns %d-%d) holds '%.*s', which is not a number",
                           number, bad->name, static_cast<int>(bad->begin + 1),
                           static_cast<int>(bad->begin + bad->width), static_cast<int>(f.size()),
                           f.data()));
    }
    // Characters past the last quantum-number column are allowed only when they are spaces.
    if (line.size() > kLineWidth && !Trim(line.substr(kLineWidth)).empty())
      return refuse(Format("line %d has %d characters after column %d", number,
                           static_cast<int>(Trim(line.substr(kLineWidth)).size()),
                           static_cast<int>(kLineWidth)));
    // k runs over the upper fields, then the lower ones. Example: k = 1 reads the upper level's
    // second number from 0-based offset 57, columns 58-59.
    for (int k = 0; k < 2 * kCatQuantumNumbers; ++k) {
      const std::size_t begin = (k < kCatQuantumNumbers ? kUpperQN : kLowerQN) +
                                2 * static_cast<std::size_t>(k % kCatQuantumNumbers);
      // A line cut short after its upper level therefore reads with its lower quantum numbers
      // unset.
      std::string field = begin < line.size() ? std::string(line.substr(begin, 2)) : "";
      field.resize(2, ' ');  // fields beyond the end of the line are blank
      int value = 0;
      bool blank = false;
      if (!ParseCatQuantumNumber(field, value, blank))
        return refuse(Format("line %d: quantum number %d of the %s level (columns %d-%d) holds "
                             "'%s', which is not one",
                             number, k % kCatQuantumNumbers + 1,
                             k < kCatQuantumNumbers ? "upper" : "lower",
                             static_cast<int>(begin + 1), static_cast<int>(begin + 2),
                             field.c_str()));
      auto &values = k < kCatQuantumNumbers ? c.upper : c.lower;
      auto &set = k < kCatQuantumNumbers ? c.upperSet : c.lowerSet;
      values[static_cast<std::size_t>(k % kCatQuantumNumbers)] = value;
      set[static_cast<std::size_t>(k % kCatQuantumNumbers)] = !blank;
    }
    result.lines.push_back(c);
  }
  return result;
}

std::string CatLineFits(const CatLine &c) {
  // Each test is written so that NaN fails it, since every comparison with NaN is false. For F8.4
  // the bounds keep values within -99.9999 .. 999.9999. An empty answer means the line fits.
  if (!(std::fabs(c.frequency) < 1e8)) return "the frequency does not fit F13.4";
  if (!(c.error > -100.0 && c.error < 1000.0)) return "the uncertainty does not fit F8.4";
  if (!(c.lgint > -100.0 && c.lgint < 1000.0)) return "the log intensity does not fit F8.4";
  if (c.dr < -9 || c.dr > 99) return "DR does not fit I2";
  if (!(c.elo > -1e5 && c.elo < 1e6)) return "the lower energy does not fit F10.4";
  if (c.gup < 0 || c.gup > 3599) return "the upper degeneracy does not fit GUP";
  if (c.tag < -999999 || c.tag > 9999999) return "the tag does not fit I7";
  if (c.qnfmt < -999 || c.qnfmt > 9999) return "QNFMT does not fit I4";
  for (int k = 0; k < kCatQuantumNumbers; ++k)
    if ((c.upperSet[k] && CatQuantumNumberText(c.upper[k]).empty()) ||
        (c.lowerSet[k] && CatQuantumNumberText(c.lower[k]).empty()))
      return "a quantum number lies outside -269 .. 359";
  return {};
}

std::string CatLineText(const CatLine &c) {
  // GUP values from 1000 use the letter form that ParseGup reads. Example: 1234 gives 'B' and
  // '34'.
  std::string gup = c.gup >= 1000 && c.gup <= 3599
                        ? std::string(1, static_cast<char>('A' + c.gup / 100 - 10)) +
                              Format("%02d", c.gup % 100)
                        : Format("%3d", c.gup);
  std::string out = Format("%13.4f%8.4f%8.4f%2d%10.4f", c.frequency, c.error, c.lgint, c.dr, c.elo);
  out += gup;
  out += Format("%7d%4d", c.tag, c.qnfmt);
  for (int k = 0; k < 2 * kCatQuantumNumbers; ++k) {
    const auto i = static_cast<std::size_t>(k % kCatQuantumNumbers);
    const bool set = k < kCatQuantumNumbers ? c.upperSet[i] : c.lowerSet[i];
    const int value = k < kCatQuantumNumbers ? c.upper[i] : c.lower[i];
    const std::string text = set ? CatQuantumNumberText(value) : "  ";
    // An unset quantum number keeps its two blank columns. One that has no text is written as
    // '**', so the later fields keep their columns.
    out += text.empty() ? "**" : text;
  }
  return out;
}

std::string CatFileText(const std::vector<CatLine> &lines) {
  std::string out;
  out.reserve(lines.size() * (kLineWidth + 1));
  for (const CatLine &line : lines) {
    out += CatLineText(line);
    out += '\n';
  }
  return out;
}

bool ReadCatalogueOverlay(const std::string &path, std::vector<CatalogueStick> &lines,
                          std::string &error) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // errno is saved before fclose, which may change it.
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(readError);
    return false;
  }
  const CatParse parsed = ParseCatalogue(text);
  if (!parsed.ok()) {
    error = parsed.error;
    return false;
  }
  // A file of only blank lines parses without error, so it is refused here.
  if (parsed.lines.empty()) {
    error = "it holds no catalogue line";
    return false;
  }
  std::vector<CatalogueStick> read;
  read.reserve(parsed.lines.size());
  for (const CatLine &c : parsed.lines) {
    CatalogueStick s;
    s.frequencyMHz = c.frequency;
    s.lgint = c.lgint;
    s.upper = c.upper;
    s.lower = c.lower;
    s.upperSet = c.upperSet;
    s.lowerSet = c.lowerSet;
    read.push_back(s);
  }
  // lines is replaced only here; every earlier failure returns with it untouched.
  lines = std::move(read);
  return true;
}

}  // namespace kestrel
