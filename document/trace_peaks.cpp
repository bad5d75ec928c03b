#include "document/trace_peaks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kestrel {
namespace {

// Scale of the median absolute deviation of a normal distribution to its
// standard deviation, and of a difference of two points to one point.
constexpr double kMadToSigma = 1.482602218505602;
const double kDifferenceToPoint = 1.0 / std::sqrt(2.0);

struct NoiseLevel {
  double baseline = 0.0;
  double sigma = 0.0;
};

double Median(std::vector<double> &v) {
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  double m = v[mid];
  if (v.size() % 2 == 0) {
    m = 0.5 * (m + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)));
  }
  return m;
}

class NoiseBlocks {
 public:
  explicit NoiseBlocks(const std::vector<double> &y) : y_(y) {}
  const NoiseLevel &At(std::size_t point) {
    const std::size_t block = point / kNoiseBlock;
    auto found = cache_.find(block);
    if (found != cache_.end()) return found->second;
    return cache_.emplace(block, Estimate(block)).first->second;
  }

 private:
  NoiseLevel Estimate(std::size_t block) {
    const std::size_t first = block * kNoiseBlock;
    std::size_t last = std::min(y_.size(), first + kNoiseBlock);
    // A short last block borrows points from the one before it, so that
    // its medians rest on as many points as any other's.
    const std::size_t from =
        last - first < kNoiseBlock && last > kNoiseBlock ? last - kNoiseBlock : first;
    NoiseLevel level;
    scratch_.assign(y_.begin() + static_cast<std::ptrdiff_t>(from),
                    y_.begin() + static_cast<std::ptrdiff_t>(last));
    if (scratch_.empty()) return level;
    level.baseline = Median(scratch_);
    if (last - from < 3) return level;
    scratch_.clear();
    for (std::size_t k = from + 1; k < last; ++k) scratch_.push_back(y_[k] - y_[k - 1]);
    const double centre = Median(scratch_);
    for (double &d : scratch_) d = std::fabs(d - centre);
    level.sigma = kMadToSigma * kDifferenceToPoint * Median(scratch_);
    return level;
  }

  const std::vector<double> &y_;
  std::unordered_map<std::size_t, NoiseLevel> cache_;
  std::vector<double> scratch_;
};

// Vertex of the parabola through points k - 1, k, k + 1, worked out about
// point k so that large absolute frequencies keep their digits.
void Vertex(const ExpSpectrum &t, std::size_t k, double &position, double &height) {
  position = t.x[k];
  height = t.y[k];
  const double h0 = t.x[k - 1] - t.x[k];
  const double h2 = t.x[k + 1] - t.x[k];
  if (h0 == 0.0 || h2 == 0.0 || h0 == h2) return;
  const double s0 = (t.y[k - 1] - t.y[k]) / h0;
  const double s2 = (t.y[k + 1] - t.y[k]) / h2;
  const double a = (s2 - s0) / (h2 - h0);
  const double b = s0 - a * h0;
  if (!(a < 0.0)) return;  // not curved downward: the point itself is the top
  // The vertex of a maximum lies between its neighbours.
  const double lo = std::min(h0, h2), hi = std::max(h0, h2);
  const double d = std::clamp(-b / (2.0 * a), lo, hi);
  position = t.x[k] + d;
  height = t.y[k] + b * d + a * d * d;
}

// Whether the trace falls by at least `drop` from point k before it meets a
// higher point, walking in direction `dir` (the trace's end counts as the
// end of the walk).
bool FallsBy(const std::vector<double> &y, std::size_t k, int dir, double drop) {
  const double top = y[k];
  const double floor = top - drop;
  std::size_t j = k;
  while (dir < 0 ? j > 0 : j + 1 < y.size()) {
    j = dir < 0 ? j - 1 : j + 1;
    if (y[j] > top) return false;
    if (y[j] <= floor) return true;
  }
  return false;
}

}  // namespace

std::vector<MeasuredPeak> FindPeaks(const ExpSpectrum &trace, double minSnr, std::size_t first,
                                    std::size_t last) {
  std::vector<MeasuredPeak> peaks;
  const std::vector<double> &y = trace.y;
  const std::size_t n = std::min(trace.x.size(), y.size());
  if (n < 3) return peaks;
  first = std::max<std::size_t>(first, 1);
  last = std::min(last, n - 1);
  NoiseBlocks noise(y);
  for (std::size_t k = first; k < last; ++k) {
    if (!(y[k] > y[k - 1] && y[k] >= y[k + 1])) continue;
    const NoiseLevel &level = noise.At(k);
    const double drop = minSnr * level.sigma;
    if (y[k] - level.baseline < drop) continue;
    // A line standing clear of the noise falls by as much on both sides
    // before anything higher comes; a wiggle on its flank does not.
    if (level.sigma > 0.0 && (!FallsBy(y, k, -1, drop) || !FallsBy(y, k, +1, drop))) continue;
    MeasuredPeak p;
    p.index = k;
    Vertex(trace, k, p.position, p.height);
    p.snr = level.sigma > 0.0 ? (p.height - level.baseline) / level.sigma
                              : std::numeric_limits<double>::infinity();
    if (level.sigma == 0.0 && !(p.height > level.baseline)) continue;
    peaks.push_back(p);
  }
  return peaks;
}

std::optional<double> SnapToPeak(const std::vector<ExpSpectrum> &traces, double f, double tolerance,
                                 double minSnr) {
  std::optional<double> best;
  double bestDistance = 0.0;
  for (const ExpSpectrum &t : traces) {
    const std::size_t n = std::min(t.x.size(), t.y.size());
    if (n < 3) continue;
    std::size_t first = 0, last = n;
    const bool ascending =
        t.summary.BuiltFor(t.x, t.y)
            ? t.summary.ascending()
            : std::is_sorted(t.x.begin(), t.x.begin() + static_cast<std::ptrdiff_t>(n));
    if (ascending) {
      const auto begin = t.x.begin();
      const auto end = t.x.begin() + static_cast<std::ptrdiff_t>(n);
      first = static_cast<std::size_t>(std::lower_bound(begin, end, f - tolerance) - begin);
      last = static_cast<std::size_t>(std::upper_bound(begin, end, f + tolerance) - begin);
      // A top just outside may still have its vertex inside.
      first = first > 0 ? first - 1 : 0;
      last = std::min(n, last + 1);
    }
    for (const MeasuredPeak &p : FindPeaks(t, minSnr, first, last)) {
      const double distance = std::fabs(p.position - f);
      if (distance > tolerance) continue;
      if (!best || distance < bestDistance) {
        best = p.position;
        bestDistance = distance;
      }
    }
  }
  return best;
}

}  // namespace kestrel
