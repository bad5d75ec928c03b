#include "base/number_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kestrel {
namespace {

// Exact products of a 53-bit mantissa and a power of five need 128 bits.
__extension__ typedef unsigned __int128 u128;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The parts of a double: value = (negative ? -1 : 1) * mantissa * 2^exponent.
struct Parts {
  bool negative;
  bool finite;
  std::uint64_t mantissa;
  int exponent;
};

Parts Split(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) return {negative, false, 0, 0};
  if (biased == 0) return {negative, true, fraction, -1074};
  return {negative, true, fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// Exactly `count` digits of value, with leading zeros; count is even.
char *WriteDigitsFixed(char *out, std::uint64_t value, int count) {
  for (int i = count - 2; i >= 0; i -= 2) {
    std::memcpy(out + i, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  return out + count;
}

char *WriteUnsigned(char *out, std::uint64_t value) {
  char digits[20];
  char *p = digits + sizeof digits;
  while (value >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * value, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  const auto n = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, n);
  return out + n;
}

// value >> shift rounded to nearest, ties to even (shift below 128).
u128 ShiftRounded(u128 value, int shift) {
  if (shift == 0) return value;
  const u128 kept = value >> shift;
  const u128 rest = value & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  return (rest > half || (rest == half && (kept & 1) != 0)) ? kept + 1 : kept;
}

char *ToCharsFallback(char *out, std::size_t room, double value, std::chars_format form) {
  return std::to_chars(out, out + room, value, form, 6).ptr;
}

// "e+05" -> "e+005": the exponent gets at least three digits.
char *WidenExponent(char *begin, char *end) {
  if (end - begin >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    return end + 1;
  }
  return end;
}

std::uint64_t Pow5(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 5;
  return p;
}

}  // namespace

char *WriteFixed(char *out, double value) {
  const Parts d = Split(value);
  // Integer arithmetic covers every value below 2^63 in magnitude.
  if (!d.finite || d.exponent > 10)
    return ToCharsFallback(out, kMaxFixedChars, value, std::chars_format::fixed);
  if (d.negative) *out++ = '-';
  std::uint64_t whole;
  std::uint64_t micro;  // the six decimals, rounded
  if (d.exponent >= 0) {
    whole = d.mantissa << d.exponent;
    micro = 0;
  } else {
    const int shift = -d.exponent;
    whole = shift < 64 ? d.mantissa >> shift : 0;
    const std::uint64_t fraction =
        shift < 64 ? d.mantissa & ((std::uint64_t{1} << shift) - 1) : d.mantissa;
    // fraction / 2^shift, times 10^6: below 2^73, so exact in 128 bits; a
    // shift beyond that leaves less than half a unit.
    const u128 scaled = u128{fraction} * 1000000u;
    micro = shift >= 127 ? 0 : static_cast<std::uint64_t>(ShiftRounded(scaled, shift));
    if (micro == 1000000) {
      micro = 0;
      ++whole;
    }
  }
  out = WriteUnsigned(out, whole);
  *out++ = '.';
  return WriteDigitsFixed(out, micro, 6);
}

char *WriteExponent(char *out, double value) {
  const Parts d = Split(value);
  if (!d.finite)
    return WidenExponent(
        out, ToCharsFallback(out, kMaxExponentChars - 1, value, std::chars_format::scientific));
  if (d.mantissa == 0) {
    if (d.negative) *out++ = '-';
    std::memcpy(out, "0.000000e+000", 13);
    return out + 13;
  }
  // Decimal exponent: floor(log10(2) * binary exponent) is k or k - 1.
  const int binary = d.exponent + static_cast<int>(std::bit_width(d.mantissa)) - 1;
  int k = (binary * 78913) >> 18;
  // Seven significant digits: round(|value| * 10^(6 - k)) in [10^6, 10^7).
  // Exact in 128 bits while 10^(6 - k) is a power of five up to 5^27
  // times a power of two.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int p = 6 - k;
    if (p < 0 || p > 27) break;
    const u128 scaled = u128{d.mantissa} * Pow5(p);
    const int shift = d.exponent + p;
    u128 n;
    if (shift >= 0) {
      if (shift > 40 || (scaled >> (127 - shift)) != 0) break;
      n = scaled << shift;
    } else {
      if (shift <= -128) break;
      n = ShiftRounded(scaled, -shift);
    }
    if (n >= 10000000u) {
      ++k;  // k was one too small, or the rounding carried into a new digit
      continue;
    }
    if (n < 1000000u) break;  // cannot happen with the estimate above
    const auto digits = static_cast<std::uint64_t>(n);
    if (d.negative) *out++ = '-';
    *out++ = static_cast<char>('0' + digits / 1000000);
    *out++ = '.';
    out = WriteDigitsFixed(out, digits % 1000000, 6);
    *out++ = 'e';
    *out++ = k < 0 ? '-' : '+';
    const int e = k < 0 ? -k : k;
    *out++ = static_cast<char>('0' + e / 100);
    return WriteDigitsFixed(out, static_cast<std::uint64_t>(e % 100), 2);
  }
  return WidenExponent(
      out, ToCharsFallback(out, kMaxExponentChars - 1, value, std::chars_format::scientific));
}

void AppendFixed(std::string &out, double value) {
  char buffer[kMaxFixedChars];
  out.append(buffer, WriteFixed(buffer, value));
}

void AppendExponent(std::string &out, double value) {
  char buffer[kMaxExponentChars];
  out.append(buffer, WriteExponent(buffer, value));
}

}  // namespace kestrel
