// Progress of long calculations on kestrel-cli's standard error, and Ctrl-C
// as their Cancel button.
//
// A line is shown only when standard error is a terminal and only once a
// job has run for about a second; it is erased when the job ends. While a
// calculation runs, SIGINT only raises a flag that the next progress step
// sees, so the calculation stops cleanly and the document keeps what it
// had; outside a calculation SIGINT ends the program as usual.
#pragma once

#include <chrono>
#include <string>

#include "base/platform.h"

namespace kestrel::cli {

class TerminalProgress : public ProgressSink {
 public:
  TerminalProgress();
  void Begin(std::string_view stage, long long total) override;
  bool Step(long long done) override;
  void End() override;

 private:
  void Erase();
  using Clock = std::chrono::steady_clock;
  bool running_ = false;
  bool terminal_ = false;
  bool shown_ = false;
  Clock::time_point started_, drawn_;
  std::string stage_;
  long long total_ = 0;
};

// Installs the handlers of SIGINT, which stops a calculation, and of SIGTERM
// and SIGHUP, which end the program without leaving a temporary file behind
// (once, from main). A signal that is ignored when the program starts stays
// ignored.
void InstallInterruptHandler();
// True when Ctrl-C stopped a calculation of this run.
bool CalculationInterrupted();

}  // namespace kestrel::cli
