#include "base/vector_state.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace kestrel {
namespace {

// Compiled for AVX alone, and only ever run where the processor has it.
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }

const bool kHasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));

}  // namespace

void ClearUpperVectorState() {
  if (kHasAvx) ZeroUpper();
}

}  // namespace kestrel

#else

namespace kestrel {
void ClearUpperVectorState() {}
}  // namespace kestrel

#endif
