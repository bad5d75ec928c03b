// The Loomis-Wood window in the desktop program: opened from the View menu
// once per document, assigning by mouse clicks and keys on the strips,
// fitting, undoing, and following the document's changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "../app/loomis_wood_support.h"
#include "ui/commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/loomis_wood_window.h"
#include "ui/main_frame.h"
#include "ui/qt_platform.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

using kestrel::test::BandConstants;
using kestrel::test::kConstB;
using kestrel::test::kConstC;
using kestrel::test::kLineWidth;

constexpr const char *kSeries = "branch R; J'' runs from 1 to 12; Ex: Ka AND 0 0; Gr: Ka AND 0 0";

class LoomisWoodWindowTest : public ::testing::Test {
 public:
  RecordingPlatform host;
  std::unique_ptr<CKestrelApp> app;
  std::unique_ptr<CKestrelDoc> truth;
  LoomisWoodWindow *window = nullptr;

  void SetUp() override {
    app = std::make_unique<CKestrelApp>(host.platform(), nullptr, KESTREL_BUILD_INI);
    ASSERT_EQ(app->InitInstance({"kestrel"}), -1);
    // The document of the window becomes the synthetic band, its trace made
    // with other constants.
    auto band = kestrel::test::MakeBand(host, {});
    ASSERT_TRUE(band);
    truth = kestrel::test::MakeBand(host, kestrel::test::MeasuredBand());
    ASSERT_TRUE(truth);
    CKestrelDoc &d = doc();
    ASSERT_EQ(app::SwitchModel(d, kestrel::test::kModelAsymTop), app::ModelSwitch::Switched);
    d.params = band->params;
    d.groundConst = band->groundConst;
    d.excitedConst = band->excitedConst;
    d.Te = band->Te;
    d.SetConstantsUndoPoint();
    ASSERT_TRUE(d.Calculate());
    d.traces.push_back(kestrel::test::SyntheticTrace(*truth, 22479.0, 22481.5, kLineWidth / 8));
    document().Changed(Change::Model);
  }
  void TearDown() override {
    for (KestrelDocument *d : app->Documents()) d->doc().SetModifiedFlag(false);
  }
  CMainFrame &frame() { return *app->mainFrame(); }
  KestrelDocument &document() { return *frame().ActiveView()->document(); }
  CKestrelDoc &doc() { return document().doc(); }

  LoomisWoodWindow &Open() {
    frame().RouteExecute(cmd::kLoomisWood);
    window = LoomisWoodWindow::Of(&document());
    EXPECT_NE(window, nullptr);
    window->resize(900, 700);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->SetSeries(kSeries)) << window->message().toStdString();
    return *window;
  }
  QWidget &Strips() { return *window->findChild<LoomisWoodStrips *>(); }

  // The pixel of absolute frequency f in member k's strip.
  QPoint PixelOf(int k, double f) {
    const render::LoomisWoodLayout layout = window->Layout();
    const auto &m = window->members()[static_cast<std::size_t>(k)];
    return {render::StripColumn(layout, m.calculated, f),
            (k - layout.firstStrip) * layout.stripHeight + layout.stripHeight / 2};
  }
  double TrueLine(int k) {
    return app::FindMembers(*truth, window->series())[static_cast<std::size_t>(k)].calculated;
  }
};

TEST_F(LoomisWoodWindowTest, TheViewMenuOpensOneWindowPerDocument) {
  QAction *entry = nullptr;
  for (QAction *menu : frame().menuBar()->actions())
    if (menu->text() == QStringLiteral("&View"))
      for (QAction *a : menu->menu()->actions())
        if (a->text().startsWith(QStringLiteral("Loomis-Wood..."))) entry = a;
  ASSERT_NE(entry, nullptr);
  KestrelDocument *mine = &document();
  ASSERT_TRUE(frame().RouteUpdate(cmd::kLoomisWood).enabled);
  entry->trigger();
  LoomisWoodWindow *first = LoomisWoodWindow::Of(mine);
  ASSERT_NE(first, nullptr);
  frame().RouteExecute(cmd::kLoomisWood);
  EXPECT_EQ(LoomisWoodWindow::Of(mine), first);
  // Another document gets its own.
  KestrelDocument *other = app->NewDocument();
  ASSERT_NE(other, nullptr);
  LoomisWoodWindow *second = LoomisWoodWindow::Open(other);
  EXPECT_NE(second, first);
  EXPECT_EQ(LoomisWoodWindow::Of(other), second);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->close());
  EXPECT_TRUE(QTest::qWaitFor([&] { return LoomisWoodWindow::Of(mine) == nullptr; }));
  EXPECT_EQ(LoomisWoodWindow::Of(other), second);
}

