// A multi-level minimum/maximum summary of a trace's intensities, so that a
// picture of millions of points can be drawn from a few values per pixel
// column.
//
// Level 0 holds the smallest and largest y of every block of kFanout
// points, level 1 the same of every kFanout entries of level 0, and so on,
// until a level has fewer than kFanout entries. The extremes of any range
// of points then cost at most about 2 kFanout reads per level. The summary
// takes 16 / (kFanout - 1) bytes per point, about 7 % of the 16 bytes that
// the point itself takes.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrel {

class TraceSummary {
 public:
  static constexpr std::size_t kFanout = 16;

  struct Extremes {
    double min = 0.0;
    double max = 0.0;
  };

  // Summarises the points (x[k], y[k]); both vectors have the same size.
  void Build(const std::vector<double> &x, const std::vector<double> &y);
  // Whether the summary was built for exactly these arrays (same storage and
  // size); a copy of a trace or a resized one needs a new summary. Values
  // changed in place are not noticed: whoever changes them rebuilds.
  bool BuiltFor(const std::vector<double> &x, const std::vector<double> &y) const {
    return built_ && xData_ == x.data() && yData_ == y.data() && n_ == x.size() && n_ == y.size();
  }
  // Whether x never decreases from one point to the next (the order the
  // plot's fast path and its binary searches need).
  bool ascending() const { return ascending_; }
  // Smallest and largest of y[first, last), first < last <= the point count.
  Extremes Range(const std::vector<double> &y, std::size_t first, std::size_t last) const;
  // Memory the summary holds.
  std::size_t bytes() const;

 private:
  void ScanLevel(std::size_t level, std::size_t first, std::size_t last,
                 const std::vector<double> &y, Extremes &e) const;

  std::vector<std::vector<Extremes>> levels_;
  const double *xData_ = nullptr;
  const double *yData_ = nullptr;
  std::size_t n_ = 0;
  bool built_ = false;
  bool ascending_ = true;
};

}  // namespace kestrel
