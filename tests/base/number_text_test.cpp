// The fast number text of the large files and of Format must be what the C
// library's printf writes, byte for byte, with only the exponent of "%e"
// widened to three digits. Checked against snprintf on a large table:
// random bit patterns (every finite and non-finite kind), random values
// over many decimal magnitudes, exact rounding ties and hand-picked edges.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/text_format.h"

namespace kestrel {
namespace {

std::string Printf(const char *format, double value) {
  char buffer[1024];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  return std::string(buffer, static_cast<std::size_t>(n));
}

// printf's "%e" with the exponent given three digits.
std::string Widened(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;  // inf, nan
  const std::size_t digits = e + 2;         // after the sign
  if (text.size() - digits < 3) text.insert(digits, 3 - (text.size() - digits), '0');
  return text;
}

std::vector<double> Table() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {
      0.0, -0.0, inf, -inf, nan, -nan, std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(), std::numeric_limits<double>::epsilon(),
      // Carries into a new leading digit, and values just short of them.
      9.9999995, 9.99999949999, 0.0000005, 0.0000015, 0.0000025, 999999.9999995, 9999999.5,
      9999999.4999999, 99999.95, 9.9999999e-22, 9.9999995e6, 1e7, 1e-21, 1e-22, 1e-27,
      // Exact ties: seven decimals ending in 5, eight significant digits ending in 5.
      0.0078125, 0.0234375, 1.2578125, 12345675.0, 12345665.0, 2.5e-3, 1e22, 1e23,
      9007199254740993.0, 9223372036854775807.0, 9223372036854775808.0, 1.8446744073709552e19,
      4503599627370496.5, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0};
  for (int k = -4096; k <= 4096; ++k) {
    values.push_back(k / 128.0);  // "%f" ties at every odd k
    values.push_back(1000.0 + k / 1024.0);
    values.push_back(k * 1e-7);
    values.push_back(12345600.0 + k * 0.5);  // "%e" ties at every odd k
    values.push_back(std::ldexp(1.0, k % 1080));
    values.push_back(std::ldexp(1.0, k % 1080) * 5.0);
  }
  std::mt19937_64 gen(20261216);
  for (int i = 0; i < 150000; ++i) values.push_back(std::bit_cast<double>(gen()));
  for (int i = 0; i < 250000; ++i) {
    const std::uint64_t bits = gen();
    const double mantissa = 1.0 + static_cast<double>(bits >> 12) / 4503599627370496.0;
    const int exponent = static_cast<int>(bits % 71) - 35;  // 1e-35 .. 1e35
    values.push_back((bits & 0x800) ? -mantissa * std::pow(10.0, exponent)
                                    : mantissa * std::pow(10.0, exponent));
  }
  return values;
}

TEST(NumberText, SixDecimalFormsEqualPrintfForEveryValue) {
  int failures = 0;
  for (const double v : Table()) {
    std::string fixed, exponent;
    AppendFixed(fixed, v);
    AppendExponent(exponent, v);
    const std::string wantFixed = Printf("%f", v);
    const std::string wantExponent = Widened(Printf("%e", v));
    if (fixed != wantFixed || exponent != wantExponent || FormatE(v) != wantExponent) {
      ADD_FAILURE() << std::hexfloat << v << ": " << fixed << " / " << exponent << ", printf "
                    << wantFixed << " / " << wantExponent;
      if (++failures == 20) break;
    }
  }
}

// Format's own directives: "%f" and "%g" exactly as printf writes them,
// "%e" widened and then padded to the width, over precisions, widths and
// the flags the fast path takes and those it leaves to the C library.
TEST(NumberText, FormatDirectivesEqualPrintf) {
  const char *const plain[] = {"%f",   "%.0f",  "%.1f",  "%.3f", "%.12f",  "%g",    "%.0g", "%.1g",
                               "%.3g", "%.10g", "%.17g", "%12f", "%-12f|", "%012f", "%14g", "%-9g|",
                               "%09g", "%+f",   "% g",   "%#g",  "%#.0f",  "%.40f", "%F",   "%G"};
  struct Padded {
    const char *format, *unpadded;
    int width;
    bool left, zeros;
  };
  const Padded exponents[] = {
      {"%e", "%e", -1, false, false},      {"%.0e", "%.0e", -1, false, false},
      {"%.3e", "%.3e", -1, false, false},  {"%.15e", "%.15e", -1, false, false},
      {"%16e", "%e", 16, false, false},    {"%-16e", "%e", 16, true, false},
      {"%016e", "%e", 16, false, true},    {"%+e", "%+e", -1, false, false},
      {"% .2e", "% .2e", -1, false, false}};
  std::vector<double> values = Table();
  values.resize(25000);  // the directives multiply the work; the edges come first
  int failures = 0;
  for (const double v : values) {
    for (const char *format : plain) {
      const std::string got = Format(format, v), want = Printf(format, v);
      if (got != want && ++failures <= 20)
        ADD_FAILURE() << format << " of " << std::hexfloat << v << ": " << got << ", printf "
                      << want;
    }
    for (const Padded &p : exponents) {
      std::string want = Widened(Printf(p.unpadded, v));
      const bool finite = std::isfinite(v);
      if (p.width > 0 && want.size() < static_cast<std::size_t>(p.width)) {
        const std::size_t fill = static_cast<std::size_t>(p.width) - want.size();
        if (p.left)
          want.append(fill, ' ');
        else if (p.zeros && finite)
          want.insert(want[0] == '-' ? 1 : 0, fill, '0');
        else
          want.insert(0, fill, ' ');
      }
      const std::string got = Format(p.format, v);
      if (got != want && ++failures <= 20)
        ADD_FAILURE() << p.format << " of " << std::hexfloat << v << ": " << got << ", expected "
                      << want;
    }
  }
}

TEST(NumberText, TheLongestTextsFitTheirBuffers) {
  const double extremes[] = {std::numeric_limits<double>::lowest(),
                             -std::numeric_limits<double>::denorm_min(), -1e-308, -1e308};
  for (const double v : extremes) {
    char fixed[kMaxFixedChars], exponent[kMaxExponentChars];
    EXPECT_EQ(std::string(fixed, WriteFixed(fixed, v)), Printf("%f", v));
    EXPECT_EQ(std::string(exponent, WriteExponent(exponent, v)), Widened(Printf("%e", v)));
  }
}

}  // namespace
}  // namespace kestrel
