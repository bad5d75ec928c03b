/*
 * Builds a pyramid of minimum/maximum entries over a trace's intensities, and answers range
 * queries by reading single points only at the ragged ends and whole blocks from ever higher
 * levels. Build runs before Range, and Range must get the y the summary was built for.
 */
#include "document/trace_summary.h"

#include <algorithm>

namespace kestrel {

void TraceSummary::Build(const std::vector<double> &x, const std::vector<double> &y) {
  levels_.clear();
  n_ = std::min(x.size(), y.size());
  xData_ = x.data();
  yData_ = y.data();
  built_ = true;
  ascending_ = true;
  // Equal neighbours still count as ascending; the loop stops at the first decrease.
  for (std::size_t k = 1; k < n_ && ascending_; ++k) ascending_ = !(x[k] < x[k - 1]);
  // Level 0 from the points, each further level from the one below.
  std::size_t count = n_;
  const Extremes *below = nullptr;
  // A trace of fewer than kFanout points gets no levels, and Range then scans the points directly.
  while (count >= kFanout) {
    std::vector<Extremes> level((count + kFanout - 1) / kFanout);
    for (std::size_t b = 0; b < level.size(); ++b) {
      const std::size_t first = b * kFanout;
      const std::size_t last = std::min(count, first + kFanout);
      Extremes e;
      if (below == nullptr) {
        e = {y[first], y[first]};
        for (std::size_t k = first + 1; k < last; ++k) {
          e.min = std::min(e.min, y[k]);
          e.max = std::max(e.max, y[k]);
        }
      } else {
        e = below[first];
        for (std::size_t k = first + 1; k < last; ++k) {
          e.min = std::min(e.min, below[k].min);
          e.max = std::max(e.max, below[k].max);
        }
      }
      level[b] = e;
    }
    levels_.push_back(std::move(level));
    // Example with 1000 points: level 0 gets 63 entries, level 1 gets 4, and the loop stops since
    // 4 < 16.
    count = levels_.back().size();
    below = levels_.back().data();
  }
}

void TraceSummary::ScanLevel(std::size_t level, std::size_t first, std::size_t last,
                             const std::vector<double> &y, Extremes &e) const {
  // level 0 here means the points themselves; level L > 0 is levels_[L - 1].
  if (level == 0) {
    for (std::size_t k = first; k < last; ++k) {
      e.min = std::min(e.min, y[k]);
      e.max = std::max(e.max, y[k]);
    }
    return;
  }
  const std::vector<Extremes> &entries = levels_[level - 1];
  for (std::size_t k = first; k < last; ++k) {
    e.min = std::min(e.min, entries[k].min);
    e.max = std::max(e.max, entries[k].max);
  }
}

TraceSummary::Extremes TraceSummary::Range(const std::vector<double> &y, std::size_t first,
                                           std::size_t last) const {
  // Seeding with y[first] keeps min and max among the range's own values.
  Extremes e{y[first], y[first]};
  std::size_t level = 0;
  // Whole blocks of the range are taken from the level above; only the
  // ragged ends are read at each level.
  while (level < levels_.size() && last - first >= 2 * kFanout) {
    // Example at kFanout 16 with first 5 and last 100: head 16 and tail 96 bound the whole blocks,
    // points 5..15 and 96..99 are read here, and the range becomes entries 1..5 of level 0.
    const std::size_t head = (first + kFanout - 1) / kFanout * kFanout;
    const std::size_t tail = last / kFanout * kFanout;
    ScanLevel(level, first, head, y, e);
    ScanLevel(level, tail, last, y, e);
    first = head / kFanout;
    last = tail / kFanout;
    ++level;
  }
  ScanLevel(level, first, last, y, e);
  return e;
}

std::size_t TraceSummary::bytes() const {
  std::size_t total = 0;
  // Counts capacity rather than size, so room reserved but unused is included.
  for (const auto &level : levels_) total += level.capacity() * sizeof(Extremes);
  return total;
}

}  // namespace kestrel
