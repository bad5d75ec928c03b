// The Loomis-Wood strips on the recording surface: every strip centred on
// its member's calculated position, the calculated lines, the assigned
// positions and the labels where they belong; and the assignment by clicks
// on the strips followed by a fit, which brings every strip's measured line
// to its centre.
#include "render/loomis_wood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "../app/loomis_wood_support.h"
#include "base/text_format.h"
#include "fit/fit.h"
#include "render/recording_surface.h"

namespace kestrel::test {
namespace {

using render::LoomisWoodLayout;
using render::RecordingSurface;

constexpr const char *kSeries = "branch R; J'' runs from 1 to 12; Ex: Ka AND 0 0; Gr: Ka AND 0 0";

class LoomisWoodRenderTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
  std::unique_ptr<CKestrelDoc> truth;
  app::LoomisWoodSeries series;
  LoomisWoodLayout layout;

  void SetUp() override {
    doc = MakeBand(host, {});
    ASSERT_TRUE(doc);
    truth = MakeBand(host, MeasuredBand());
    ASSERT_TRUE(truth);
    doc->traces.push_back(SyntheticTrace(*truth, 22479.0, 22481.5, kLineWidth / 8));
    std::string error;
    ASSERT_TRUE(app::ParseSeries(*doc, kSeries, series, error)) << error;
    layout.width = 800;
    layout.stripHeight = 40;
    layout.height = 12 * 40;
    layout.halfWidth = app::HalfWidthOf(*doc, series);
  }

  RecordingSurface Draw(const std::vector<app::LoomisWoodMember> &members) {
    RecordingSurface s;
    render::DrawLoomisWood(s, *doc, members, layout);
    return s;
  }

  // The columns of the lines drawn with a pen inside strip k.
  std::vector<int> ColumnsInStrip(const RecordingSurface &s, render::Rgb colour, int width,
                                  int k) const {
    std::vector<int> columns;
    for (const auto &line : s.LinesWithPen(colour, width))
      if (line.from.x == line.to.x && line.from.y >= k * layout.stripHeight &&
          line.from.y < (k + 1) * layout.stripHeight)
        columns.push_back(line.from.x);
    return columns;
  }

  // The column of the trace's top nearest to the strip's centre: a point of
  // the strip's polyline higher than every other within a few columns and
  // well above the strip's foot (a line, not the noise).
  static std::optional<int> TopNearCentre(const RecordingSurface::Op &polyline, int centre,
                                          int top, int stripHeight) {
    constexpr int reach = 3;
    std::optional<int> best;
    const auto &p = polyline.points;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i].y > top + stripHeight - 8) continue;  // five pixels over the foot
      bool highest = true;
      for (const auto &q : p)
        if (std::abs(q.x - p[i].x) <= reach && q.y < p[i].y) highest = false;
      if (highest && (!best || std::abs(p[i].x - centre) < std::abs(*best - centre)))
        best = p[i].x;
    }
    return best;
  }
};

TEST_F(LoomisWoodRenderTest, StripsAreCentredOnTheCalculatedPositionsAndFollowTheConstants) {
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    const auto members = app::FindMembers(*doc, series);
    ASSERT_EQ(members.size(), 12u);
    const RecordingSurface s = Draw(members);
    const auto labels = s.OfKind(RecordingSurface::Kind::Text);
    ASSERT_EQ(labels.size(), members.size());
    const double dx = render::StripPixelWidth(layout);
    for (int k = 0; k < 12; ++k) {
      SCOPED_TRACE(k);
      const auto &m = members[static_cast<std::size_t>(k)];
      // The member's own stick, in the middle of its strip.
      EXPECT_EQ(ColumnsInStrip(s, render::kStripMemberColour, 2, k),
                std::vector<int>{layout.width / 2});
      // Every calculated line of the document inside the window, at its
      // offset from the centre, and none outside it.
      std::vector<int> expected;
      for (const CTransition &t : doc->transitions) {
        const double f = t.frequency + doc->Te;
        if (std::fabs(f - m.calculated) <= layout.halfWidth)
          expected.push_back(static_cast<int>(std::lround((f - m.calculated) / dx)) +
                             layout.width / 2);
      }
      auto drawn = ColumnsInStrip(s, render::kStripStickColour, 1, k);
      std::sort(drawn.begin(), drawn.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(drawn.size(), expected.size());
      for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 1);
      EXPECT_EQ(labels[static_cast<std::size_t>(k)]->anchor.y, k * layout.stripHeight + 2);
      EXPECT_NE(labels[static_cast<std::size_t>(k)]->text.find(app::MemberLabel(*doc, m)),
                std::string::npos);
      EXPECT_NE(labels[static_cast<std::size_t>(k)]->text.find(Format("%.5f", m.calculated)),
                std::string::npos);
    }
    // A step of the constants moves the lines; the next picture re-centres.
    doc->excitedConst[kConstB] += 0.0002;
    ASSERT_TRUE(doc->Calculate());
  }
}

