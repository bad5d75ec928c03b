// kestrel-cli plot PROJECT.kst -o FILE.png|svg|pdf [--width W --height H]
//                  [--from F --to F]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kestrel::cli {

// The picture that the desktop's "Export picture..." writes, drawn without
// a window: the project as a new view first shows it (the whole spectrum,
// calculated), or the window from F to T chosen after that first look.
class PlotCommand : public Command {
 public:
  // argv is the whole command line, kept for the drawing program that this
  // kestrel-cli may hand the command to.
  explicit PlotCommand(char **argv = nullptr);

  // A picture of a wide spectrum, at a size that reads well on a page.
  static constexpr int kDefaultWidth = 1200;
  static constexpr int kDefaultHeight = 600;

  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, output;
  int width = kDefaultWidth, height = kDefaultHeight;
  // Absolute frequencies in the project's working unit, Te included in
  // electronic mode, as the view-window dialog takes them.
  std::optional<double> from, to;
  // The command line, with the null pointer that ends it.
  std::vector<char *> arguments_;
};

}  // namespace kestrel::cli
