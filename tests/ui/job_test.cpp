// One whole job through the program's windows, with the first model of the
// build: a new document, a measured spectrum made with other constants,
// six lines assigned with the mouse, a fit of three quantities, its undo,
// and the project saved and opened again.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "base/recording_platform.h"
#include "io/exports.h"
#include "modal_driver.h"
#include "ui_test_support.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui/pick_lines_dlg.h"

namespace kestrel::ui::test {
namespace {

// The quantities fitted: ground (B+C)/2, excited (B+C)/2 and Te.
constexpr int kBc = 0;

// The transition of doc between the levels that line t of other joins.
// Levels are numbered block by block in order of energy, and the small
// changes of the constants here move no level past another of its block,
// so equal level numbers mean equal levels. (The quantum-number labels
// cannot be compared: the spin components coincide without spin-rotation
// constants, and their labels are then arbitrary.)
const CTransition *Counterpart(const CKestrelDoc &doc, const CTransition &t) {
  for (const CTransition &u : doc.transitions)
    if (u.groundIndex == t.groundIndex && u.excitedIndex == t.excitedIndex) return &u;
  return nullptr;
}

// The column of the view whose frequency is nearest f.
int ColumnOf(const CKestrelView &view, double f) {
  int best = 0;
  for (int x = 1; x < view.width(); ++x)
    if (std::fabs(FrequencyAt(view.doc(), view.state(), x, view.width()) - f) <
        std::fabs(FrequencyAt(view.doc(), view.state(), best, view.width()) - f))
      best = x;
  return best;
}

struct Snapshot {
  std::vector<double> ground, excited;
  double te;
};
Snapshot Take(const CKestrelDoc &d) { return {d.groundConst, d.excitedConst, d.Te}; }

TEST(JobTest, AssignFitUndoSaveAndReopen) {
  RecordingPlatform host;
  const dialogs::FileChoosers savedChoosers = dialogs::CurrentFileChoosers();
  QTemporaryDir dir;
  CKestrelApp app(host.platform(), nullptr, KESTREL_BUILD_INI);
  ASSERT_EQ(app.InitInstance({"kestrel"}), -1);
  CMainFrame &frame = *app.mainFrame();
  CKestrelView &view = *frame.ActiveView();
  CKestrelDoc &d = view.doc();
  ASSERT_TRUE(d.HasModel());
  // A warmer band with its weaker lines, so that six stand alone.
  d.params[0] = 10.0;
  d.params[3] = 0.01;
  view.resize(1600, 500);
  PaintAndCalculate(view);
  ASSERT_FALSE(d.transitions.empty());
  const Snapshot start = Take(d);

  // The "measured" spectrum: the same model with other constants.
  CKestrelDoc truth(host.platform(), KESTREL_BUILD_INI);
  truth.groundConst[kBc] = start.ground[kBc] + 0.004;
  truth.excitedConst[kBc] = start.excited[kBc] - 0.015;
  truth.Te = start.te + 0.05;
  truth.params = d.params;
  truth.Calculate();
  const QString data = QDir(dir.path()).filePath("measured.dat");
  ASSERT_TRUE(ExportSpectrum(truth, data.toStdString()));

  // File, Import data files: add the file in the dialog and press OK.
  auto imported = WhenModal([&data](QWidget *w) {
    auto *dlg = qobject_cast<dialogs::CAddDataFileDlg *>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->nameField()->setText(data);
    dlg->AddTyped();
    Accept(w);
  });
  frame.RouteExecute(cmd::kImportData);
  ASSERT_TRUE(*imported);
  ASSERT_EQ(d.traceCount, 1);
  view.grab();

  // Six strong lines, at least two on each side of the origin, each alone within
  // a few columns so that the pick offers only lines that belong together.
  const double column = d.fullSpan / view.state().zoom / view.width();
  std::vector<const CTransition *> byStrength;
  for (const CTransition &t : d.transitions) byStrength.push_back(&t);
  std::sort(byStrength.begin(), byStrength.end(),
            [](auto *a, auto *b) { return a->intensity > b->intensity; });
  std::vector<std::pair<double, double>> chosen;  // simulated, measured
  int below = 0, above = 0;
  for (const CTransition *t : byStrength) {
    if (chosen.size() == 6) break;
    const bool low = t->frequency < 0;
    if ((low ? below : above) == 4) continue;
    const CTransition *m = Counterpart(truth, *t);
    if (m == nullptr) continue;
    bool alone = true;
    for (const CTransition &u : d.transitions) {
      if (std::fabs(u.frequency - t->frequency) > 4 * column) continue;
      const CTransition *um = Counterpart(truth, u);
      if (um == nullptr || std::fabs(um->frequency - m->frequency) > column) alone = false;
    }
    for (const auto &c : chosen)
      if (std::fabs(c.first - t->frequency) < 8 * column) alone = false;
    if (!alone) continue;
    chosen.emplace_back(t->frequency, m->frequency + truth.Te - d.Te);
    ++(low ? below : above);
  }
  ASSERT_EQ(chosen.size(), 6u);
  ASSERT_GE(std::min(below, above), 2);

  // Double click a line, accept the pick, click its measured position.
  int picked = 0;
  view.runDialog = [&picked](QDialog &dialog) {
    auto *pick = qobject_cast<CPickLinesDlg *>(&dialog);
    if (pick) picked += pick->assignedList()->count();
    return static_cast<int>(QDialog::Accepted);
  };
  for (const auto &[simulated, measured] : chosen) {
    const QPoint line(ColumnOf(view, simulated), 300);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, line);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, line);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, line);
    ASSERT_EQ(d.assignPending, 1) << "picked at " << simulated;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(ColumnOf(view, measured), 300));
    ASSERT_EQ(d.assignPending, 0);
    view.grab();
  }
  ASSERT_GE(picked, 6);
  ASSERT_EQ(static_cast<int>(d.activeAssignments.size()), picked);
  for (const auto &r : d.activeAssignments) EXPECT_EQ(r->positioned, 1);

  // Flag the three quantities and fit; OK in "Check results of the fit".
  d.fitFlags.assign(d.fitFlags.size(), 0);
  d.fitFlags[kBc] = 1;
  d.fitFlags[d.groundConst.size() + kBc] = 1;
  d.fitFlags.back() = 1;  // Te
  frame.UpdateCommandUI();
  ASSERT_TRUE(frame.Action(cmd::kStartFit)->isEnabled());
  QString report;
  auto fitted = WhenModal([&report](QWidget *w) {
    report = w->windowTitle();
    Accept(w);
  });
  frame.Action(cmd::kStartFit)->trigger();
  ASSERT_TRUE(*fitted);
  EXPECT_EQ(report, "Check results of the fit");
  const Snapshot after = Take(d);
  const struct {
    const char *name;
    double start, after, truth;
  } quantities[] = {
      {"ground (B+C)/2", start.ground[kBc], after.ground[kBc], truth.groundConst[kBc]},
      {"excited (B+C)/2", start.excited[kBc], after.excited[kBc], truth.excitedConst[kBc]},
      {"Te", start.te, after.te, truth.Te},
  };
  for (const auto &q : quantities)
    EXPECT_LT(std::fabs(q.after - q.truth), 0.5 * std::fabs(q.start - q.truth)) << q.name;
  // The constants not fitted stay.
  EXPECT_EQ(after.ground[1], start.ground[1]);

  // Save As through the chooser.
  const QString project = QDir(dir.path()).filePath("job.kst");
  dialogs::CurrentFileChoosers().saveFile = [&project](QWidget *, const QString &, const QString &,
                                                       const QString &) { return project; };
  frame.RouteExecute(cmd::kFileSaveAs);
  EXPECT_EQ(app.Documents()[0]->path(), project);
  std::vector<std::pair<std::vector<int>, double>> assignment;
  for (const auto &r : d.activeAssignments) {
    std::vector<int> qn = r->lower.qn;
    qn.insert(qn.end(), r->upper.qn.begin(), r->upper.qn.end());
    assignment.emplace_back(qn, r->measuredFrequency);
  }

  // Undo constants gives the values before the fit back.
  ASSERT_TRUE(frame.RouteUpdate(cmd::kEditUndo).enabled);
  frame.RouteExecute(cmd::kEditUndo);
  EXPECT_EQ(d.groundConst, start.ground);
  EXPECT_EQ(d.excitedConst, start.excited);
  EXPECT_EQ(d.Te, start.te);

  // Close without saving the undo, then File Open through the chooser.
  d.SetModifiedFlag(false);
  frame.mdiArea()->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app.Documents().empty());
  dialogs::CurrentFileChoosers().openFiles = [&project](QWidget *, const QString &) {
    return QStringList{project};
  };
  frame.RouteExecute(cmd::kFileOpen);
  ASSERT_EQ(app.Documents().size(), 1u);
  CKestrelDoc &reopened = app.Documents()[0]->doc();
  EXPECT_EQ(reopened.groundConst, after.ground);
  EXPECT_EQ(reopened.excitedConst, after.excited);
  EXPECT_EQ(reopened.Te, after.te);
  EXPECT_EQ(reopened.fitFlags[kBc], 1);
  ASSERT_EQ(reopened.activeAssignments.size(), assignment.size());
  for (std::size_t i = 0; i < assignment.size(); ++i) {
    const auto &r = reopened.activeAssignments[i];
    std::vector<int> qn = r->lower.qn;
    qn.insert(qn.end(), r->upper.qn.begin(), r->upper.qn.end());
    EXPECT_EQ(qn, assignment[i].first) << i;
    EXPECT_EQ(r->measuredFrequency, assignment[i].second) << i;
  }
  EXPECT_EQ(reopened.traceCount, 1) << "the data file is read again";
  reopened.SetModifiedFlag(false);
  dialogs::CurrentFileChoosers() = savedChoosers;
}

}  // namespace
}  // namespace kestrel::ui::test
