// A redraw of the Loomis-Wood strips after one step of a constant: every
// line moves, the series' members are found again among 90,000 lines, and
// 200 strips of a ten-million-point trace are painted on an image.
//
// Run from the build's bin folder (no display needed):
//   QT_QPA_PLATFORM=offscreen ./loomis_wood_bench
// BM_StepAndRedraw paints with Qt on an image 1600 pixels wide, of all 200
// strips at 24 pixels (4800 high: the whole series, as plot --loomis-wood
// draws it) or of the 21 strips of 48 pixels that a window 1000 pixels high
// shows; BM_StepAndRedrawLogic draws on a surface that drops the strokes,
// to tell the picture's own work from the painter's. Arguments: strip
// height, picture height.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "app/loomis_wood.h"
#include "app/model_switch.h"
#include "base/recording_platform.h"
#include "document/document.h"
#include "render/loomis_wood.h"
#include "render/qt/painter_surface.h"

namespace {

using kestrel::CKestrelDoc;

constexpr int kStrips = 200;
constexpr int kWidth = 1600;
constexpr std::size_t kPoints = 10000000;
constexpr int kMaxJ = 250;
constexpr int kMaxKa = 40;
constexpr double kB = 0.03;

std::unique_ptr<kestrel::CState> Level(int j, int ka, double energy) {
  auto level = std::make_unique<kestrel::CState>(4, 1);
  level->qn = {1, j, ka, j - ka};
  level->energy = energy;
  return level;
}

// The multi-state model's quantum numbers on levels and lines made here,
// so that a series of 200 members needs no J = 250 calculation.
struct Band {
  kestrel::RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
  kestrel::app::LoomisWoodSeries series;
  std::vector<int> jOfLine;

  bool Make() {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
    if (!doc->HasModel() ||
        kestrel::app::SwitchModel(*doc, 4) == kestrel::app::ModelSwitch::Failed)
      return false;
    doc->Te = 22480.0;
    doc->params[1] = 0.0005;
    // Levels of J = 0..kMaxJ and Ka = 0..min(J, kMaxKa-1) in both states.
    std::vector<std::vector<int>> index(kMaxJ + 2, std::vector<int>(kMaxKa, -1));
    for (int j = 0; j <= kMaxJ + 1; ++j)
      for (int ka = 0; ka < kMaxKa && ka <= j; ++ka) {
        index[j][ka] = static_cast<int>(doc->groundLevels.size());
        doc->groundLevels.push_back(Level(j, ka, kB * j * (j + 1) + 0.09 * ka * ka));
        doc->excitedLevels.push_back(Level(j, ka, 0.99 * kB * j * (j + 1) + 0.08 * ka * ka));
      }
    // P, Q and R lines of every Ka, with Ka' = Ka and Ka +- 1.
    for (int j = 0; j <= kMaxJ; ++j)
      for (int ka = 0; ka < kMaxKa && ka <= j; ++ka)
        for (int dj = -1; dj <= 1; ++dj)
          for (int dk = -1; dk <= 1; ++dk) {
            const int ju = j + dj, ku = ka + dk;
            if (ju < 0 || ku < 0 || ku >= kMaxKa || ku > ju) continue;
            const int g = index[j][ka], e = index[ju][ku];
            const double f = doc->excitedLevels[e]->energy - doc->groundLevels[g]->energy;
            doc->transitions.push_back({f, 1.0 / (1.0 + ka + std::abs(dk)), g, e});
            jOfLine.push_back(j);
          }
    // A trace over the whole band: lines every 0.005 on a noisy baseline.
    kestrel::ExpSpectrum trace;
    trace.x.resize(kPoints);
    trace.y.resize(kPoints);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double lo = 22470.0, step = 40.0 / static_cast<double>(kPoints);
    for (std::size_t k = 0; k < kPoints; ++k) {
      trace.x[k] = lo + step * static_cast<double>(k);
      const double phase = std::fmod(trace.x[k], 0.005) / 0.0005 - 5.0;
      trace.y[k] = std::exp(-phase * phase) + noise(random);
    }
    trace.summary.Build(trace.x, trace.y);
    doc->traces.push_back(std::move(trace));
    std::string error;
    return kestrel::app::ParseSeries(*doc,
                                     "branch R; J'' runs from 1 to 200; Ex: Ka AND 0 0; "
                                     "Gr: Ka AND 0 0",
                                     series, error);
  }

  // A step of B: every line moves by its first-order shift, as a quick
  // step of the wheel moves it.
  void Step(double sign) {
    for (std::size_t i = 0; i < doc->transitions.size(); ++i) {
      const double j = jOfLine[i];
      doc->transitions[i].frequency += sign * 1e-6 * (j + 1) * (j + 2);
    }
  }
};

template <bool Paint>
void StepAndRedraw(benchmark::State &state) {
  Band band;
  if (!band.Make()) {
    state.SkipWithError("the multi-state model did not load");
    return;
  }
  kestrel::render::LoomisWoodLayout layout;
  layout.width = kWidth;
  layout.stripHeight = static_cast<int>(state.range(0));
  layout.height = static_cast<int>(state.range(1));
  layout.halfWidth = kestrel::app::HalfWidthOf(*band.doc, band.series);
  QImage image(layout.width, layout.height, QImage::Format_RGB32);
  double sign = 1.0;
  std::size_t strips = 0;
  for (auto _ : state) {
    band.Step(sign);
    sign = -sign;
    const auto members = kestrel::app::FindMembers(*band.doc, band.series);
    strips = members.size();
    if (Paint) {
      QPainter painter(&image);
      kestrel::render::PainterSurface surface(painter);
      kestrel::render::DrawLoomisWood(surface, *band.doc, members, layout);
    } else {
      kestrel::render::NullSurface surface;
      kestrel::render::DrawLoomisWood(surface, *band.doc, members, layout);
    }
    benchmark::ClobberMemory();
  }
  if (strips != kStrips) state.SkipWithError("the series does not have 200 members");
  state.counters["strips"] = static_cast<double>(strips);
  state.counters["lines"] = static_cast<double>(band.doc->transitions.size());
}

void BM_StepAndRedraw(benchmark::State &state) { StepAndRedraw<true>(state); }
void BM_StepAndRedrawLogic(benchmark::State &state) { StepAndRedraw<false>(state); }
BENCHMARK(BM_StepAndRedraw)->Args({24, 4800})->Args({48, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepAndRedrawLogic)
    ->Args({24, 4800})
    ->Args({48, 1000})
    ->Unit(benchmark::kMillisecond);

// The members alone after a step: the series found again among the lines.
void BM_StepAndFindMembers(benchmark::State &state) {
  Band band;
  if (!band.Make()) {
    state.SkipWithError("the multi-state model did not load");
    return;
  }
  double sign = 1.0;
  for (auto _ : state) {
    band.Step(sign);
    sign = -sign;
    benchmark::DoNotOptimize(kestrel::app::FindMembers(*band.doc, band.series));
  }
}
BENCHMARK(BM_StepAndFindMembers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
