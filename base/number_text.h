// The two number forms of Kestrel's large text files, written fast and
// exactly: "%f" (six decimals) and "%e" (six decimals, an exponent of at
// least three digits: 2.500000e-003).
//
// The text is the same, byte for byte, as the C library's printf gives in
// the C locale for every double, infinities and NaNs included ("inf",
// "-nan"), with ties rounded to even as printf does. The common magnitudes
// are converted with integer arithmetic, which costs a fraction of
// snprintf; the rest goes through std::to_chars, which is exact as well.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel {

// Room enough for any "%f" of a double (a sign, 309 integer digits, the
// point and six decimals) and for any "%e".
inline constexpr std::size_t kMaxFixedChars = 328;
inline constexpr std::size_t kMaxExponentChars = 24;

// Writes the text at out, which has room for kMaxFixedChars
// (kMaxExponentChars), and returns the end of what was written. No
// terminating NUL.
char *WriteFixed(char *out, double value);
char *WriteExponent(char *out, double value);

void AppendFixed(std::string &out, double value);
void AppendExponent(std::string &out, double value);

}  // namespace kestrel
