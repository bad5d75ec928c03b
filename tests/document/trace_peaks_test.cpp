// The drawing summary of a trace and the peaks found in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "document/exp_spectrum.h"
#include "document/trace_peaks.h"
#include "document/trace_summary.h"

namespace kestrel {
namespace {

TEST(TraceSummary, RangesGiveTheExtremesOfEveryPointInThem) {
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  // Sizes around the block sizes of each level, where off-by-one slips hide.
  for (const std::size_t n : {1u, 15u, 16u, 17u, 255u, 256u, 257u, 5000u, 70000u}) {
    std::vector<double> x(n), y(n);
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = static_cast<double>(k);
      y[k] = noise(random);
    }
    TraceSummary s;
    s.Build(x, y);
    EXPECT_TRUE(s.ascending());
    EXPECT_TRUE(s.BuiltFor(x, y));
    std::uniform_int_distribution<std::size_t> where(0, n - 1);
    for (int trial = 0; trial < 300; ++trial) {
      std::size_t a = where(random), b = where(random);
      if (a > b) std::swap(a, b);
      ++b;
      const auto e = s.Range(y, a, b);
      EXPECT_EQ(e.min, *std::min_element(y.begin() + a, y.begin() + b))
          << n << " " << a << " " << b;
      EXPECT_EQ(e.max, *std::max_element(y.begin() + a, y.begin() + b))
          << n << " " << a << " " << b;
    }
    // Up to a last, partly filled block: a tenth of the points' own memory.
    EXPECT_LE(s.bytes(), n * 16 / 10 + 16 * sizeof(double)) << n;
  }
}

TEST(TraceSummary, KnowsTheArraysItWasBuiltForAndTheirOrder) {
  std::vector<double> x{1, 2, 2, 3}, y{4, 5, 6, 7};
  TraceSummary s;
  s.Build(x, y);
  EXPECT_TRUE(s.ascending());  // equal neighbours do not break the order
  const std::vector<double> copy = x;
  EXPECT_FALSE(s.BuiltFor(copy, y));
  x.push_back(4);
  EXPECT_FALSE(s.BuiltFor(x, y));
  std::vector<double> down{3, 2, 1}, yy{0, 0, 0};
  s.Build(down, yy);
  EXPECT_FALSE(s.ascending());
}

// Gaussian lines of known position, height and width on a noisy baseline.
struct Line {
  double position, height;
};

ExpSpectrum NoisySpectrum(const std::vector<Line> &lines, std::size_t n, double start, double h,
                          double width, double sigma, double baseline, unsigned seed) {
  ExpSpectrum t;
  t.x.resize(n);
  t.y.resize(n);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (std::size_t k = 0; k < n; ++k) {
    t.x[k] = start + h * static_cast<double>(k);
    t.y[k] = baseline + 1e-3 * static_cast<double>(k) * h + noise(random);
  }
  for (const Line &l : lines) {
    const auto centre = static_cast<std::ptrdiff_t>((l.position - start) / h);
    for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, centre - 60);
         k < std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(n), centre + 60); ++k) {
      const double d = (t.x[static_cast<std::size_t>(k)] - l.position) / width;
      t.y[static_cast<std::size_t>(k)] += l.height * std::exp(-0.5 * d * d);
    }
  }
  return t;
}

TEST(Peaks, GaussianLinesInNoiseAreFoundWithinTheirExpectedPrecision) {
  // 40 lines between the points, heights 15 to 200 noise levels, width two
  // point spacings (as a line is sampled by a broadband spectrometer).
  const double start = 8000.0, h = 0.05, width = 2.0 * h, sigma = 1.0;
  const std::size_t n = 200000;
  std::vector<Line> lines;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  for (int i = 0; i < 40; ++i)
    lines.push_back(
        {start + h * (2000.0 + 4900.0 * i + fraction(random)), 15.0 + 185.0 * fraction(random)});
  const ExpSpectrum t = NoisySpectrum(lines, n, start, h, width, sigma, 50.0, 9);
  const std::vector<MeasuredPeak> peaks = FindPeaks(t, 6.0);
  for (const Line &l : lines) {
    const auto nearest = std::min_element(peaks.begin(), peaks.end(), [&](auto &a, auto &b) {
      return std::fabs(a.position - l.position) < std::fabs(b.position - l.position);
    });
    ASSERT_NE(nearest, peaks.end());
    // The three-point parabola's scatter from noise, sigma / height x
    // width^2 / (sqrt 2 h), and its bias on a Gaussian two spacings wide
    // (at most 0.012 h), with four standard deviations of room.
    const double precision = sigma / l.height * width * width / (std::sqrt(2.0) * h);
    EXPECT_NEAR(nearest->position, l.position, 4.0 * precision + 0.015 * h) << l.height;
    // The parabola's top lies a little below a Gaussian's (under 0.4 % two
    // spacings wide); noise adds its own scatter.
    const double above = nearest->height - (50.0 + 1e-3 * (l.position - start));
    EXPECT_NEAR(above, l.height, 0.01 * l.height + 4.0 * sigma) << l.position;
    EXPECT_NEAR(nearest->snr, above / sigma, 0.15 * above / sigma + 1.0) << l.position;
  }
  // Nothing else: neither the noise nor a wiggle on a line gives a peak.
  EXPECT_EQ(peaks.size(), lines.size());
}

