// A repaint of a full-HD view holding a measured trace of ten million points
// and 100,000 calculated lines with the stick plot on, at five zooms from
// the whole spectrum down to single points of the trace.
//
// Run from the build's bin folder (no display needed):
//   QT_QPA_PLATFORM=offscreen ./trace_paint_bench
// Argument: the zoom. At 1 the view shows the whole spectrum (about 5,000
// points per pixel column); at 1e6 it shows ten points of the trace.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <random>

#include "base/recording_platform.h"
#include "document/document.h"
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"
#include "render/view_window.h"

namespace {

using kestrel::CKestrelDoc;
using namespace kestrel::render;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPoints = 10000000;

void BM_RepaintBroadband(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!doc.HasModel()) {
    state.SkipWithError("model 1 did not load");
    return;
  }
  // 100,000 sticks and a trace over the same 1000 units (microwave mode:
  // the view axis is absolute).
  doc.microwave = 1;
  std::mt19937 random(42);
  std::uniform_real_distribution<double> where(6000.0, 7000.0), strength(0.01, 1.0);
  doc.transitions.clear();
  for (int i = 0; i < 100000; ++i)
    doc.transitions.push_back({where(random), strength(random), 0, 0});
  doc.params[1] = 0.4;  // w = 0.5: pixel sampling at every zoom, as in paint_bench
  doc.params[2] = 0.3;
  kestrel::ExpSpectrum trace;
  trace.x.resize(kPoints);
  trace.y.resize(kPoints);
  std::normal_distribution<double> noise(0.0, 0.05);
  for (std::size_t k = 0; k < kPoints; ++k) {
    trace.x[k] = 6000.0 + 1.0e-4 * static_cast<double>(k);
    const double phase = static_cast<double>(k % 4999) - 2500.0;
    trace.y[k] = 1.0 + std::exp(-phase * phase / 9.0) + noise(random);
  }
  trace.summary.Build(trace.x, trace.y);
  doc.traces.push_back(std::move(trace));
  doc.expXMin = 6000.0;
  doc.expXMax = doc.traces[0].x.back();
  doc.expYMin = 0.0;
  doc.expYMax = 3.0;
  ViewState view;
  ShowAll(doc, view);
  view.showSticks = 1;
  view.autoYScaling = 1;
  // Zoom about the middle of the spectrum.
  const double centre = view.xMin + 0.5 * doc.fullSpan;
  view.zoom = static_cast<double>(state.range(0));
  view.xMin = centre - 0.5 * doc.fullSpan / view.zoom;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    PainterSurface surface(painter);
    PaintView(doc, view, surface, ClientRect{0, 0, kWidth, kHeight});
    painter.end();
    benchmark::ClobberMemory();
  }
  const double span = doc.fullSpan / view.zoom;
  state.counters["trace points shown"] = span / 1.0e-4;
}
BENCHMARK(BM_RepaintBroadband)
    ->Arg(1)
    ->Arg(30)
    ->Arg(1000)
    ->Arg(30000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
