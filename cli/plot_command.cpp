/*
 * Implements the plot subcommand for two builds that share one registration. With
 * KESTREL_CLI_PICTURES defined, Run validates the resolution, size, format and window options,
 * then opens the project, adds catalogue overlays, opens a view at the pixel size, narrows its
 * frequency window and renders the picture. --loomis-wood sends the work to RunLoomisWood, which
 * draws strips of one line series instead. In the other build, Run replaces the process with the
 * helper program beside the executable, passing it the argv copy made by the constructor so the
 * helper parses the same command line.
 */
#include "cli/plot_command.h"

#include <algorithm>
#include <cstdio>

#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/session.h"

#ifdef KESTREL_CLI_PICTURES
#include "app/catalogue.h"
#include "app/quantum_numbers.h"
#include "app/loomis_wood.h"
#include "render/draw_spectra.h"
#include "render/qt/loomis_wood_picture.h"
#include "render/page_layout.h"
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

// Copies the argument pointers and ends the list with nullptr, the terminator execv requires. A
// null argv leaves arguments_ empty, and the exec-based Run then refuses without trying.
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
  // The option handles are kept so that --size can exclude them and RunLoomisWood can ask whether
  // --height was given.
  widthOption_ =
      sub_->add_option("--width", width, "picture width in pixels")->capture_default_str();
  heightOption_ =
      sub_->add_option("--height", height, "picture height in pixels")->capture_default_str();
  sub_->add_option("--size", size,
                   "picture size on paper, WIDTHxHEIGHT in millimetres (160x100); the pixels "
                   "follow from --dpi")
      ->excludes(widthOption_)
      ->excludes(heightOption_);
  sub_->add_option("--dpi", dpi,
                   "pixels per inch: sets the size on paper of SVG and PDF and of text in "
                   "points (default 96, or 300 with --size)");
  sub_->add_option("--title", title, "title above the spectrum instead of the project's tag");
  sub_->add_flag("--no-axis", noAxis, "leave out the frequency axis and its labels");
  sub_->add_flag("--no-data", noData, "leave out the measured traces");
  sub_->add_flag("--sticks", sticks, "draw the stick plot over the spectrum");
  sub_->add_flag("--label-assigned", labelAssigned,
                 "write the quantum numbers of assigned lines beside them");
  sub_->add_option("--catalogue", catalogues,
                   "a catalogue file (.cat) to draw over the spectrum in a colour of its own; "
                   "may be given again");
  sub_->add_option("--from", from,
                   "left edge of the window: absolute frequency in the working unit (band "
                   "origin included); default: the whole spectrum")
      ->check(FiniteNumberValidator());
  sub_->add_option("--to", to, "right edge of the window, likewise")
      ->check(FiniteNumberValidator());
  // The strip picture uses none of the spectrum view's options, so combining it with any of them
  // is a parse error.
  sub_->add_option("--loomis-wood", loomisWood,
                   "draw the lines of one series as stacked strips of the measured spectrum "
                   "instead, e.g. \"branch R; J'' runs from 1 to 20; Ex: Ka AND 0 0; Gr: Ka AND "
                   "0 0\" (see the manual)")
      ->excludes("--from")
      ->excludes("--to")
      ->excludes("--title")
      ->excludes("--no-axis")
      ->excludes("--no-data")
      ->excludes("--sticks")
      ->excludes("--label-assigned")
      ->excludes("--catalogue");
}

#ifdef KESTREL_CLI_PICTURES

namespace {

// "160x100" or "160.5X100" in millimetres; false unless both are positive.
bool ParseMillimetres(const std::string &text, double &w, double &h) {
  // Splits at the first x or X and parses each side with ParseFrequency. "160x100" gives w 160 and
  // h 100, while "160x" and "0x100" fail.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return app::ParseFrequency(text.substr(0, x), w) && app::ParseFrequency(text.substr(x + 1), h) &&
         w > 0.0 && h > 0.0;
}

}  // namespace