TEST(Peaks, ALineThatIsTooWeakIsNotAPeakAndAPartOfATraceGivesItsOwnPeaks) {
  const double start = 100.0, h = 0.01, width = 0.025;
  const std::vector<Line> lines = {{105.0031, 2.0}, {110.0017, 200.0}, {115.0049, 200.0}};
  const ExpSpectrum t = NoisySpectrum(lines, 2000, start, h, width, 1.0, 10.0, 3);
  const auto all = FindPeaks(t, 5.0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NEAR(all[0].position, 110.0017, 0.2 * h);
  EXPECT_NEAR(all[1].position, 115.0049, 0.2 * h);
  // A range around the second line finds it alone, with the same numbers.
  const auto part = FindPeaks(t, 5.0, all[1].index - 10, all[1].index + 10);
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part[0].position, all[1].position);
  EXPECT_EQ(part[0].snr, all[1].snr);
}

TEST(Peaks, ANoiselessTraceHasItsMaximaAsPeaksWithoutARatio) {
  ExpSpectrum t;
  for (int k = 0; k < 20; ++k) {
    t.x.push_back(k);
    t.y.push_back(0.0);
  }
  t.y[5] = 1.0;
  t.y[12] = t.y[13] = 2.0;  // a plateau counts once, at its first point
  const auto peaks = FindPeaks(t);
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_DOUBLE_EQ(peaks[0].position, 5.0);
  EXPECT_DOUBLE_EQ(peaks[0].height, 1.0);
  EXPECT_TRUE(std::isinf(peaks[0].snr));
  EXPECT_EQ(peaks[1].index, 12u);
  EXPECT_GE(peaks[1].position, 12.0);
  EXPECT_LE(peaks[1].position, 13.0);
  // Too short for a neighbour on each side: nothing.
  t.x = {0, 1};
  t.y = {0, 1};
  EXPECT_TRUE(FindPeaks(t).empty());
}

TEST(Peaks, SnapFindsTheNearestTopWithinTheTolerance) {
  const double h = 0.01;
  std::vector<ExpSpectrum> traces;
  // Strong lines, so that their tops scatter by a small part of a spacing.
  traces.push_back(
      NoisySpectrum({{105.0031, 200.0}, {105.2044, 200.0}}, 2000, 100.0, h, 0.025, 1.0, 10.0, 1));
  traces.push_back(NoisySpectrum({{105.1022, 200.0}}, 3000, 101.0, h, 0.025, 1.0, 10.0, 2));
  struct Case {
    double click, tolerance;
    double expected;  // NaN: no snap
  };
  const double none = std::nan("");
  const Case cases[] = {
      {105.00, 0.05, 105.0031}, {105.09, 0.05, 105.1022},  // a peak of the other trace
      {105.16, 0.05, 105.2044}, {105.15, 0.04, none},      // the nearest lies beyond the tolerance
      {109.00, 0.50, none},                                // nothing but noise near
  };
  for (const Case &c : cases) {
    const auto snapped = SnapToPeak(traces, c.click, c.tolerance);
    if (std::isnan(c.expected)) {
      EXPECT_FALSE(snapped.has_value()) << c.click;
      continue;
    }
    ASSERT_TRUE(snapped.has_value()) << c.click;
    EXPECT_NEAR(*snapped, c.expected, 0.2 * h) << c.click;
  }
}

}  // namespace
}  // namespace kestrel
