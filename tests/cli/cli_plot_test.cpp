// kestrel-cli plot, run as a separate program without a display and without
// a Qt platform named in the environment, on a project of the build's first
// model: the three picture formats, the window options, every refusal.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "base/recording_platform.h"
#include "cli_support.h"
#include "document/document.h"
#include "io/project_file.h"
#include "render/draw_spectra.h"
#include "render/view_window.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::cli_test;

std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Big-endian 32-bit integer at offset at.
unsigned BigEndian(const std::string &bytes, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

constexpr int kWidth = 600, kHeight = 300;
const QColor kBackground(0xDC, 0xDC, 0xDC);
const QColor kAmber(200, 150, 0);

// The band as the program sees it: band origin, strongest line, and the
// window a new view of kWidth x kHeight fits to the whole spectrum.
struct Band {
  bool microwave = false;
  double te = 0.0, strongest = 0.0;
  render::FrequencyWindow whole;
};

class CliPlotTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-plot"};
  const fs::path dir = scratch.path();
  const fs::path project = dir / "band.kst";

  void SetUp() override {
    if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
      FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
    const Result made = Run("new --model 1 -o " + Q(project));
    ASSERT_EQ(made.status, 0) << made.err;
  }
  fs::path P(const std::string &name) const { return dir / name; }

  // Runs kestrel-cli as a batch job on a machine without a screen: no
  // display, no Qt platform chosen unless platform names one.
  Result Run(const std::string &args, const std::string &platform = "") {
    return RunShell("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " +
                        (platform.empty() ? std::string() : "QT_QPA_PLATFORM='" + platform + "' ") +
                        "KESTREL_INI='" KESTREL_BUILD_INI "' '" KESTREL_BIN_DIR "/kestrel-cli' " +
                        args,
                    dir);
  }

  // Plots the project to name with the extra options; the picture's bytes.
  std::string Plot(const std::string &name, const std::string &options) {
    const fs::path file = P(name);
    const Result r = Run("plot " + Q(project) + " -o " + Q(file) + " " + options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Written: " + file.string()), std::string::npos) << r.out;
    return Slurp(file);
  }

  Band ReadBand() {
    Band b;
    RecordingPlatform host;
    CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
    EXPECT_TRUE(LoadProject(doc, project.string()));
    render::ViewState view;
    EXPECT_TRUE(render::OpenView(doc, view, {0, 0, kWidth, kHeight}));
    if (doc.transitions.empty()) return b;
    b.microwave = doc.microwave != 0;
    b.te = doc.Te;
    b.strongest = std::max_element(doc.transitions.begin(), doc.transitions.end(),
                                   [](const CTransition &a, const CTransition &c) {
                                     return a.intensity < c.intensity;
                                   })
                      ->frequency;
    b.whole = render::CurrentWindow(doc, view);
    return b;
  }
};

QImage Decode(const std::string &png) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar *>(png.data()), static_cast<int>(png.size()),
                     "PNG");
  return image;
}

// Pixels above the simulation's baseline region that are not background.
int RaisedPixels(const QImage &image) {
  int n = 0;
  const int top = static_cast<int>(0.97 * image.height()) - 5;
  for (int y = 0; y < top; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != kBackground) ++n;
  return n;
}

// The column of the tallest amber stick (the strongest line), or -1.
int TallestStickColumn(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == kAmber) return x;
  return -1;
}

TEST_F(CliPlotTest, EachFormatGivesAValidFileOfTheAskedSize) {
  const std::string size = "--width 640 --height 320";

  for (const char *name : {"band.png", "BAND.PNG"}) {
    const std::string png = Plot(name, size);
    ASSERT_GT(png.size(), 33u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 640u);
    EXPECT_EQ(BigEndian(png, 20), 320u);
    EXPECT_GT(RaisedPixels(Decode(png)), 0) << "the spectrum is drawn";
  }

  const std::string svg = Plot("band.svg", size);
  QXmlStreamReader xml(QString::fromStdString(svg));
  QString root, viewBox;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && root.isEmpty()) {
      root = xml.name().toString();
      viewBox = xml.attributes().value("viewBox").toString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(root, "svg");
  EXPECT_EQ(viewBox, "0 0 640 320");
  EXPECT_NE(svg.find("<polyline"), std::string::npos) << "the curve is in the picture";

  const std::string pdf = Plot("band.pdf", size);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0), std::string::npos);
  std::smatch box;
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")));
  EXPECT_DOUBLE_EQ(std::stod(box[1]), 640.0) << "one point per pixel";
  EXPECT_DOUBLE_EQ(std::stod(box[2]), 320.0);
}

TEST_F(CliPlotTest, PlatformNamedForADesktopFallsBackWithoutADisplay) {
  // A shell of a desktop session may name its window system; a job started
  // from it without a display still draws, on the offscreen platform.
  const fs::path file = P("fallback.png");
  const Result r = Run("plot " + Q(project) + " -o " + Q(file), "xcb");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(file).substr(0, 4), "\x89PNG");
}

