// Scratch buffers on huge-page boundaries: a large one starts on a 2 MiB
// boundary and holds what is written into it, a small one comes from the
// usual allocator, and a size past the address space is refused.
#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace kestrel {
namespace {

TEST(HugePages, LargeBuffersStartOnAHugePageAndKeepTheirContent) {
  using Buffer = std::vector<double, HugePageAllocator<double>>;
  constexpr std::size_t kHuge = HugePageAllocator<double>::kHugePage;
  for (const std::size_t n : {std::size_t{10}, kHuge / sizeof(double) - 1, kHuge / sizeof(double),
                              3 * kHuge / sizeof(double) + 17}) {
    SCOPED_TRACE(n);
    Buffer buffer(n);
    std::iota(buffer.begin(), buffer.end(), 0.0);
    const bool large = n * sizeof(double) >= kHuge;
    if (large) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kHuge, 0u);
    }
    Buffer copy = buffer;  // through the allocator again, and freed with it
    buffer.clear();
    buffer.shrink_to_fit();
    ASSERT_EQ(copy.size(), n);
    EXPECT_EQ(copy.front(), 0.0);
    EXPECT_EQ(copy.back(), static_cast<double>(n - 1));
  }
  EXPECT_THROW(HugePageAllocator<double>().allocate(SIZE_MAX / 4), std::bad_array_new_length);
}

}  // namespace
}  // namespace kestrel
