// kestrel-cli peaks PROJECT.kst [--trace N] [--min-snr S] -o FILE: the peaks
// of a project's measured traces as a tab-separated list.
#pragma once

#include <string>

#include "cli/command.h"
#include "document/trace_peaks.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::cli {

// The list: a header line, then one line per peak with the trace's number
// (from 1), the position (absolute, the project's unit), the height and the
// signal-to-noise ratio, LF line ends. trace 0 lists every trace.
std::string PeakListText(const CKestrelDoc &doc, int trace, double minSnr);

class PeaksCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, output;
  int trace = 0;
  double minSnr = kDefaultMinSnr;
};

}  // namespace kestrel::cli
