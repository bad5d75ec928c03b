// kestrel-cli plot PROJECT.kst -o FILE.png|svg|pdf [--width W --height H |
//                  --size WxH] [--dpi D] [--from F --to F] [--title T]
//                  [--no-axis] [--no-data] [--sticks] [--label-assigned]
//                  [--catalogue FILE.cat ...]
//                  [--loomis-wood SERIES]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::cli {

// The figure that the desktop's "Export picture..." writes, drawn without
// a window: the project as a new view first shows it (the whole spectrum,
// calculated), or the window from F to T chosen after that first look, on
// white with the frequency axis.
class PlotCommand : public Command {
 public:
  // argv is the whole command line, kept for the drawing program that this
  // kestrel-cli may hand the command to.
  explicit PlotCommand(char **argv = nullptr);

  // A picture of a wide spectrum, at a size that reads well on a page.
  static constexpr int kDefaultWidth = 1200;
  static constexpr int kDefaultHeight = 600;
  // Pixels per inch: a screen's unless the size is given on paper, where a
  // printer's is the likelier wish.
  static constexpr int kScreenDpi = 96;
  static constexpr int kPaperDpi = 300;

  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, output;
  int width = kDefaultWidth, height = kDefaultHeight;
  std::string size;  // "WxH" in millimetres
  std::optional<int> dpi;
  std::optional<std::string> title;
  bool noAxis = false, noData = false, sticks = false, labelAssigned = false;
  // Catalogue files (.cat) laid over the spectrum besides the project's own.
  std::vector<std::string> catalogues;
  CLI::Option *widthOption_ = nullptr, *heightOption_ = nullptr;
  // Absolute frequencies in the project's working unit, Te included in
  // electronic mode, as the view-window dialog takes them.
  std::optional<double> from, to;
  // A Loomis-Wood series (app/loomis_wood.h): the strips instead of the spectrum.
  std::optional<std::string> loomisWood;
  // Pixels per strip of the Loomis-Wood picture when its height is not given.
  static constexpr int kStripHeight = 40;
  // Draws the strips of the series; the exit status.
  int RunLoomisWood(CKestrelDoc &doc, int resolution);
  // The command line, with the null pointer that ends it.
  std::vector<char *> arguments_;
};

}  // namespace kestrel::cli
