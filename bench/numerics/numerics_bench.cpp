// Cost of the eigen-solver at block sizes the models produce, and of the
// coupling coefficients at the angular momenta of a typical simulation.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "angmom.h"
#include "numerics/eigen.h"

namespace {

// tred2 + tqli on a random symmetric n x n matrix. The matrix is restored
// from a copy every iteration (O(n^2), negligible beside the O(n^3) solve),
// because the solver overwrites it with the eigenvectors.
void BM_Diagonalise(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> original(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++) original[i * n + j] = original[j * n + i] = u(rng);
  std::vector<double> work(original.size()), d(n), e(n);
  std::vector<double *> rows(n);
  for (int i = 0; i < n; i++) rows[i] = work.data() + static_cast<size_t>(i) * n;
  for (auto _ : state) {
    work = original;
    kestrel::tred2(rows.data(), n, d.data(), e.data());
    kestrel::tqli(d.data(), e.data(), n, rows.data());
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Diagonalise)->Arg(10)->Arg(50)->Arg(200);

// A spread of 6j symbols with all momenta between 28 and 31.
void BM_SixJ(benchmark::State &state) {
  double sum = 0.0;
  for (auto _ : state) {
    for (double f = 28.0; f <= 31.0; f += 1.0) sum += SixJ(30.0, 29.5, 30.5, 29.5, 30.0, f);
    benchmark::DoNotOptimize(sum);
  }
  // A violated rule returns 0 at once; make sure the full sums were timed.
  if (sum == 0.0) state.SkipWithError("all coefficients were zero");
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_SixJ);

// Clebsch-Gordan coefficients <30 m1 29.5 m2 | 30.5 M> over a few projections.
void BM_ClebschGordan(benchmark::State &state) {
  double sum = 0.0;
  for (auto _ : state) {
    for (double m1 = -2.0; m1 <= 1.0; m1 += 1.0)
      sum += ClebschGordan(30.0, 29.5, 30.5, m1, 0.5, -(m1 + 0.5));
    benchmark::DoNotOptimize(sum);
  }
  // A violated rule returns 0 at once; make sure the full sums were timed.
  if (sum == 0.0) state.SkipWithError("all coefficients were zero");
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ClebschGordan);

// The closed-form rank-1 coefficient the line strengths use most.
void BM_ClebschGordan1(benchmark::State &state) {
  double sum = 0.0;
  for (auto _ : state) {
    for (double m1 = -2.0; m1 <= 1.0; m1 += 1.0)
      sum += ClebschGordan1(30.0, 1.0, 31.0, m1, 1.0, m1 + 1.0);
    benchmark::DoNotOptimize(sum);
  }
  // A violated rule returns 0 at once; make sure the full sums were timed.
  if (sum == 0.0) state.SkipWithError("all coefficients were zero");
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ClebschGordan1);

}  // namespace

BENCHMARK_MAIN();
