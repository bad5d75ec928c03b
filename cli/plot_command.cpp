#include "cli/plot_command.h"

#include <cstdio>

#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/session.h"

#ifdef KESTREL_CLI_PICTURES
#include "render/draw_spectra.h"
#include "render/qt/picture.h"
#include "render/view_window.h"
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#endif

namespace kestrel::cli {

PlotCommand::PlotCommand(char **argv) {
  if (argv == nullptr) return;
  for (char **a = argv; *a != nullptr; ++a) arguments_.push_back(*a);
  arguments_.push_back(nullptr);
}

void PlotCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "plot",
      "Draw a project's spectrum as the desktop program shows it and write the picture as PNG, "
      "SVG or PDF; no display is needed.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_option("-o,--output", output, "the picture to write: FILE.png, FILE.svg or FILE.pdf")
      ->required();
  sub_->add_option("--width", width, "picture width in pixels")->capture_default_str();
  sub_->add_option("--height", height, "picture height in pixels")->capture_default_str();
  sub_->add_option("--from", from,
                   "left edge of the window: absolute frequency in the working unit (band "
                   "origin included); default: the whole spectrum")
      ->check(FiniteNumberValidator());
  sub_->add_option("--to", to, "right edge of the window, likewise")
      ->check(FiniteNumberValidator());
}

#ifdef KESTREL_CLI_PICTURES

int PlotCommand::Run() {
  using namespace kestrel::render;
  // Every value is checked before the project is read.
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty()) {
    PrintRefusal(Format("The picture size %d x %d is refused: it ", width, height) + problem + ".");
    return kExitUsage;
  }
  if (!PictureFormatOf(output)) {
    PrintRefusal("'" + output + "' is not a picture kestrel-cli writes: name it " +
                 kPictureExtensions + ".");
    return kExitUsage;
  }
  if (from && to && !(*from < *to)) {
    PrintRefusal(Format("--from %.15g must be smaller than --to %.15g.", *from, *to));
    return kExitUsage;
  }
  if (SameFile(project, output)) {
    PrintRefusal("'" + output + "' is the project itself; choose another output file.");
    return kExitFailure;
  }

  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  ViewState view;
  if (!OpenView(doc, view, ClientRect{0, 0, width, height})) {
    PrintRefusal("The project has no simulated lines to draw.");
    return kExitFailure;
  }
  if (from || to) {
    // A missing edge stays where the whole spectrum put it.
    FrequencyWindow window = CurrentWindow(doc, view);
    if (from) window.minimum = *from;
    if (to) window.maximum = *to;
    if (!ApplyWindow(doc, view, window)) {
      PrintRefusal(
          Format("The window from %.15g to %.15g is empty: --from must be smaller "
                 "than --to (the edge not given is the whole spectrum's).",
                 window.minimum, window.maximum));
      return kExitUsage;
    }
  }

  GuiForPictures gui;
  std::string error;
  if (!RenderProjectPicture(doc, view, output, width, height, error)) {
    PrintRefusal("The picture could not be written: " + error + ".");
    return kExitFailure;
  }
  std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

#else

// The drawing lives in the helper program beside this one (see
// cli/CMakeLists.txt): it replaces this process with the same command line,
// so its output, its exit status and Ctrl-C are the command's own. It is
// found only beside this program, never through PATH.
int PlotCommand::Run() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string helper = ec ? std::string(KESTREL_PICTURE_HELPER)
                                : (self.parent_path() / KESTREL_PICTURE_HELPER).string();
  int error = ec ? ec.value() : EINVAL;
  if (!ec && !arguments_.empty()) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(helper.c_str(), arguments_.data());
    error = errno;  // execv returns only when it failed
  }
  PrintRefusal("Pictures cannot be drawn: the drawing program '" + helper +
               "' could not be started (" + std::strerror(error) +
               "). The build puts it beside kestrel-cli where Qt 6 Gui and Svg are installed; "
               "keep the two together.");
  return kExitFailure;
}

#endif

}  // namespace kestrel::cli
