// Broadband measured spectra: importing a data file of ten million points,
// and finding the peaks of such a trace.
//
// Run from the build's bin folder of a Release build:
//   ./broadband_bench
// The first run writes its data files (about 250 MB each) into $TMPDIR (or
// /tmp) and later runs reuse them. BM_ImportDataFile reads one through the
// document's import (ReadDataFiles: parsing, extents and the drawing
// summary), so the page cache is warm after the first iteration, as it is
// for a file just written by the instrument's software. Arguments: 0 tabs
// and LF, 1 blanks and CRLF, 2 comma-separated with a header line.
// Counters: bytes kept per point by the trace and by its summary.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/recording_platform.h"
#include "document/data_file.h"
#include "document/document.h"
#include "document/trace_peaks.h"

namespace {

constexpr std::size_t kPoints = 10000000;

std::string TempFolder() {
  const char *t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? t : "/tmp";
}

// A chirped-pulse spectrum's shape: a noisy baseline with lines on it.
double Intensity(std::size_t k, std::mt19937 &random) {
  std::normal_distribution<double> noise(0.0, 1.0e-4);
  const double phase = static_cast<double>(k % 5003) - 2500.0;
  return 2.0e-3 + 5.0e-3 * std::exp(-phase * phase / 8.0) + noise(random);
}

std::string DataFile(int layout) {
  const std::string path = TempFolder() + "/kestrel-broadband-" + std::to_string(layout) + ".dat";
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && info.st_size > 200000000) return path;
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return {};
  if (layout == 2) std::fputs("frequency_MHz,intensity\r\n", out);
  std::mt19937 random(1);
  const char *format = layout == 0   ? "%.7f\t%.6e\n"
                       : layout == 1 ? "%.7f  %.6e\r\n"
                                     : "%.7f,%.6e\r\n";
  for (std::size_t k = 0; k < kPoints; ++k)
    std::fprintf(out, format, 6000.0 + 1.0e-3 * static_cast<double>(k), Intensity(k, random));
  std::fclose(out);
  return path;
}

void BM_ImportDataFile(benchmark::State &state) {
  const std::string path = DataFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("cannot write the data file");
    return;
  }
  kestrel::RecordingPlatform host;
  kestrel::CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  doc.dataFiles = {path};
  for (auto _ : state) {
    doc.ReadDataFiles();
    benchmark::DoNotOptimize(doc.traces.data());
  }
  if (doc.traceCount != 1 || doc.pointCounts[0] != static_cast<int>(kPoints)) {
    state.SkipWithError("the file did not read whole");
    return;
  }
  const kestrel::ExpSpectrum &t = doc.traces[0];
  const double n = static_cast<double>(kPoints);
  state.counters["bytes/point"] =
      static_cast<double>((t.x.capacity() + t.y.capacity()) * sizeof(double)) / n;
  state.counters["summary bytes/point"] = static_cast<double>(t.summary.bytes()) / n;
  struct stat info;
  ::stat(path.c_str(), &info);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(info.st_size));
}
BENCHMARK(BM_ImportDataFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPeaks(benchmark::State &state) {
  kestrel::ExpSpectrum t;
  t.x.resize(kPoints);
  t.y.resize(kPoints);
  std::mt19937 random(2);
  for (std::size_t k = 0; k < kPoints; ++k) {
    t.x[k] = 6000.0 + 1.0e-3 * static_cast<double>(k);
    t.y[k] = Intensity(k, random);
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const auto peaks = kestrel::FindPeaks(t);
    found = peaks.size();
    benchmark::DoNotOptimize(peaks.data());
  }
  state.counters["peaks"] = static_cast<double>(found);
}
BENCHMARK(BM_FindPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
