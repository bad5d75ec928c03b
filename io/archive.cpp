/*
 * Writes and reads the project file's binary values. The writer appends each value to one byte
 * string: ints and doubles in little-endian order, and strings behind a length prefix of one,
 * three or seven bytes. The reader takes the same values back from a fixed buffer, moves a
 * position forward and checks every length against the bytes that remain. A reader failure sticks:
 * the first one stores its message and every later read answers false without moving, so a caller
 * can read a whole record and check failed() once.
 */
#include "io/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace kestrel {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "project files store IEEE 754 binary64 doubles");
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian platforms are not supported");

namespace {

// Reverses the bytes only on a big-endian host. A reversal undoes itself, so the reader uses the
// same function to turn stored bytes back into native order.
template <typename T>
T ToLittle(T value) {
  if constexpr (std::endian::native == std::endian::big) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&value, b, sizeof(T));
  }
  return value;
}

// A string's length prefix comes in three sizes; these are the markers.
constexpr unsigned kShortMax = 0xFF;      // 1-byte length below this
constexpr unsigned kWideMarker = 0xFFFE;  // 16-bit value: wide-character string
constexpr unsigned kLongMarker = 0xFFFF;  // 16-bit value: 32-bit length follows

}  // namespace

void ArchiveWriter::Raw(const void *data, std::size_t size) {
  bytes_.append(static_cast<const char *>(data), size);
}

void ArchiveWriter::Int(std::int32_t value) {
  value = ToLittle(value);
  Raw(&value, sizeof value);
}

void ArchiveWriter::Double(double value) {
  value = ToLittle(value);
  Raw(&value, sizeof value);
}

void ArchiveWriter::String(std::string_view text) {
  const std::size_t n = text.size();
  if (n < kShortMax) {
    const std::uint8_t b = static_cast<std::uint8_t>(n);
    Raw(&b, 1);
  } else if (n < kWideMarker) {
    const std::uint8_t b = kShortMax;
    const std::uint16_t w = ToLittle(static_cast<std::uint16_t>(n));
    Raw(&b, 1);
    Raw(&w, 2);
  } else {
    const std::uint8_t b = kShortMax;
    const std::uint16_t w = ToLittle(static_cast<std::uint16_t>(kLongMarker));
    // Longer texts cannot be stored; a title of 4 GB is not a title.
    const std::uint32_t d =
        ToLittle(static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)));
    Raw(&b, 1);
    Raw(&w, 2);
    Raw(&d, 4);
  }
  Raw(text.data(), std::min<std::size_t>(n, UINT32_MAX));
}

// Keeps only the first message, since later failures follow from it.
void ArchiveReader::Fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  error_ = std::move(message);
}

bool ArchiveReader::Take(void *out, std::size_t size, const char *what) {
  if (failed_) return false;
  if (remaining() < size) {
    Fail(std::string("the file ends in the middle of the ") + what);
    return false;
  }
  std::memcpy(out, data_ + pos_, size);
  pos_ += size;
  return true;
}

bool ArchiveReader::Int(std::int32_t &value, const char *what) {
  std::int32_t v;
  if (!Take(&v, sizeof v, what)) return false;
  value = ToLittle(v);
  return true;
}

bool ArchiveReader::Double(double &value, const char *what) {
  double v;
  if (!Take(&v, sizeof v, what)) return false;
  value = ToLittle(v);
  return true;
}

bool ArchiveReader::String(std::string &text, const char *what) {
  std::uint8_t b;
  if (!Take(&b, 1, what)) return false;
  std::uint64_t n = b;
  if (b == kShortMax) {
    std::uint16_t w;
    if (!Take(&w, 2, what)) return false;
    w = ToLittle(w);
    if (w == kWideMarker) {
      Fail(std::string("the ") + what + " is stored as a wide-character string");
      return false;
    }
    n = w;
    if (w == kLongMarker) {
      std::uint32_t d;
      if (!Take(&d, 4, what)) return false;
      n = ToLittle(d);
    }
  }
  // The length is checked before assign, so a damaged prefix claiming up to 4 GB is refused and no
  // memory is reserved for it.
  if (n > remaining()) {
    Fail(std::string("the ") + what + " is longer than the rest of the file");
    return false;
  }
  text.assign(reinterpret_cast<const char *>(data_ + pos_), static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return true;
}

bool ArchiveReader::Count(std::int32_t &count, std::size_t minItemBytes, const char *what) {
  if (!Int(count, what)) return false;
  if (count < 0) {
    Fail(std::string("the ") + what + " is negative");
    return false;
  }
  // The count is widened to 64 bits before the product. Example: 1000 items of at least 8 bytes
  // each need 8000 bytes still unread.
  if (static_cast<std::uint64_t>(count) * minItemBytes > remaining()) {
    Fail(std::string("the ") + what + " is larger than the rest of the file can hold");
    return false;
  }
  return true;
}

}  // namespace kestrel
