#pragma once

namespace kestrel {

// Marks the upper halves of the processor's wide vector registers unused.
// Libraries built for wider vectors (the painter's fills, the C library's
// copies) may return with them in use; until they are cleared, each of the
// plain two-wide floating-point instructions Kestrel is built with waits on
// the register's old upper half, which made the curve's sampling four times
// slower after every paint. Call it on entry to a hot loop that follows
// such library calls; it costs a few cycles and does nothing on processors
// without those registers.
void ClearUpperVectorState();

}  // namespace kestrel
