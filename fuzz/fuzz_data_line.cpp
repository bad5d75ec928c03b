// Feeds arbitrary bytes to the data-file reader as the content of one data
// file. Every data line but a header must give exactly one point, no line may hold a line
// end, and every number must be finite and without sign.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view content(reinterpret_cast<const char *>(data), size);
  kestrel::DataLineCursor cursor(content);
  std::string_view line;
  size_t lines = 0;
  while (cursor.Next(line)) {
    if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
    ++lines;
  }
  // A header line of column names gives no point.
  if (kestrel::StartsWithHeader(content)) --lines;
  const kestrel::DataTrace trace = kestrel::ParseDataText(content);
  if (trace.x.size() != lines || trace.y.size() != lines) __builtin_trap();
  for (size_t i = 0; i < lines; ++i) {
    if (!std::isfinite(trace.x[i]) || trace.x[i] < 0.0) __builtin_trap();
    if (!std::isfinite(trace.y[i]) || trace.y[i] < 0.0) __builtin_trap();
  }
  return 0;
}
