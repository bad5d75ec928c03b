/*
 * Rounds a buffer inward to 2 MiB boundaries and hints to the kernel that it should back that
 * stretch with huge pages.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kestrel {

void AdviseHugePages(const void *data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  if (data == nullptr || bytes < kHugePage || start > UINTPTR_MAX - bytes) return;
  // The start rounds up and the end rounds down: 0x1F0000 with 5 MiB gives first 0x200000 and last
  // 0x600000, which is two huge pages.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  // A refusal (no transparent huge pages in this kernel) changes nothing.
  (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace kestrel
