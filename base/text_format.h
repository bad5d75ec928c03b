// Number and text formatting for every text file and report Kestrel writes.
//
// Kestrel's text files are read back by people and by other programs on any
// platform, so their numbers never depend on the user's locale (a German
// locale must not turn 2.5 into 2,5), and exponents of "%e" carry at least
// three digits (2.500000e-003), the form every Kestrel file has always had.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define KESTREL_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define KESTREL_PRINTF_LIKE(fmt, first)
#endif

namespace kestrel {

// printf-compatible formatting in the C locale, whatever locale the process
// or thread has set. "%e" and "%E" get an exponent of at least three digits;
// field width and the "-" and "0" flags are applied after widening, so
// "%14e" still gives a 14-character field. "%g" is left as the C library
// writes it. "%n" writes nothing and stores nothing.
std::string Format(const char *format, ...) KESTREL_PRINTF_LIKE(1, 2);
std::string VFormat(const char *format, std::va_list args);
void AppendFormat(std::string &out, const char *format, ...) KESTREL_PRINTF_LIKE(2, 3);

// "%e" of one value: six decimals, exponent of at least three digits.
std::string FormatE(double value);

// Turns every line feed that is not already preceded by a carriage return
// into CR LF, so text built with "\n" (or already with "\r\n") ends up with
// the line ends Kestrel's files use.
std::string ToCrlf(std::string_view text);

// Where a TextWriter's bytes go when they are neither a stdio stream nor a
// string: a file written while it is being formatted (base/background_writer.h).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the bytes; false once they can no longer be written.
  virtual bool Put(std::string_view bytes) = 0;
};

// Writes text with CR LF line ends to an open stdio stream, to the end of a
// string or to a sink. A stream should be opened in binary mode ("wb"); the
// writer does the line-end translation itself so the result is the same on
// every platform. The first failed write is remembered and later writes are
// skipped, so a caller checks ok() once at the end. Files that must not be
// left half written go through OutputFile (base/atomic_file.h).
class TextWriter {
 public:
  explicit TextWriter(std::FILE *file) : file_(file) {}
  explicit TextWriter(std::string &buffer) : buffer_(&buffer) {}
  explicit TextWriter(ByteSink &sink) : sink_(&sink) {}

  void Write(std::string_view text);
  void Printf(const char *format, ...) KESTREL_PRINTF_LIKE(2, 3);

  // False once any write has failed (disk full, closed pipe, ...).
  bool ok() const { return ok_; }

 private:
  void Put(const char *data, std::size_t n);

  std::FILE *file_ = nullptr;
  std::string *buffer_ = nullptr;
  ByteSink *sink_ = nullptr;
  bool ok_ = true;
  // A carriage return written at the very end of the previous Write, so a
  // "\r" and "\n" split over two calls still make one line end.
  bool pendingCr_ = false;
};

}  // namespace kestrel
