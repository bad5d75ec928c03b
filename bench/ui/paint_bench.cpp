// The cost of one paint of a full-HD view and of one wheel step.
//
// Run from the build's bin folder (no display needed):
//   QT_QPA_PLATFORM=offscreen ./paint_bench
// BM_PaintPixelSampling: 100,000 sticks in the pixel-sampling regime, with
// the stick plot on and off, painted on a 1920 x 1080 image. BM_WheelStep: one step of
// the dynamic constant of model 1 at its defaults in normal mode, that is a
// full calculation and the paint that shows it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <random>

#include "document/document.h"
#include "base/recording_platform.h"
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"
#include "render/view_logic.h"

namespace {

using kestrel::CKestrelDoc;
using namespace kestrel::render;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void Paint(CKestrelDoc &doc, ViewState &view, QImage &image) {
  QPainter painter(&image);
  PainterSurface surface(painter);
  PaintView(doc, view, surface, ClientRect{0, 0, kWidth, kHeight});
}

void BM_PaintPixelSampling(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!doc.HasModel()) {
    state.SkipWithError("model 1 did not load");
    return;
  }
  // 100,000 sticks over 1000 units: dx = 0.52, w = 0.5 > dx / 2.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> where(0.0, 1000.0), strength(0.01, 1.0);
  doc.transitions.clear();
  for (int i = 0; i < 100000; ++i)
    doc.transitions.push_back({where(random), strength(random), 0, 0});
  doc.params[1] = 0.4;
  doc.params[2] = 0.3;
  ViewState view;
  ShowAll(doc, view);
  view.autoYScaling = 1;
  view.showSticks = static_cast<int>(state.range(0));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const double dx = doc.fullSpan / view.zoom / kWidth;
  if (ChooseRegime(doc.fullSpan, dx, LineWidth(doc)) != CurveRegime::PixelSampling) {
    state.SkipWithError("not the pixel-sampling regime");
    return;
  }
  for (auto _ : state) {
    Paint(doc, view, image);
    benchmark::ClobberMemory();
  }
  state.counters["sticks"] = static_cast<double>(doc.transitions.size());
}
// Argument: the stick plot on (1, the view's default) or off (0).
BENCHMARK(BM_PaintPixelSampling)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WheelStep(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!doc.HasModel()) {
    state.SkipWithError("model 1 did not load");
    return;
  }
  ViewState view;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  Paint(doc, view, image);  // the first paint calculates and fits
  double direction = 1.0;
  for (auto _ : state) {
    StepAndResimulate(doc, view, direction);
    Paint(doc, view, image);
    direction = -direction;  // up and down, so the constant stays near its default
  }
  state.counters["sticks"] = static_cast<double>(doc.transitions.size());
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond);

// The same step split into its parts, to see where the time goes.
void BM_WheelStepCalculateOnly(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!doc.HasModel()) {
    state.SkipWithError("model 1 did not load");
    return;
  }
  ViewState view;
  double direction = 1.0;
  for (auto _ : state) {
    StepAndResimulate(doc, view, direction);
    direction = -direction;
  }
}
BENCHMARK(BM_WheelStepCalculateOnly)->Unit(benchmark::kMillisecond);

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
