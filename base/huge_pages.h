// Large buffers backed by huge pages where the system allows it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace kestrel {

// Asks the kernel to back the 2 MiB-aligned stretches inside [data, data +
// bytes) with transparent huge pages, as it does for memory that asks for
// them (the "madvise" setting that most systems use). A buffer of many
// megabytes that is written once, such as the lines of a calculation, then
// costs a page fault every 2 MiB instead of every 4 KiB; on a virtual
// machine, where a fault is dear, that is a good part of the whole job.
// Call it before the buffer is first written: pages already touched stay as
// they are. Buffers too small to hold one aligned stretch are left alone,
// and the call is only a hint: nothing changes where the kernel declines.
void AdviseHugePages(const void *data, std::size_t bytes) noexcept;

// The same for the whole capacity of a vector, after its reserve().
template <typename Vector>
void AdviseHugePagesFor(const Vector &v) noexcept {
  AdviseHugePages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

// An allocator for large scratch buffers: a buffer of at least one huge page
// starts on a huge-page boundary and is advised as above, so every page of
// it can be a huge one; smaller buffers come from the usual allocator.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U> &) noexcept {}

  T *allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - kHugePage)
      throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) return std::allocator<T>().allocate(n);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    AdviseHugePages(p, rounded);
    return static_cast<T *>(p);
  }
  void deallocate(T *p, std::size_t n) noexcept {
    if (n * sizeof(T) < kHugePage)
      std::allocator<T>().deallocate(p, n);
    else
      std::free(p);
  }
  template <typename U>
  bool operator==(const HugePageAllocator<U> &) const noexcept {
    return true;
  }
};

}  // namespace kestrel
