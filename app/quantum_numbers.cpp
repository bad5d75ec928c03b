/*
 * Converts quantum numbers between stored integers (value times base) and the text users read and
 * type, and reads and writes frequencies. ParseQuantumNumber tries "N/M", then a whole number,
 * then a decimal through ParseFrequency, so every form shares WithoutPlus's handling of a leading
 * '+'. SchemeOf reads one state type's names and bases from the document's model.
 */
#include "app/quantum_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "document/document.h"

namespace kestrel::app {
namespace {

// std::from_chars takes no leading '+'; people write one now and then.
std::string_view WithoutPlus(std::string_view text) {
  // Drops one '+' only when something other than a sign follows: "+5" becomes "5", while "+",
  // "+-5" and "++5" stay as they are and then fail to parse.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

bool ParseInteger(std::string_view text, long long &value) {
  text = WithoutPlus(text);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "5x" or "5 " is refused rather than read as 5.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

QuantumNumberScheme SchemeOf(const CKestrelDoc &doc, int type) {
  QuantumNumberScheme scheme;
  const int n = doc.QNCount(type);
  for (int i = 0; i < n; ++i) {
    const char *name = doc.model.QNName(type, i);
    scheme.names.push_back(name != nullptr && *name != '\0' ? name : "QN");
    scheme.bases.push_back(std::max(doc.model.QNBase(type, i), 1));
  }
  return scheme;
}

std::string QuantumNumberValueText(int stored, int base) {
  if (base <= 1) return std::to_string(stored);
  // Example, base 2: stored 5 gives gcd 1 and "5/2"; stored 6 gives gcd 2, equal to the base, and
  // "3".
  const int divisor = std::gcd(stored, base);  // gcd(0, b) = b: 0 shows as "0"
  if (divisor == base) return std::to_string(stored / base);
  return std::to_string(stored / divisor) + "/" + std::to_string(base / divisor);
}

QuantumNumberParse ParseQuantumNumber(std::string_view text, int base, int &stored) {
  if (base < 1) base = 1;
  // Far beyond any quantum number, and small enough that value times base
  // cannot overflow an int.
  constexpr long long kLimit = 100000000;
  const auto slash = text.find('/');
  if (slash != std::string_view::npos) {
    long long numerator = 0, denominator = 0;
    if (!ParseInteger(text.substr(0, slash), numerator) ||
        !ParseInteger(text.substr(slash + 1), denominator) || denominator <= 0 ||
        std::llabs(numerator) > kLimit || denominator > kLimit)
      return QuantumNumberParse::NotANumber;
    // Example, base 2: "5/2" gives 10 % 2 == 0 and stored 5; "1/3" gives 2 % 3 != 0 and NotAValue.
    if ((numerator * base) % denominator != 0) return QuantumNumberParse::NotAValue;
    stored = static_cast<int>(numerator * base / denominator);
    return QuantumNumberParse::Ok;
  }
  long long whole = 0;
  if (ParseInteger(text, whole)) {
    if (std::llabs(whole) > kLimit) return QuantumNumberParse::NotANumber;
    stored = static_cast<int>(whole * base);
    return QuantumNumberParse::Ok;
  }
  // Neither a fraction nor an integer, so the text is read as a decimal; "2.5e0" is accepted too.
  double value = 0.0;
  if (!ParseFrequency(text, value) || std::fabs(value) > static_cast<double>(kLimit))
    return QuantumNumberParse::NotANumber;
  const double scaled = value * base;
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) > 1e-6) return QuantumNumberParse::NotAValue;
  stored = static_cast<int>(nearest);
  return QuantumNumberParse::Ok;
}

bool ParseFrequency(std::string_view text, double &value) {
  text = WithoutPlus(text);
  if (text.empty()) return false;
  double parsed = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::string RoundTripText(double value) {
  char buffer[400];  // the longest fixed form of a double is about 330 characters
  // Fixed format without a precision gives the shortest digits that read back exactly; on failure
  // std::to_string's six decimals are used.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

}  // namespace kestrel::app