TEST_F(CliPlotTest, WindowIsAbsoluteWithTheBandOriginAndPlacesTheLines) {
  const Band band = ReadBand();
  ASSERT_FALSE(band.microwave) << "model 1 starts as an electronic band";
  ASSERT_GT(std::abs(band.te), 100.0) << "the band origin must be far from the relative axis";
  const std::string size = "--width 600 --height 300 ";
  const std::string whole = Plot("whole.png", size);

  // Two units centred on the strongest line, in absolute frequency: that
  // line's stick stands in the middle column.
  const double centre = band.te + band.strongest;
  const std::string zoomed =
      Plot("zoomed.png", size + "--from " + Number(centre - 1.0) + " --to " + Number(centre + 1.0));
  EXPECT_NE(zoomed, whole);
  const QImage zoomedImage = Decode(zoomed);
  EXPECT_NEAR(TallestStickColumn(zoomedImage), kWidth / 2, 1);

  // The same numbers without the band origin lie far from every line.
  const std::string relative =
      Plot("relative.png", size + "--from " + Number(band.strongest - 1.0) + " --to " +
                               Number(band.strongest + 1.0));
  EXPECT_EQ(RaisedPixels(Decode(relative)), 0);
  EXPECT_GT(RaisedPixels(zoomedImage), 0);

  // One edge alone keeps the other where the whole spectrum puts it.
  const std::string leftOnly = Plot("left.png", size + "--from " + Number(centre - 1.0));
  EXPECT_NE(leftOnly, whole);
  EXPECT_EQ(leftOnly, Plot("left-both.png", size + "--from " + Number(centre - 1.0) + " --to " +
                                                Number(band.whole.maximum)));
  const std::string rightOnly = Plot("right.png", size + "--to " + Number(centre + 1.0));
  EXPECT_NE(rightOnly, whole);
  EXPECT_EQ(rightOnly, Plot("right-both.png", size + "--from " + Number(band.whole.minimum) +
                                                  " --to " + Number(centre + 1.0)));

  // The default size is a wide picture.
  const QImage byDefault = Decode(Plot("default.png", ""));
  EXPECT_EQ(byDefault.size(), QSize(1200, 600));
}

TEST_F(CliPlotTest, RefusalsExplainAndLeaveTheOutputAlone) {
  const fs::path keep = P("keep.png");
  const std::string old = "an earlier picture";
  const Band band = ReadBand();
  const std::string beyondRight = Number(band.whole.maximum + 1.0);
  const std::string beyondLeft = Number(band.whole.minimum - 1.0);
  const struct {
    std::string options;
    int status;
    std::string says;
  } cases[] = {
      {"--width 0", 2, "between 1 and 16384 pixels"},
      {"--height -20", 2, "between 1 and 16384 pixels"},
      {"--width 100000 --height 100000", 2, "between 1 and 16384 pixels"},
      {"--width 16384 --height 16384", 2, "pixels in all"},
      {"--width wide", 2, "--width"},
      {"--from 10 --to 10", 2, "--from 10 must be smaller than --to 10"},
      {"--from 20 --to 10", 2, "must be smaller"},
      {"--from nan", 2, "finite number"},
      {"--to inf", 2, "finite number"},
      {"--from " + beyondRight, 2, "is empty"},
      {"--to " + beyondLeft, 2, "is empty"},
  };
  for (const auto &c : cases) {
    WriteBytes(keep, old);
    const Result r = Run("plot " + Q(project) + " -o " + Q(keep) + " " + c.options);
    EXPECT_EQ(r.status, c.status) << c.options;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.options << ": " << r.err;
    EXPECT_EQ(Slurp(keep), old) << c.options;
  }

  for (const char *name : {"band.gif", "band", "band.png.txt"}) {
    const Result r = Run("plot " + Q(project) + " -o " + Q(P(name)));
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find(".png, .svg or .pdf"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P(name))) << name;
  }

  // A missing project, a project that is the output itself, a project with
  // no line to draw: the work cannot be done.
  Result r = Run("plot " + Q(P("missing.kst")) + " -o " + Q(keep));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.kst"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(keep), old);

  const fs::path named = P("project.png");
  fs::copy_file(project, named);
  const std::string bytes = Slurp(named);
  r = Run("plot " + Q(named) + " -o " + Q(named));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is the project itself"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(named), bytes);

  const fs::path empty = P("empty.kst");
  ASSERT_EQ(Run("set " + Q(project) + " --param 3=1e30 -o " + Q(empty)).status, 0);
  r = Run("plot " + Q(empty) + " -o " + Q(keep));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no simulated lines to draw"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(keep), old);
}

// kestrel-cli itself carries no Qt: it hands plot to the drawing program
// beside it, and only there. A kestrel-cli copied away from that program
// says what is missing and writes nothing; its other commands still work.
TEST_F(CliPlotTest, WithoutItsDrawingProgramPlotSaysWhatIsMissing) {
  const fs::path alone = P("alone");
  fs::create_directory(alone);
  fs::copy_file(KESTREL_BIN_DIR "/kestrel-cli", alone / "kestrel-cli");
  const std::string run = "env -u QT_QPA_PLATFORM KESTREL_INI='" KESTREL_BUILD_INI "' " +
                          Q(alone / "kestrel-cli") + " ";
  const Result r = RunShell(run + "plot " + Q(project) + " -o " + Q(P("lost.png")), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'" + (alone / "kestrel-cli-pictures").string() + "' could not be started"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(P("lost.png")));
  EXPECT_EQ(RunShell(run + "info " + Q(project), dir).status, 0);
}

}  // namespace
