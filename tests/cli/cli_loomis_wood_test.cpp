// `kestrel-cli plot --loomis-wood`: the strips of a series as a picture,
// drawn without a display, and the refusals of a series it cannot draw.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>

#include "cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel::cli_test;

// Twelve members, J'' from 1 to 12, so the plot is expected to report and draw 12 strips.
constexpr const char *kSeries = "branch R; J'' runs from 1 to 12; Ex: Ka AND 0 0; Gr: Ka AND 0 0";

class CliLoomisWoodTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-lw"};
  const fs::path dir = scratch.path();
  const fs::path project = dir / "band.kst";

  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    // Each test starts from a fresh model 4 project, and SetUp stops the test if making or setting
    // it fails.
    ASSERT_EQ(Run("new --model 4 -o " + Q(project)).status, 0);
    const Result set = Run("set " + Q(project) +
                           " --te 22480 --excited 0=0.1 --excited 1=0.0302 --excited 2=0.0288"
                           " --ground 1=0.031 --ground 2=0.029 --param 0=10 --param 1=0.0005"
                           " --param 2=0 --param 3=0.0001 --param 7=16");
    ASSERT_EQ(set.status, 0) << set.err;
  }
  Result Run(const std::string &args) {
    // Qt's platform and the display are unset so the picture must be drawn without a screen; the
    // command runs in the scratch folder.
    return RunShell("env -u QT_QPA_PLATFORM -u DISPLAY KESTREL_INI='" KESTREL_BUILD_INI "' '" KESTREL_BIN_DIR
                    "/kestrel-cli' " + args,
                    dir);
  }
  Result Plot(const fs::path &out, const std::string &series, const std::string &more = "") {
    // The series is quoted so the shell passes it as one word, while more stays unquoted so it
    // splits into separate options.
    return Run("plot " + Q(project) + " -o " + Q(out) + " --loomis-wood \"" + series + "\" " +
               more);
  }
};

TEST_F(CliLoomisWoodTest, EveryStripHasItsMembersLineAtTheCentre) {
  // Without --height the picture is 40 pixels per strip (12 * 40 = 480); an explicit --height 360
  // gives 30 per strip.
  for (const auto &[more, height] : {std::pair<std::string, int>{"--width 600", 12 * 40},
                                     std::pair<std::string, int>{"--width 600 --height 360", 360}}) {
    SCOPED_TRACE(more);
    const fs::path png = dir / "lw.png";
    const Result r = Plot(png, kSeries, more);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("12 strips"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 600);
    ASSERT_EQ(image.height(), height);
    // For example, 480 / 12 = 40, so strip k is sampled at row 40k + 30, three quarters of the way
    // down the strip.
    const int strip = height / 12;
    for (int k = 0; k < 12; ++k) {
      // The member's red line stands in the middle of the lower part of its strip.
      const QColor centre = image.pixelColor(300, k * strip + strip * 3 / 4);
      EXPECT_EQ(centre, QColor(220, 0, 0)) << k;
      // Column 250 is 50 pixels left of the middle column 300, so the red must be a thin line and
      // not a fill.
      const QColor aside = image.pixelColor(250, k * strip + strip * 3 / 4);
      EXPECT_NE(aside, QColor(220, 0, 0)) << k;
    }
  }
}

TEST_F(CliLoomisWoodTest, ASeriesItCannotDrawIsRefusedAndNothingIsWritten) {
  struct Case {
    const char *series;
    int status;
    const char *words;
  } cases[] = {
      {"branch R", 2, "the series needs its range"},
      {"branch R; J'' runs from 1 to 4; Ex: Kq AND 0 0", 2, "no quantum number \"Kq\""},
      {"branch R; J'' runs from 40 to 50", 1, "No calculated line belongs to the series"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.series);
    const fs::path png = dir / "refused.png";
    const Result r = Plot(png, c.series);
    // Status 2 is expected for a series the command cannot parse, and 1 for a valid series that
    // matches no calculated line.
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    // The file never existed, so any file here would mean a refused run still wrote output.
    EXPECT_FALSE(fs::exists(png));
  }
  // The spectrum's own choices do not apply to the strips.
  for (const char *option : {"--from 22480", "--sticks", "--title T", "--no-data"}) {
    const Result both = Plot(dir / "x.png", kSeries, option);
    // Each spectrum option combined with --loomis-wood is a usage error (status 2) whose message
    // names the exclusion.
    EXPECT_EQ(both.status, 2) << option;
    EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
  }
}

}  // namespace
