// One imported experimental trace.
#pragma once

#include <utility>
#include <vector>

#include "document/trace_summary.h"

namespace kestrel {

// Points in file order (not sorted); both arrays have the trace's point count.
struct ExpSpectrum {
  ExpSpectrum() = default;
  ExpSpectrum(std::vector<double> xs, std::vector<double> ys)
      : x(std::move(xs)), y(std::move(ys)) {}

  // Frequencies, absolute, in the document's working unit (no conversion).
  std::vector<double> x;
  // Intensities, arbitrary units.
  std::vector<double> y;
  // Extremes of y by blocks, for drawing; built when the trace is read, and
  // rebuilt by the plot whenever it no longer belongs to x and y
  // (TraceSummary::BuiltFor). Whoever changes points in place rebuilds it.
  TraceSummary summary;
};

}  // namespace kestrel