TEST_F(LoomisWoodWindowTest, ClicksKeysFitAndUndoWorkOnTheDocument) {
  LoomisWoodWindow &w = Open();
  ASSERT_EQ(w.members().size(), 12u);
  EXPECT_FALSE(w.SetSeries("branch R"));
  EXPECT_TRUE(w.message().contains("the series needs its range"));
  ASSERT_EQ(w.members().size(), 12u);

  // Clicks two pixels beside six lines; the records land on the peaks.
  for (int k : {0, 2, 4, 6, 8, 10}) {
    if (k >= 8) {
      // The lower strips are out of sight: the keyboard scrolls to them.
      Strips().setFocus();
      while (w.current() < k) QTest::keyClick(&Strips(), Qt::Key_Down);
    }
    const QPoint p = PixelOf(k, TrueLine(k)) + QPoint(2, 0);
    ASSERT_TRUE(Strips().rect().contains(p)) << k;  // the line is in sight
    QTest::mouseClick(&Strips(), Qt::LeftButton, {}, p);
    ASSERT_TRUE(w.message().contains("assigned")) << w.message().toStdString();
  }
  ASSERT_EQ(doc().activeAssignments.size(), 6u);
  for (int k : {0, 2, 4, 6, 8, 10}) {
    ASSERT_TRUE(w.members()[static_cast<std::size_t>(k)].positioned) << k;
    EXPECT_NEAR(w.members()[static_cast<std::size_t>(k)].measured, TrueLine(k), kLineWidth / 5);
  }
  EXPECT_TRUE(document().IsModified());

  // The fit, accepted in place of its report dialog, re-centres the strips.
  std::fill(doc().fitFlags.begin(), doc().fitFlags.end(), 0);
  const std::size_t nG = doc().groundConst.size();
  doc().fitFlags[nG + kConstB] = 1;
  doc().fitFlags[nG + kConstC] = 1;
  doc().fitFlags.back() = 1;
  QString report;
  w.askFit = [&report](const QString &text) {
    report = text;
    return true;
  };
  const double bBefore = doc().excitedConst[kConstB];
  ASSERT_TRUE(w.Fit()) << w.message().toStdString();
  EXPECT_FALSE(report.isEmpty());
  for (int k = 0; k < 12; ++k)
    EXPECT_LT(std::fabs(w.members()[static_cast<std::size_t>(k)].calculated - TrueLine(k)),
              kLineWidth)
        << k;

  // Enter assigns the current strip at its nearest peak, now its line; Delete
  // removes it.
  w.SetCurrent(11);
  QTest::keyClick(&Strips(), Qt::Key_Return);
  ASSERT_EQ(doc().activeAssignments.size(), 7u);
  EXPECT_TRUE(w.members()[11].positioned);
  QTest::keyClick(&Strips(), Qt::Key_Delete);
  EXPECT_EQ(doc().activeAssignments.size(), 6u);
  EXPECT_FALSE(w.members()[11].positioned);

  // Undo (Ctrl+Z) takes back the Delete, then the Enter, then the fit
  // (constants and records), then the last click.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&Strips(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc().activeAssignments.size(), 7u);
  ASSERT_TRUE(w.Undo());
  EXPECT_EQ(doc().activeAssignments.size(), 6u);
  EXPECT_NE(doc().excitedConst[kConstB], bBefore);
  ASSERT_TRUE(w.Undo());
  EXPECT_EQ(doc().excitedConst[kConstB], bBefore);
  EXPECT_GT(std::fabs(w.members()[11].calculated - TrueLine(11)), 5 * kLineWidth);
  EXPECT_EQ(doc().activeAssignments.size(), 6u);
  ASSERT_TRUE(w.Undo());
  EXPECT_EQ(doc().activeAssignments.size(), 5u);
  EXPECT_FALSE(w.members()[10].positioned);
}

TEST_F(LoomisWoodWindowTest, StripsFollowAChangeOfTheConstantsMadeElsewhere) {
  LoomisWoodWindow &w = Open();
  const double before = w.members()[5].calculated;
  doc().excitedConst[kConstB] += 0.0003;
  ASSERT_TRUE(doc().Calculate());
  document().Changed(Change::Constants);
  const auto expected = app::FindMembers(doc(), w.series());
  ASSERT_EQ(w.members().size(), expected.size());
  EXPECT_EQ(w.members()[5].calculated, expected[5].calculated);
  EXPECT_GT(w.members()[5].calculated - before, 0.001);
  // What is drawn is what the strips hold: a repaint with the new centres.
  const QImage image = Strips().grab().toImage();
  const int x = w.Layout().width / 2;
  const int y = 5 * w.Layout().stripHeight + w.Layout().stripHeight * 3 / 4;
  EXPECT_EQ(image.pixelColor(x, y - w.Layout().firstStrip * w.Layout().stripHeight),
            QColor(220, 0, 0));
}

// While a calculation runs (its progress open, the event loop still
// turning), the document is half built: the window answers clicks and keys
// but changes nothing until the calculation is over.
TEST_F(LoomisWoodWindowTest, InputDuringACalculationWaitsForTheDocument) {
  LoomisWoodWindow &w = Open();
  ASSERT_TRUE(doc().activeAssignments.empty());
  QtMessages messages;
  QtProgress progress(messages);
  ProgressSink *const usual = doc().platform().progress;
  doc().platform().progress = &progress;
  progress.Begin("Calculating energy levels", 10);
  ASSERT_TRUE(progress.Running());
  const QPoint p = PixelOf(0, TrueLine(0));
  QTest::mouseClick(&Strips(), Qt::LeftButton, {}, p);
  Strips().setFocus();
  QTest::keyClick(&Strips(), Qt::Key_Return);
  QTest::keyClick(&Strips(), Qt::Key_Delete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(doc().activeAssignments.empty());
  EXPECT_TRUE(doc().inactiveAssignments.empty());

  progress.End();
  doc().platform().progress = usual;
  ASSERT_FALSE(progress.Running());
  QTest::mouseClick(&Strips(), Qt::LeftButton, {}, p);
  EXPECT_EQ(doc().activeAssignments.size(), 1u) << w.message().toStdString();
}

}  // namespace
}  // namespace kestrel::ui::test
