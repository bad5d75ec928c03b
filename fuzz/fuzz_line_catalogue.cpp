// Feeds arbitrary bytes to the readers of the field's line files: the
// fixed-column catalogue (.cat) that overlays are read from, and the line
// file (.lin) of assignments. Besides "no crash, no sanitizer report": a
// refused file leaves nothing half-read and names a line; an accepted one
// holds only finite numbers and quantum numbers the letter code can hold;
// and every accepted .lin line writes back to a line that reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/cat_format.h"
#include "io/lin_format.h"

namespace {

void CheckCatalogue(std::string_view text) {
  const kestrel::CatParse cat = kestrel::ParseCatalogue(text);
  if (!cat.ok()) {
    if (!cat.lines.empty() || cat.errorLine < 1) __builtin_trap();
    return;
  }
  for (const kestrel::CatLine &c : cat.lines) {
    if (!std::isfinite(c.frequency) || !std::isfinite(c.error) || !std::isfinite(c.lgint) ||
        !std::isfinite(c.elo))
      __builtin_trap();
    for (int k = 0; k < kestrel::kCatQuantumNumbers; ++k)
      for (const int v : {c.upper[k], c.lower[k]})
        if (v < -269 || v > 359) __builtin_trap();
  }
}

void CheckLineFile(std::string_view text) {
  const kestrel::LinParse lin = kestrel::ParseLinFile(text);
  if (!lin.ok()) {
    if (!lin.lines.empty() || lin.errorLine < 1) __builtin_trap();
    return;
  }
  for (const kestrel::LinLine &l : lin.lines) {
    if (!std::isfinite(l.frequency) || !std::isfinite(l.error) || !std::isfinite(l.weight))
      __builtin_trap();
    const std::string written = kestrel::LinLineText(l, kestrel::kLinQuantumNumbers);
    if (written.empty()) continue;  // a quantum number beyond three columns
    const kestrel::LinParse again = kestrel::ParseLinFile(written);
    if (!again.ok() || again.lines.size() != 1) __builtin_trap();
    const kestrel::LinLine &r = again.lines.front();
    if (r.qn != l.qn || r.frequency != l.frequency || r.error != l.error || r.weight != l.weight)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  CheckCatalogue(text);
  CheckLineFile(text);
  return 0;
}