int PlotCommand::Run() {
  using namespace kestrel::render;
  // Every value is checked before the project is read.
  const int resolution = dpi ? *dpi : size.empty() ? kScreenDpi : kPaperDpi;
  if (resolution < kMinPictureDpi || resolution > kMaxPictureDpi) {
    PrintRefusal(Format("--dpi %d is refused: it must lie between %d and %d.", resolution,
                        kMinPictureDpi, kMaxPictureDpi));
    return kExitUsage;
  }
  if (!size.empty()) {
    double w = 0.0, h = 0.0;
    if (!ParseMillimetres(size, w, h)) {
      PrintRefusal("--size '" + size +
                   "' is not a size: give WIDTHxHEIGHT in millimetres, such as 160x100.");
      return kExitUsage;
    }
    // --size replaces the pixel dimensions with ones derived from millimetres at the chosen
    // resolution; for example, 160 mm at 300 dpi is about 1890 pixels.
    width = PixelsOfMillimetres(w, resolution);
    height = PixelsOfMillimetres(h, resolution);
  }
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty()) {
    PrintRefusal(Format("The picture size %d x %d is refused: it ", width, height) + problem + ".");
    return kExitUsage;
  }
  if (!PictureFormatOf(output)) {
    PrintRefusal("'" + output + "' is not a picture kestrel-cli writes: name it " +
                 kPictureExtensions + ".");
    return kExitUsage;
  }
  // Written as !(from < to) so that equal edges are refused as well.
  if (from && to && !(*from < *to)) {
    PrintRefusal(Format("--from %.15g must be smaller than --to %.15g.", *from, *to));
    return kExitUsage;
  }
  // This is a refusal of the given paths rather than a malformed option, hence the failure status
  // instead of the usage status.
  if (SameFile(project, output)) {
    PrintRefusal("'" + output + "' is the project itself; choose another output file.");
    return kExitFailure;
  }

  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  // The strip picture skips the catalogue overlays and the frequency window, which its options
  // exclude anyway.
  if (loomisWood) return RunLoomisWood(doc, resolution);
  for (const std::string &file : catalogues) {
    std::string why;
    if (!app::AddCatalogueOverlay(doc, file, why)) {
      PrintRefusal("The catalogue '" + file + "' cannot be drawn: " + why + ".");
      return kExitFailure;
    }
  }
  ViewState view;
  // Opening the view fits the whole spectrum into the pixel rectangle; it fails when there are no
  // simulated lines.
  if (!OpenView(doc, view, ClientRect{0, 0, width, height})) {
    PrintRefusal("The project has no simulated lines to draw.");
    return kExitFailure;
  }
  if (from || to) {
    // A missing edge stays where the whole spectrum put it.
    FrequencyWindow window = CurrentWindow(doc, view);
    if (from) window.minimum = *from;
    if (to) window.maximum = *to;
    // An empty window can still arise when only one edge is given and it lies beyond the whole
    // spectrum's other edge, for example --from above the spectrum's right end.
    if (!ApplyWindow(doc, view, window)) {
      PrintRefusal(
          Format("The window from %.15g to %.15g is empty: --from must be smaller "
                 "than --to (the edge not given is the whole spectrum's).",
                 window.minimum, window.maximum));
      return kExitUsage;
    }
  }

  Figure figure;
  figure.width = width;
  figure.height = height;
  figure.dpi = resolution;
  figure.axis = noAxis ? 0 : 1;
  figure.showTraces = noData ? 0 : 1;
  figure.showSticks = sticks ? 1 : 0;
  figure.labelAssigned = labelAssigned ? 1 : 0;
  figure.title = title;

  // Constructed before rendering and kept alive until Run returns.
  GuiForPictures gui;
  std::string error;
  if (!RenderProjectPicture(doc, view, output, figure, ClientRect{0, 0, width, height}, error)) {
    PrintRefusal("The picture could not be written: " + error + ".");
    return kExitFailure;
  }
  std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

int PlotCommand::RunLoomisWood(CKestrelDoc &doc, int resolution) {
  using namespace kestrel::render;
  app::LoomisWoodSeries series;
  std::string error;
  if (!app::ParseSeries(doc, *loomisWood, series, error)) {
    PrintRefusal("--loomis-wood '" + *loomisWood + "' is refused: " + error + ".");
    return kExitUsage;
  }
  // Calculates only when the document holds no transitions, so transitions already present are
  // reused.
  if (doc.transitions.empty() && !doc.Calculate()) return kExitFailure;
  const std::vector<app::LoomisWoodMember> members = app::FindMembers(doc, series);
  if (members.empty()) {
    PrintRefusal("No calculated line belongs to the series '" + *loomisWood + "'.");
    return kExitFailure;
  }
  LoomisWoodLayout layout;
  layout.width = width;
  // The height comes from --size or an explicit --height; otherwise the picture grows with the
  // series, kStripHeight per member.
  const bool heightGiven = !size.empty() || heightOption_->count() > 0;
  layout.height = heightGiven ? height : static_cast<int>(members.size()) * kStripHeight;
  // Integer division, floored at 1 pixel; for example, a height of 100 for 30 members gives strips
  // of 3 pixels.
  layout.stripHeight = std::max(1, layout.height / static_cast<int>(members.size()));
  layout.halfWidth = app::HalfWidthOf(doc, series);
  // Checked after the height is derived, because a long series can make the computed height exceed
  // the limits.
  if (const std::string problem = PictureSizeProblem(layout.width, layout.height);
      !problem.empty()) {
    PrintRefusal(Format("The picture size %d x %d is refused: it ", layout.width, layout.height) +
                 problem + ".");
    return kExitUsage;
  }
  GuiForPictures gui;
  if (!RenderLoomisWoodPicture(doc, members, layout, resolution, output, error)) {
    PrintRefusal("The picture could not be written: " + error + ".");
    return kExitFailure;
  }
  std::printf("Written: %s (%d strips, half-width %.6g)\n", output.c_str(),
              static_cast<int>(members.size()), layout.halfWidth);
  return kExitOk;
}

#else

// The drawing lives in the helper program beside this one (see
// cli/CMakeLists.txt): it replaces this process with the same command line,
// so its output, its exit status and Ctrl-C are the command's own. It is
// found only beside this program, never through PATH.
int PlotCommand::Run() {
  std::error_code ec;
  // Locates this executable through /proc/self/exe. If that fails, the helper is never started and
  // the lookup's error is reported.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string helper = ec ? std::string(KESTREL_PICTURE_HELPER)
                                : (self.parent_path() / KESTREL_PICTURE_HELPER).string();
  // EINVAL is the error reported when the path was found but there is no argument list to pass.
  int error = ec ? ec.value() : EINVAL;
  if (!ec && !arguments_.empty()) {
    // Buffered output is flushed first because execv discards this process's stdio buffers.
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
