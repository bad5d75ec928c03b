// Peaks of a measured trace: where they are, how high, and how far above
// the noise.
//
// A peak is a local maximum of the trace (higher than the point before it,
// not lower than the one after) that stands at least minSnr noise levels
// above the local baseline and by as much above the lowest point between it
// and the next higher point on either side (so that the noise on a line's
// top or flank gives no peaks of its own). Its position and height are the
// vertex of the parabola through it and its two neighbours, which places a
// line between the points and corrects its height.
//
// Baseline and noise are estimated per block of kNoiseBlock points (blocks
// aligned on multiples of kNoiseBlock, so a part of a trace gets the same
// numbers as the whole): the baseline is the median of the intensities, the
// noise the median absolute deviation of the differences of neighbouring
// points, scaled to a standard deviation (x 1.4826 / sqrt 2). Both medians
// ignore lines as long as they fill less than half of a block, and the
// differences ignore a sloping baseline.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "document/exp_spectrum.h"

namespace kestrel {

inline constexpr std::size_t kNoiseBlock = 1024;
// Three noise levels: the usual limit of detection.
inline constexpr double kDefaultMinSnr = 3.0;

struct MeasuredPeak {
  double position = 0.0;  // absolute, the trace's unit
  double height = 0.0;    // the parabola's vertex, the trace's intensity unit
  double snr = 0.0;       // (height - baseline) / noise; infinite without noise
  std::size_t index = 0;  // the point at the top
};

// The peaks whose top point lies in [first, last) (clamped to the trace),
// in the order of their points. Points of the trace outside that range
// still serve as neighbours and for the noise.
std::vector<MeasuredPeak> FindPeaks(const ExpSpectrum &trace, double minSnr = kDefaultMinSnr,
                                    std::size_t first = 0,
                                    std::size_t last = std::numeric_limits<std::size_t>::max());

// The top of the peak nearest to frequency f (absolute) within tolerance,
// over every trace; nothing when no peak lies that near. Each trace is
// searched only around f, so a trace of millions of points costs a few
// thousand point reads; traces whose x does not ascend are searched whole.
std::optional<double> SnapToPeak(const std::vector<ExpSpectrum> &traces, double f, double tolerance,
                                 double minSnr = kDefaultMinSnr);

}  // namespace kestrel
