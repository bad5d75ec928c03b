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
#include <vector>

#include <unistd.h>

#include "base/recording_platform.h"
#include "cli_support.h"
#include "document/document.h"
#include "io/project_file.h"
#include "render/draw_spectra.h"
#include "render/view_window.h"
#include "tests/support/comma_locale.h"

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
const QColor kBackground(Qt::white);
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
    return RunWith(platform.empty() ? std::string() : "QT_QPA_PLATFORM='" + platform + "'", args);
  }
  // The same with more environment (NAME=VALUE words, or -u NAME).
  Result RunWith(const std::string &environment, const std::string &args,
                 const std::string &ini = KESTREL_BUILD_INI) {
    return RunShell("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + environment +
                        " KESTREL_INI='" + ini + "' '" KESTREL_BIN_DIR "/kestrel-cli' " + args,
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
  EXPECT_DOUBLE_EQ(std::stod(box[1]), 480.0) << "640 pixels at 96 dpi";
  EXPECT_DOUBLE_EQ(std::stod(box[2]), 240.0);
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
  // The plot alone with its sticks, on the bottom edge.
  const std::string size = "--width 600 --height 300 --no-axis --sticks ";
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

TEST_F(CliPlotTest, CataloguesAreDrawnOverTheSpectrumAndAnUnreadableOneRefused) {
  // Lines within the ground state, whose frequencies a catalogue can hold.
  ASSERT_EQ(Run("set " + Q(project) + " --microwave 1").status, 0);
  const Band band = ReadBand();
  ASSERT_TRUE(band.microwave);
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(LoadProject(doc, project.string()));
  const double perUnit = doc.params[6] == 1 ? 1.0 : doc.params[6] == 2 ? 1000.0 : 29979.2458;
  // One catalogue line at the strongest simulated line, one at a quarter
  // of the window to its left and a hundred times weaker.
  char line[128];
  std::string cat;
  for (const auto &[at, lgint] : {std::pair{band.strongest, -3.0}, {band.strongest - 0.5, -5.0}}) {
    std::snprintf(line, sizeof line, "%13.4f%8.4f%8.4f%2d%10.4f%3d%7d%4d%2d%2d", at * perUnit, 0.0,
                  lgint, 3, 0.0, 3, 0, 101, 1, 0);
    cat += std::string(line) + "\n";
  }
  const fs::path catalogue = P("ref.cat");
  WriteBytes(catalogue, cat);
  const std::string size = "--width 600 --height 300 --no-axis ";
  const std::string window =
      "--from " + Number(band.strongest - 1.0) + " --to " + Number(band.strongest + 1.0);
  const QImage image = Decode(Plot("overlay.png", size + window + " --catalogue " + Q(catalogue)));
  const QColor magenta(0xB0, 0x00, 0xB0);
  std::vector<std::pair<int, int>> tops;  // column, topmost row of each magenta stick
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) == magenta) {
        tops.push_back({x, y});
        break;
      }
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_NEAR(tops[0].first, kWidth / 4, 1);
  EXPECT_NEAR(tops[1].first, kWidth / 2, 1);
  EXPECT_EQ(tops[1].second, 0) << "the strongest catalogue line reaches the top";
  // The weaker one stands a hundredth as high above the baseline.
  const int baseline = static_cast<int>(0.97 * kHeight);
  EXPECT_NEAR(baseline - tops[0].second, baseline / 100.0, 1.5);

  const fs::path keep = P("keep.png");
  WriteBytes(keep, "an earlier picture");
  const Result missing =
      Run("plot " + Q(project) + " -o " + Q(keep) + " --catalogue " + Q(P("none.cat")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.cat' cannot be drawn: No such file or directory"),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(Slurp(keep), "an earlier picture");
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

// The texts of an SVG picture, in document order.
std::vector<std::string> SvgTexts(const std::string &svg) {
  std::vector<std::string> texts;
  QXmlStreamReader xml(QString::fromStdString(svg));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QStringLiteral("text"))
      texts.push_back(
          xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString());
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}

// The numbers among texts that read as a plain decimal number, whole.
std::vector<std::string> NumberTexts(const std::vector<std::string> &texts) {
  std::vector<std::string> numbers;
  for (const std::string &t : texts)
    if (std::regex_match(t, std::regex(R"(-?[0-9]+(\.[0-9]+)?)"))) numbers.push_back(t);
  return numbers;
}

int Count(const std::string &text, const std::string &part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The tick labels must read as a row of round numbers of one step, with the
// decimals that step needs, inside the window drawn.
void ExpectTickLabels(const std::vector<std::string> &labels, double from, double to) {
  ASSERT_GE(labels.size(), 3u);
  const auto dot = labels[0].find('.');
  const std::size_t decimals = dot == std::string::npos ? 0 : labels[0].size() - dot - 1;
  std::vector<double> values;
  for (const std::string &l : labels) {
    const auto d = l.find('.');
    EXPECT_EQ(d == std::string::npos ? 0 : l.size() - d - 1, decimals) << l;
    values.push_back(std::stod(l));
    EXPECT_GT(values.back(), from) << l;
    EXPECT_LT(values.back(), to) << l;
  }
  const double step = values[1] - values[0];
  EXPECT_GT(step, 0.0);
  for (std::size_t i = 2; i < values.size(); ++i)
    EXPECT_NEAR(values[i] - values[i - 1], step, step * 1e-6) << labels[i];
  // The last decimal is needed: one step less would not tell the labels apart.
  if (decimals > 0) {
    EXPECT_GT(std::fmod(std::round(step * std::pow(10.0, decimals)), 10.0), 0.0);
  }
}

TEST_F(CliPlotTest, VectorFiguresKeepTextAsTextAndLinesAsLines) {
  const Band band = ReadBand();
  const std::string options = "--width 600 --height 300 --title 'Band at 22500'";
  const std::string svg = Plot("figure.svg", options);
  const std::vector<std::string> texts = SvgTexts(svg);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "cm-1"), 1) << "the unit once";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Band at 22500"), 1);
  const std::vector<std::string> labels = NumberTexts(texts);
  ExpectTickLabels(labels, band.whole.minimum, band.whole.maximum);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  EXPECT_EQ(svg.find("<image"), std::string::npos) << "nothing drawn as pixels";

  const std::string pdf = Plot("figure.pdf", options);
  const Result text = RunShell("pdftotext -layout " + Q(P("figure.pdf")) + " -", dir);
  ASSERT_EQ(text.status, 0) << "pdftotext (poppler-utils) is needed: " << text.err;
  EXPECT_EQ(Count(text.out, "cm-1"), 1) << text.out;
  EXPECT_EQ(Count(text.out, "Band at 22500"), 1) << text.out;
  for (const std::string &label : labels) EXPECT_TRUE(Contains(text.out, label)) << label;
  const Result images = RunShell("pdfimages -list " + Q(P("figure.pdf")), dir);
  ASSERT_EQ(images.status, 0) << images.err;
  // The listing is its two header lines and nothing else.
  EXPECT_EQ(Count(images.out, "\n"), 2) << images.out;
}

TEST_F(CliPlotTest, SizeOnPaperGivesPixelsAtTheResolution) {
  const std::string png = Plot("paper.png", "--size 160x100 --dpi 300");
  const QImage image = Decode(png);
  EXPECT_EQ(image.size(), QSize(1890, 1181));
  EXPECT_NEAR(image.dotsPerMeterX(), 300 / 0.0254, 1.0);
  // Printer-sized text: at 300 dpi a 10-point label is some 40 pixels high,
  // where at 96 dpi it is some 13. The labels are the ink below the axis.
  auto labelRows = [](const QImage &im) {
    const QColor red(255, 0, 0);
    int axis = im.height() - 1;
    while (axis > 0 &&
           !(im.pixelColor(0, axis) == red && im.pixelColor(im.width() - 1, axis) == red))
      --axis;
    int rows = 0;
    for (int y = axis + 1; y < im.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < im.width() && !ink; ++x) ink = im.pixelColor(x, y).lightness() < 100;
      rows += ink;
    }
    return rows;
  };
  const QImage screen = Decode(Plot("screen.png", "--width 1890 --height 1181"));
  EXPECT_GT(labelRows(screen), 5);
  EXPECT_GT(labelRows(image), 2 * labelRows(screen));
  const std::string svg = Plot("paper.svg", "--size 160x100");
  std::smatch width;
  ASSERT_TRUE(std::regex_search(svg, width, std::regex(R"(width="([0-9.]+)mm")")))
      << svg.substr(0, 400);
  EXPECT_NEAR(std::stod(width[1]), 160.0, 0.1);
  const std::string pdf = Plot("paper.pdf", "--size 160x100 --dpi 150");
  std::smatch box;
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")));
  EXPECT_NEAR(std::stod(box[1]) / 72.0 * 25.4, 160.0, 0.2);
  EXPECT_NEAR(std::stod(box[2]) / 72.0 * 25.4, 100.0, 0.2);

  const struct {
    std::string options, says;
  } refused[] = {
      {"--size 160", "is not a size"},          {"--size 0x100", "is not a size"},
      {"--size axb", "is not a size"},          {"--size 160x100 --width 300", "excludes"},
      {"--dpi 0", "--dpi 0 is refused"},        {"--dpi 5000", "between 10 and 2400"},
      {"--size 2000x2000 --dpi 2400", "16384"},
  };
  for (const auto &c : refused) {
    const Result r = Run("plot " + Q(project) + " -o " + Q(P("refused.png")) + " " + c.options);
    EXPECT_EQ(r.status, 2) << c.options;
    EXPECT_TRUE(Contains(r.err, c.says)) << c.options << ": " << r.err;
    EXPECT_FALSE(fs::exists(P("refused.png"))) << c.options;
  }
}

