/*
 * Implements the peaks subcommand and the text it writes. PeakListText walks the document's
 * traces, either all of them or a single one, and formats every peak that FindPeaks returns at the
 * given signal-to-noise threshold. Run checks the output path, that the project has traces, and
 * the trace number, then writes the whole text at once through WriteTextFile.
 */
#include "cli/peaks_command.h"

#include <cmath>
#include <cstdio>

#include "app/catalogue.h"
#include "base/atomic_file.h"
#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"

namespace kestrel::cli {

std::string PeakListText(const CKestrelDoc &doc, int trace, double minSnr) {
  std::string text = "trace\tposition\theight\tsnr\n";
  for (std::size_t i = 0; i < doc.traces.size(); ++i) {
    // trace is counted from 1, and 0 keeps every trace; for example, trace 2 keeps only i == 1.
    if (trace != 0 && static_cast<std::size_t>(trace) != i + 1) continue;
    for (const MeasuredPeak &p : FindPeaks(doc.traces[i], minSnr)) {
      // Positions keep the digits a broadband trace resolves (kHz in GHz).
      text += Format("%zu\t%.12g\t%.6g\t", i + 1, p.position, p.height);
      // Any non-finite ratio, NaN included, is written as "inf".
      text += std::isfinite(p.snr) ? Format("%.1f\n", p.snr) : std::string("inf\n");
    }
  }
  return text;
}

void PeaksCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "peaks",
      "Find the peaks of a project's measured traces and write their positions, heights and "
      "signal-to-noise ratios as a tab-separated list.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_option("--trace", trace, "the trace to search, from 1 (default: every trace)")
      ->check(CLI::Range(1, 1000000));
  sub_->add_option("--min-snr", minSnr, "the smallest signal-to-noise ratio of a peak (default 3)")
      ->check(CLI::Range(0.0, 1.0e6));
  sub_->add_option("-o,--output", output, "the file to write; - for standard output")->required();
}

int PeaksCommand::Run() {
  const bool toStdout = output == kStandardOutputName;
  if (!toStdout && SameFile(project, output)) {
    PrintRefusal("'" + output + "' is the project itself; choose another output file.");
    return kExitFailure;
  }
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  if (doc.traces.empty()) {
    PrintRefusal("'" + project + "' has no measured traces (import a data file with set --data).");
    return kExitFailure;
  }
  // The Range check at registration only bounds trace from below. The upper limit depends on the
  // project, so it is checked here; the default 0 always passes.
  if (trace > static_cast<int>(doc.traces.size())) {
    PrintUsageError(
        Format("--trace %d: '%s' has traces 1 to %zu.", trace, project.c_str(), doc.traces.size()));
    return kExitUsage;
  }
  if (!app::WriteTextFile(doc, output, PeakListText(doc, trace, minSnr))) return kExitFailure;
  if (!toStdout) std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
