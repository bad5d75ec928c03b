// The platform as kestrel-cli provides it: messages go to stderr, questions
// are answered "no" (nobody is there to answer), settings live in memory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "cli/terminal_progress.h"

namespace kestrel::cli {

class StderrMessages : public MessageSink {
 public:
  // While holding, messages are kept instead of printed (see Flush, Drop).
  bool holding = false;

  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon) override {
    std::string line = std::string(caption) + ": " + std::string(text);
    // Message texts may hold CR LF line breaks meant for a box; one line here.
    for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " ");
    for (char &c : line)
      if (c == '\n' || c == '\r') c = ' ';
    if (holding)
      held_.push_back(line);
    else
      Print(line);
  }
  bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
           QuestionButtons) override {
    ShowMessage(std::string(text) + " (answered no: not interactive)", caption, icon);
    return false;
  }
  void Flush() {
    for (const auto &line : held_) Print(line);
    held_.clear();
    holding = false;
  }
  void Drop() {
    held_.clear();
    holding = false;
  }
  // True when a printed message contained text (so it need not be repeated).
  bool Said(const std::string &text) const {
    for (const auto &line : printed_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  void Print(const std::string &line) {
    std::fprintf(stderr, "kestrel-cli: %s\n", line.c_str());
    printed_.push_back(line);
  }
  std::vector<std::string> held_;
  std::vector<std::string> printed_;
};

struct CliPlatform {
  StderrMessages messages;
  MemorySettings settings;
  TerminalProgress progress;
  Platform platform() { return Platform{&messages, &settings, &progress}; }
};

// Exit statuses of kestrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work could not be done (model, files)
inline constexpr int kExitUsage = 2;    // bad option or value
// Ctrl-C stopped a calculation (128 + SIGINT, as a shell reports it).
inline constexpr int kExitInterrupted = 130;

}  // namespace kestrel::cli