TEST_F(CliPlotTest, NothingOnStandardErrorWithoutARuntimeDirectory) {
  const fs::path tmp = P("tmp");
  fs::create_directory(tmp);
  const std::string env = "-u XDG_RUNTIME_DIR TMPDIR=" + Q(tmp);
  const Result r = RunWith(env, "plot " + Q(project) + " -o " + Q(P("quiet.png")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const fs::path own = tmp / ("kestrel-runtime-" + std::to_string(::getuid()));
  ASSERT_TRUE(fs::is_directory(own));
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);

  // A directory of that name open to others is not used, nor changed: the
  // run makes one of its own and takes it away again.
  fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const Result again = RunWith(env, "plot " + Q(project) + " -o " + Q(P("quiet.png")));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  int entries = 0;
  for (const auto &e : fs::directory_iterator(tmp)) entries += e.path() != own;
  EXPECT_EQ(entries, 0) << "the run's own directory is gone";
}

TEST_F(CliPlotTest, NumbersInThePictureIgnoreTheUsersLocale) {
  const std::string comma = test::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  // LOCPATH, when the locale had to be made, is in this process's
  // environment and so in the command's.
  const std::string args = "plot " + Q(project) + " -o " + Q(P("comma.svg")) + " --width 600";
  const Result probe = RunShell("LC_ALL=" + comma + " locale decimal_point", dir);
  ASSERT_EQ(probe.out, ",\n") << "the command runs with a decimal comma";
  const Result r = RunWith("LC_ALL=" + comma, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> texts = SvgTexts(Slurp(P("comma.svg")));
  const Band band = ReadBand();
  ExpectTickLabels(NumberTexts(texts), band.whole.minimum, band.whole.maximum);
  for (const std::string &t : texts)
    EXPECT_FALSE(std::regex_search(t, std::regex("[0-9],[0-9]"))) << t;
}

// The toy model of the engine's tests with one block in microwave mode:
// two levels, one line.
class OneLinePlotTest : public CliPlotTest {
 protected:
  const fs::path one = P("one.kst");
  void SetUp() override {
    CliPlotTest::SetUp();
    ASSERT_EQ(Toy("new --model 1 -o " + Q(one)).status, 0);
    const Result set = Toy("set " + Q(one) + " --microwave 1 --param 7=1 --title ''");
    ASSERT_EQ(set.status, 0) << set.err;
  }
  Result Toy(const std::string &args) { return RunWith("", args, KESTREL_TOY_INI); }
  QImage PlotOne(const std::string &name, const std::string &options) {
    const Result r = Toy("plot " + Q(one) + " -o " + Q(P(name)) + " " + options);
    EXPECT_EQ(r.status, 0) << r.err;
    return Decode(Slurp(P(name)));
  }
};

// The first non-white pixel from the top, and its column.
QPoint Summit(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) return {x, y};
  return {-1, -1};
}

TEST_F(OneLinePlotTest, PeakStandsInTheMiddleAtFullHeight) {
  // A new view fits the one line in the middle and scales it to full
  // height: hT = 150 pixels above the baseline at 0.97 of 300.
  const QImage bare = PlotOne("bare.png", "--width 600 --height 300 --no-axis");
  const QPoint top = Summit(bare);
  EXPECT_NEAR(top.x(), 300, 1);
  EXPECT_EQ(top.y(), 291 - 150);
  EXPECT_EQ(bare.pixelColor(top), QColor(Qt::black)) << "the curve in colour 1";
  EXPECT_EQ(bare.pixelColor(0, 291), QColor(Qt::black)) << "the baseline";

  // With the axis, the plot stands on it: the same column, and a red line
  // across the whole picture below the baseline, with labels below it.
  const QImage framed = PlotOne("framed.png", "--width 600 --height 300");
  int axisRow = -1;
  for (int y = framed.height() - 1; y > 0 && axisRow < 0; --y)
    if (framed.pixelColor(0, y) == QColor(255, 0, 0) &&
        framed.pixelColor(framed.width() - 1, y) == QColor(255, 0, 0))
      axisRow = y;
  ASSERT_GT(axisRow, 200);
  EXPECT_LT(axisRow, 291) << "room below the line for the labels";
  int inkBelow = 0;
  for (int y = axisRow + 1; y < framed.height(); ++y)
    for (int x = 0; x < framed.width(); ++x) inkBelow += framed.pixelColor(x, y) == Qt::black;
  EXPECT_GT(inkBelow, 50) << "tick labels";
  int peakColumn = -1, peakRow = framed.height();
  for (int x = 150; x < framed.width(); ++x)  // right of the intensity label
    for (int y = 0; y < axisRow; ++y)
      if (framed.pixelColor(x, y) == QColor(Qt::black) && y < peakRow) {
        peakRow = y;
        peakColumn = x;
      }
  EXPECT_NEAR(peakColumn, 300, 1);
}

TEST_F(OneLinePlotTest, ChoicesAddOrLeaveOutTracesSticksTitleAndAssignedLabels) {
  // A measured trace across the line.
  std::string data;
  for (int i = 0; i <= 40; ++i) {
    const double x = 2.18 + i * 0.003;
    data +=
        std::to_string(x) + " " + std::to_string(std::exp(-std::pow((x - 2.236) / 0.02, 2))) + "\n";
  }
  WriteBytes(P("trace.dat"), data);
  ASSERT_EQ(Toy("set " + Q(one) + " --data " + Q(P("trace.dat"))).status, 0);

  auto count = [](const QImage &im, QColor c) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) n += im.pixelColor(x, y) == c;
    return n;
  };
  const QColor purple(150, 0, 150), amber(200, 150, 0);
  const QImage plain = PlotOne("plain.png", "--width 600 --height 300");
  EXPECT_GT(count(plain, purple), 100) << "the trace is drawn by default";
  EXPECT_EQ(count(plain, amber), 0) << "no stick plot unless asked";
  const QImage choices = PlotOne("choices.png", "--width 600 --height 300 --no-data --sticks");
  EXPECT_EQ(count(choices, purple), 0);
  EXPECT_GT(count(choices, amber), 0);

  // The line assigned: its quantum numbers beside it on request.
  WriteBytes(P("lines.txt"), "0 3/2  0 1/2  2.2361\n");
  const Result assigned = Toy("assign " + Q(one) + " --lines " + Q(P("lines.txt")));
  ASSERT_EQ(assigned.status, 0) << assigned.err;
  const std::string options = " --width 600 --height 300 --label-assigned --title 'One line'";
  ASSERT_EQ(Toy("plot " + Q(one) + " -o " + Q(P("labels.svg")) + options).status, 0);
  const std::vector<std::string> texts = SvgTexts(Slurp(P("labels.svg")));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "0 3/2 - 0 1/2"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "One line"), 1);
  ASSERT_EQ(Toy("plot " + Q(one) + " -o " + Q(P("nolabels.svg")) + " --width 600").status, 0);
  const std::vector<std::string> plainTexts = SvgTexts(Slurp(P("nolabels.svg")));
  EXPECT_EQ(std::count(plainTexts.begin(), plainTexts.end(), "0 3/2 - 0 1/2"), 0);
}

}  // namespace
