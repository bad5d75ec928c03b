// Little-endian binary archive primitives of the project file.
//
// Ints are 32-bit two's complement, doubles IEEE 754 binary64, both
// little-endian without padding. A string is a length prefix and the bytes
// without terminator; the prefix is one byte for lengths below 255, else
// 0xFF and a 16-bit length below 65534, else 0xFF, 0xFFFF and a 32-bit
// length. The 16-bit value 0xFFFE marks a wide-character string, which a
// project file never holds.
//
// The reader works on bytes already in memory and checks every length and
// count against what remains before it allocates anything, so a damaged or
// hostile file can neither crash it nor make it reserve memory that the
// file cannot fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class ArchiveWriter {
 public:
  void Int(std::int32_t value);
  void Double(double value);
  void String(std::string_view text);
  // Bytes as they are, without a length (a signature).
  void Bytes(const void *data, std::size_t size) { Raw(data, size); }

  const std::string &bytes() const { return bytes_; }

 private:
  void Raw(const void *data, std::size_t size);
  std::string bytes_;
};

class ArchiveReader {
 public:
  ArchiveReader(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

  // Each returns false, and records why in error(), when the value is not
  // there; after the first failure every read fails. `what` names the item
  // for the message.
  [[nodiscard]] bool Int(std::int32_t &value, const char *what);
  [[nodiscard]] bool Double(double &value, const char *what);
  [[nodiscard]] bool String(std::string &text, const char *what);

  // A count that must not be negative and must leave room for `count` items
  // of at least `minItemBytes` bytes each in the rest of the file.
  [[nodiscard]] bool Count(std::int32_t &count, std::size_t minItemBytes, const char *what);

  // Records a failure found by the caller (a value out of range).
  void Fail(std::string message);

  std::size_t remaining() const { return size_ - pos_; }
  bool failed() const { return failed_; }
  // Why the read failed, in words for the user; empty while it has not.
  const std::string &error() const { return error_; }

 private:
  bool Take(void *out, std::size_t size, const char *what);

  const unsigned char *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kestrel
