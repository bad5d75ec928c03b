#include "cli/terminal_progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/atomic_file.h"

namespace kestrel::cli {
namespace {

volatile std::sig_atomic_t g_calculating = 0;
volatile std::sig_atomic_t g_interrupted = 0;
bool g_stopped = false;

extern "C" void OnInterrupt(int signal) {
  if (g_calculating != 0) {
    g_interrupted = 1;
    return;
  }
  // Nothing to stop cleanly: end as without the handler, but without the
  // half-written copy of a file being replaced; the file itself is kept.
  RemoveTemporaryFilesNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The program is asked to end (kill, a closed terminal): it ends at once, as
// without the handler, but without the half-written copy of a file being
// replaced.
extern "C" void OnTermination(int signal) {
  RemoveTemporaryFilesNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Below this a job shows nothing: a line that flickers up for a moment
// only disturbs the output around it.
constexpr std::chrono::milliseconds kQuietTime{1000};
// The line is redrawn at most this often.
constexpr std::chrono::milliseconds kRedraw{100};

}  // namespace

TerminalProgress::TerminalProgress() : terminal_(isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::Begin(std::string_view stage, long long total) {
  if (!running_) {
    running_ = true;
    started_ = Clock::now();
    g_interrupted = 0;
    g_calculating = 1;
  }
  stage_ = stage;
  total_ = total;
}

bool TerminalProgress::Step(long long done) {
  if (g_interrupted != 0) {
    g_stopped = true;
    return false;
  }
  if (!terminal_) return true;
  const auto now = Clock::now();
  if (now - started_ < kQuietTime || (shown_ && now - drawn_ < kRedraw)) return true;
  const int percent = total_ > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / total_) : 0;
  std::fprintf(stderr, "\r\033[Kkestrel-cli: %s %d%% (Ctrl-C stops)", stage_.c_str(), percent);
  std::fflush(stderr);
  shown_ = true;
  drawn_ = now;
  return true;
}

void TerminalProgress::End() {
  g_calculating = 0;
  running_ = false;
  Erase();
  if (g_interrupted != 0 && !g_stopped) {
    // Ctrl-C came after the last step: the work is done, but the user asked
    // to stop, and nothing has been written yet.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

void TerminalProgress::Erase() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

void InstallInterruptHandler() {
  const auto install = [](int signal, void (*handler)(int)) {
    // A signal the caller told the program to ignore (nohup, a background
    // job of a shell without job control) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  };
  install(SIGINT, OnInterrupt);
  install(SIGTERM, OnTermination);
  install(SIGHUP, OnTermination);
}

bool CalculationInterrupted() { return g_stopped; }

}  // namespace kestrel::cli
