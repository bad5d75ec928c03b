// A synthetic asymmetric-top band for the Loomis-Wood tests: a document of
// the multi-state model (an a-type band of a near-prolate rotor), and a
// measured trace made from the same model with other constants, so that the
// calculated lines are off the measured ones by several line widths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/model_switch.h"
#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::test {

inline constexpr int kModelAsymTop = 4;
inline constexpr double kLineWidth = 0.0005;  // Doppler width, no natural width
// Excited-state constant indices (A, B, C) of the multi-state model's type 0.
inline constexpr int kConstA = 0, kConstB = 1, kConstC = 2;

struct BandConstants {
  double te = 22480.0;
  double a = 0.100, b = 0.0302, c = 0.0288;
};

// The constants of the measured band: B' and C' larger, the origin higher,
// than the model's defaults above, so that the series drifts by up to 17
// line widths from J'' = 1 to 12 yet stays inside the default strips.
inline BandConstants MeasuredBand() {
  BandConstants k;
  k.te += 0.002;
  k.b += 0.00004;
  k.c += 0.00003;
  return k;
}

// A calculated document of the band.
inline std::unique_ptr<CKestrelDoc> MakeBand(RecordingPlatform &host, const BandConstants &k) {
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  if (!doc->HasModel()) return nullptr;
  if (app::SwitchModel(*doc, kModelAsymTop) == app::ModelSwitch::Failed) return nullptr;
  doc->params[0] = 10.0;        // K
  doc->params[1] = kLineWidth;  // Doppler width
  doc->params[2] = 0.0;
  doc->params[3] = 1e-4;  // keep the weak lines too
  doc->params[5] = kLineWidth / 10.0;
  doc->params[7] = 16.0;  // Max J
  doc->groundConst[kConstA] = 0.12;
  doc->groundConst[kConstB] = 0.031;
  doc->groundConst[kConstC] = 0.029;
  doc->excitedConst[kConstA] = k.a;
  doc->excitedConst[kConstB] = k.b;
  doc->excitedConst[kConstC] = k.c;
  doc->Te = k.te;
  doc->SetConstantsUndoPoint();
  if (!doc->Calculate()) return nullptr;
  return doc;
}

// The band of `truth` sampled with its Gaussian line shape on a grid of
// `step` from lo to hi (absolute), with a weak ripple so that the trace has
// noise for the peak finder to measure.
inline ExpSpectrum SyntheticTrace(const CKestrelDoc &truth, double lo, double hi, double step) {
  const auto n = static_cast<std::size_t>((hi - lo) / step) + 1;
  std::vector<double> x(n), y(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = lo + step * static_cast<double>(k);
    y[k] = 1e-4 * std::sin(static_cast<double>(k) * 2.3);
  }
  double strongest = 0.0;
  for (const CTransition &t : truth.transitions) strongest = std::max(strongest, t.intensity);
  for (const CTransition &t : truth.transitions) {
    const double f = t.frequency + truth.Te;
    if (f < lo - 10 * kLineWidth || f > hi + 10 * kLineWidth) continue;
    const double h = t.intensity / strongest;
    const auto first = static_cast<long long>(std::floor((f - 6 * kLineWidth - lo) / step));
    const auto last = static_cast<long long>(std::ceil((f + 6 * kLineWidth - lo) / step));
    for (long long k = std::max(first, 0LL); k <= last && k < static_cast<long long>(n); ++k) {
      const double d = (x[static_cast<std::size_t>(k)] - f) / kLineWidth;
      y[static_cast<std::size_t>(k)] += h * std::exp(-d * d);
    }
  }
  ExpSpectrum trace(std::move(x), std::move(y));
  trace.summary.Build(trace.x, trace.y);
  return trace;
}

}  // namespace kestrel::test
