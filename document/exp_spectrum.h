// One imported experimental trace.
#pragma once

#include <vector>

namespace kestrel {

// Points in file order (not sorted); both arrays have the trace's point count.
struct ExpSpectrum {
  // Frequencies, absolute, in the document's working unit (no conversion).
  std::vector<double> x;
  // Intensities, arbitrary units.
  std::vector<double> y;
};

}  // namespace kestrel