TEST_F(LoomisWoodRenderTest, OnlyTheStripsThatFitAreDrawnAndRowsMapToTheirMembers) {
  const auto members = app::FindMembers(*doc, series);
  layout.height = 3 * layout.stripHeight + 10;
  layout.firstStrip = 5;
  layout.current = 6;
  const RecordingSurface s = Draw(members);
  const auto labels = s.OfKind(RecordingSurface::Kind::Text);
  ASSERT_EQ(labels.size(), 4u);  // three whole strips and a part of the fourth
  EXPECT_NE(labels[0]->text.find(app::MemberLabel(*doc, members[5])), std::string::npos);
  EXPECT_EQ(render::StripAt(layout, 0, 12), 5);
  EXPECT_EQ(render::StripAt(layout, layout.stripHeight + 1, 12), 6);
  EXPECT_EQ(render::StripAt(layout, layout.height, 12), -1);
  EXPECT_EQ(render::StripAt(layout, 3 * layout.stripHeight + 1, 8), -1);  // past the last member
  // The keyboard's strip is framed: four lines within its rows.
  const auto frame = s.LinesWithPen(render::kStripCurrentColour, 2);
  ASSERT_EQ(frame.size(), 4u);
  for (const auto &line : frame) {
    EXPECT_GE(std::min(line.from.y, line.to.y), layout.stripHeight);
    EXPECT_LT(std::max(line.from.y, line.to.y), 2 * layout.stripHeight);
  }
  // A column and its frequency agree both ways.
  for (int x : {0, 17, 400, 799})
    EXPECT_EQ(render::StripColumn(layout, 22480.5,
                                  render::StripFrequencyAt(layout, 22480.5, x)),
              x);
}

TEST_F(LoomisWoodRenderTest, ClicksOnSixStripsAndAFitBringEveryLineToTheCentre) {
  auto members = app::FindMembers(*doc, series);
  const int reach = static_cast<int>(kLineWidth / render::StripPixelWidth(layout));
  const int centre = layout.width / 2;
  auto linesAtCentre = [&] {
    const RecordingSurface s = Draw(members);
    int centred = 0;
    for (const auto *op : s.OfKind(RecordingSurface::Kind::Polyline)) {
      const int top = op->points.front().y / layout.stripHeight * layout.stripHeight;
      const auto at = TopNearCentre(*op, centre, top, layout.stripHeight);
      if (at && std::abs(*at - centre) <= reach) ++centred;
    }
    return centred;
  };
  // Before: the lines of the higher J'' lie several widths off centre.
  EXPECT_LT(linesAtCentre(), 6);

  // The user sees each line in its strip and clicks two pixels beside it;
  // snapping to peaks (five pixels, as in the spectrum view) takes its top.
  const auto trueMembers = app::FindMembers(*truth, series);
  const double pixel = render::StripPixelWidth(layout);
  for (int k : {0, 2, 4, 6, 8, 10}) {
    const auto &m = members[static_cast<std::size_t>(k)];
    const int x = render::StripColumn(layout, m.calculated,
                                      trueMembers[static_cast<std::size_t>(k)].calculated) + 2;
    ASSERT_TRUE(x >= 0 && x < layout.width) << k;  // the line is in its strip
    const int y = k * layout.stripHeight + layout.stripHeight / 2;
    const int strip = render::StripAt(layout, y, static_cast<int>(members.size()));
    ASSERT_EQ(strip, k);
    const double at = app::ClickPosition(
        *doc, render::StripFrequencyAt(layout, m.calculated, x), 5 * pixel, true);
    ASSERT_EQ(app::AssignMember(*doc, m, at), app::MemberEdit::Assigned);
  }
  members = app::FindMembers(*doc, series);
  {
    // Each assigned position is marked in its strip, where the line is.
    const RecordingSurface s = Draw(members);
    for (int k : {0, 2, 4, 6, 8, 10}) {
      const auto marks = ColumnsInStrip(s, render::kStripMeasuredColour, 2, k);
      ASSERT_EQ(marks.size(), 1u) << k;
      EXPECT_NEAR(marks[0],
                  render::StripColumn(layout, members[static_cast<std::size_t>(k)].calculated,
                                      trueMembers[static_cast<std::size_t>(k)].calculated),
                  4);  // a blended neighbour moves the top by up to a fifth of a width
    }
    EXPECT_TRUE(ColumnsInStrip(s, render::kStripMeasuredColour, 2, 1).empty());
  }

  std::fill(doc->fitFlags.begin(), doc->fitFlags.end(), 0);
  const std::size_t nG = doc->groundConst.size();
  doc->fitFlags[nG + kConstB] = 1;
  doc->fitFlags[nG + kConstC] = 1;
  doc->fitFlags.back() = 1;  // Te
  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  ASSERT_TRUE(AcceptFit(*doc, run));
  members = app::FindMembers(*doc, series);
  EXPECT_EQ(linesAtCentre(), 12);
}

}  // namespace
}  // namespace kestrel::test
