// A whole fit run (two passes of ten Levenberg-Marquardt steps and the
// covariance) on 200 assigned spinrot lines, analytic and numerical.
//
// Run from the build's bin folder:
//   ./fit_lsq_bench
// The lines are the 200 strongest of a simulation with J up to 21/2 (the
// model's default), measured at their simulated positions plus a fixed
// noise; the fit starts with four constants a few per cent off and Te
// flagged, as a user's refinement would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "fit/fit.h"

namespace {

using kestrel::CKestrelDoc;

constexpr int kLines = 200;

// Builds the document once per benchmark case; false when it cannot.
bool Prepare(CKestrelDoc &doc, bool numerical) {
  if (!doc.HasModel() || doc.model.ConNum(0) != 15) return false;
  doc.params[0] = 10.0;  // K: enough populated levels for 200 strong lines
  doc.params[3] = 0.0;   // keep every allowed line
  doc.params[9] = 1.0;   // a-type
  doc.params[10] = 0.6;  // b-type
  doc.excitedConst[0] = 1.0213;
  doc.excitedConst[1] = 0.1301;
  doc.excitedConst[2] = 0.1087;
  if (!doc.Calculate()) return false;
  std::vector<int> idx(doc.transitions.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
    return doc.transitions[x].intensity > doc.transitions[y].intensity;
  });
  int taken = 0;
  for (std::size_t k = 0; k < idx.size() && taken < kLines; ++k) {
    const kestrel::CTransition &t = doc.transitions[idx[k]];
    const std::size_t before = doc.activeAssignments.size();
    doc.AddAssignment(doc.BuildAssignment(t), false);
    if (doc.activeAssignments.size() == before) continue;
    // A fixed pseudo-noise of about 1e-4 cm-1.
    doc.SetMeasuredFrequency(t.frequency + 1e-4 * std::sin(1.7 * taken));
    ++taken;
  }
  if (taken < kLines) return false;
  std::fill(doc.fitFlags.begin(), doc.fitFlags.end(), 0);
  const int nG = static_cast<int>(doc.groundConst.size());
  for (int i : {0, nG + 0, nG + 1, nG + 2}) doc.fitFlags[i] = 1;
  doc.fitFlags.back() = 1;  // Te
  doc.groundConst[0] *= 1.02;
  doc.excitedConst[0] *= 0.98;
  doc.excitedConst[1] *= 1.03;
  doc.excitedConst[2] *= 0.97;
  doc.numericalDerivatives = numerical ? 1 : 0;
  return doc.Calculate();
}

// arg: 0 analytic, 1 numerical derivatives.
void BM_RunFit(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  if (!Prepare(*doc, state.range(0) != 0)) {
    state.SkipWithError("spinrot did not load or gave fewer than 200 lines");
    return;
  }
  double sd = 0.0;
  for (auto _ : state) {
    kestrel::FitRun run = kestrel::RunFit(*doc);
    if (!run.ok) {
      state.SkipWithError(run.reason.c_str());
      return;
    }
    sd = run.sd;
    kestrel::RejectFit(*doc, run);
  }
  state.counters["lines"] = static_cast<double>(doc->activeAssignments.size());
  state.counters["sd"] = sd;
  state.SetLabel(state.range(0) != 0 ? "numerical" : "analytic");
}

BENCHMARK(BM_RunFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A weighted fit of 2,000 lines with 10 quantities: three rotational
// constants of the ground state, three rotational and three centrifugal
// distortion constants of the excited state and Te,
// analytic derivatives. Lines alternate between two uncertainties (1e-4 and
// 1e-3 cm-1).
constexpr int kWeightedLines = 2000;

bool PrepareWeighted(CKestrelDoc &doc) {
  if (!doc.HasModel() || doc.model.ConNum(0) != 15) return false;
  doc.params[0] = 300.0;  // K: populates enough levels for 2,000 lines
  doc.params[3] = 0.0;
  doc.params[7] = 20.0;   // MaxJ
  doc.params[9] = 1.0;
  doc.params[10] = 0.6;
  doc.excitedConst[0] = 1.0213;
  doc.excitedConst[1] = 0.1301;
  doc.excitedConst[2] = 0.1087;
  doc.memorySize = 1000000;
  if (!doc.Calculate()) return false;
  std::vector<int> idx(doc.transitions.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
    return doc.transitions[x].intensity > doc.transitions[y].intensity;
  });
  int taken = 0;
  for (std::size_t k = 0; k < idx.size() && taken < kWeightedLines; ++k) {
    const kestrel::CTransition &t = doc.transitions[idx[k]];
    const std::size_t before = doc.activeAssignments.size();
    doc.AddAssignment(doc.BuildAssignment(t), false);
    if (doc.activeAssignments.size() == before) continue;
    doc.SetMeasuredFrequency(t.frequency + 1e-4 * std::sin(1.7 * taken));
    kestrel::CAssignment &r = *doc.activeAssignments.back();
    r.sigma = taken % 2 == 0 ? 1e-4 : 1e-3;
    ++taken;
  }
  if (taken < kWeightedLines) return false;
  std::fill(doc.fitFlags.begin(), doc.fitFlags.end(), 0);
  const int nG = static_cast<int>(doc.groundConst.size());
  // (B+C)/2, A-(B+C)/2, (B-C)/2 of both states; Dk, Djk, Dj of the excited one.
  for (int i : {0, 1, 2, nG + 0, nG + 1, nG + 2, nG + 6, nG + 7, nG + 8}) doc.fitFlags[i] = 1;
  doc.fitFlags.back() = 1;  // Te
  // A refinement: with J up to 20 a start much further off moves the lines
  // by more than the run's twenty steps recover.
  doc.groundConst[0] *= 1.0001;
  doc.excitedConst[0] *= 0.9999;
  doc.excitedConst[1] *= 1.0002;
  return doc.Calculate();
}

void BM_WeightedFit(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  if (!PrepareWeighted(*doc)) {
    state.SkipWithError("spinrot did not load or gave fewer than 2,000 lines");
    return;
  }
  double wrms = 0.0;
  int fitted = 0;
  for (auto _ : state) {
    kestrel::FitRun run = kestrel::RunFit(*doc);
    if (!run.ok) {
      state.SkipWithError(run.reason.c_str());
      return;
    }
    wrms = run.sd;
    fitted = run.n;
    kestrel::RejectFit(*doc, run);
  }
  state.counters["records"] = static_cast<double>(doc->activeAssignments.size());
  state.counters["lines"] = fitted;
  state.counters["wrms"] = wrms;
}

BENCHMARK(BM_WeightedFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
