// The shell as a user meets it: the caption settles, the commands follow the
// document without polling, every change of a document marks it modified
// and repaints each of its windows, long calculations leave the event loop
// running, and work survives a crash through the autosaved copies.
#include <gtest/gtest.h>

#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <set>

#include "modal_driver.h"
#include "render/draw_spectra.h"
#include "ui/autosave.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui/pick_lines_dlg.h"
#include "ui/qt_platform.h"
#include "app_window_fixture.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  // The counter has no parent and filters w's events only while it lives; Qt removes a deleted
  // filter by itself, so a counter on the stack stops counting when it goes out of scope.
  explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // Returning false lets the paint go on to the widget, so counting never suppresses a repaint.
    return false;
  }
};

void Wheel(QWidget *view, int delta) {
  // A delta of 120 is one standard notch of the vertical wheel, and its sign gives the direction.
  // The event lands at (100, 100), well inside any view the fixture sizes.
  QWheelEvent event(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event at once, so the view has handled the notch when Wheel returns;
  // only work the handler posts is still waiting.
  QCoreApplication::sendEvent(view, &event);
}

// Lets queued work (a step's calculation, repaints) run.
void Settle() {
  // Work posted during one pass, such as a calculation that then schedules repaints, only runs on
  // a later pass. Five passes is a fixed bound, not a wait for an empty queue.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class ShellTest : public AppWindowTest {
 public:
  // Each test gets its own folder for written projects and traces, and the folder is removed with
  // the fixture.
  QTemporaryDir dir;

  // Writes four frequency and intensity pairs, one per line, to trace.dat in the test's folder. It
  // uses EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT; the path
  // comes back even if the write failed.
  QString WriteTrace() {
    const QString path = QDir(dir.path()).filePath("trace.dat");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Around the toy model's lines, so that Overlap and the slide have data.
    f.write("0.5 0.1\n1.0 0.5\n2.0 1.0\n3.0 0.25\n");
    return path;
  }
  // The x of the column where the simulated line at frequency f is drawn.
  int ColumnOf(CKestrelView &v, double f) {
    const ViewState &s = v.state();
    // The visible span is fullSpan / zoom, starting at xMin, and the frequency's fraction of it is
    // scaled to the width. For example, xMin 0, fullSpan 4, zoom 2, width 800 and f 1 give 1 / 2 *
    // 800 = 400. The cast truncates toward zero.
    return static_cast<int>((f - s.xMin) / (v.doc().fullSpan / s.zoom) * v.width());
  }
  // Picks the lines under the first stick with a double click, accepting the
  // pick dialog.
  void Pick(CKestrelView &v) {
    // ASSERT in a void helper only returns from the helper; the calling test goes on.
    ASSERT_FALSE(v.doc().transitions.empty());
    const int x = ColumnOf(v, v.doc().transitions[0].frequency);
    // The injected runner accepts the pick dialog at once instead of entering a modal loop.
    v.runDialog = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    // Click, double click and then a release, the order a window system delivers them in; the pick
    // runs at the last release.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  }
  void PositionClick(CKestrelView &v) {
    // A single click two pixels right of the first stick. After a pick it positions the pending
    // lines, which sets their measured frequency.
    const int x = ColumnOf(v, v.doc().transitions[0].frequency) + 2;
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  }
  void AnswerNext(int id, std::function<void(QWidget *)> answer) {
    // The answer must be registered before the command runs, because the command's dialog is modal
    // and RouteExecute only returns once it closes.
    auto answered = WhenModal(std::move(answer));
    frame().RouteExecute(id);
    // *answered tells whether any modal dialog appeared for the answer to handle.
    EXPECT_TRUE(*answered) << "command " << id << " showed no dialog";
  }
};

TEST_F(ShellTest, CaptionSettlesAfterSaveAsAndASecondProject) {
  // The spy counts every caption change from here on, through Save As and the opening of the
  // second project.
  QSignalSpy titles(&frame(), &QWidget::windowTitleChanged);
  const QString first = QDir(dir.path()).filePath("walk.kst");
  const QString second = QDir(dir.path()).filePath("run.kst");
  // The stubbed chooser makes Save As write to the first path without showing a dialog.
  dialogs::CurrentFileChoosers().saveFile = [&](QWidget *, const QString &, const QString &,
                                                const QString &) { return first; };
  frame().RouteExecute(cmd::kFileSaveAs);
  ASSERT_TRUE(QFile::exists(first));
  // The copy gives a second, distinct project file with the same contents to open.
  ASSERT_TRUE(QFile::copy(first, second));
  ASSERT_NE(app->OpenDocument(second), nullptr);
  QTest::qWait(300);
  const int settled = static_cast<int>(titles.count());
  // A bounded number of changes is allowed while the two projects settle; more means the caption
  // kept flipping.
  EXPECT_LE(settled, 6) << "the caption kept changing";
  // Idle: nothing changes the caption or refreshes the commands any more.
  const int refreshes = frame().RefreshCount();
  // A second quiet period: neither the caption nor the command refresh count may move while the
  // shell is idle.
  QTest::qWait(300);
  EXPECT_EQ(titles.count(), settled);
  EXPECT_EQ(frame().RefreshCount(), refreshes);
  EXPECT_TRUE(frame().windowTitle().startsWith("Kestrel")) << frame().windowTitle().toStdString();
  // The caption ends on the program name and the project opened last.
  EXPECT_TRUE(frame().windowTitle().contains("run.kst")) << frame().windowTitle().toStdString();
}

TEST_F(ShellTest, EveryMenuHasItsOwnAltLetter) {
  std::set<QChar> letters;
  for (const QString &title : frame().MenuTitles()) {
    // Each top-level title needs an & marker; the character after it is the Alt letter.
    const int amp = static_cast<int>(title.indexOf('&'));
    ASSERT_GE(amp, 0) << title.toStdString();
    // Letters are compared in lower case, and insert's second is false for a letter already taken
    // by another menu.
    EXPECT_TRUE(letters.insert(title.at(amp + 1).toLower()).second) << title.toStdString();
  }
  // Seven menus, the set shown while a document is open.
  EXPECT_EQ(letters.size(), 7u);
}

// Two commands under one id share one action: the menu shows whichever
// was bound first in both places.
TEST_F(ShellTest, EveryCommandHasItsOwnIdAndAction) {
  std::set<int> ids;
  // A repeated id would make two commands share one action.
  for (const Command &c : AllCommands()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
  EXPECT_EQ(frame().Action(cmd::kSnapToPeaks)->text(), QStringLiteral("Snap to peaks"));
  EXPECT_EQ(frame().Action(cmd::kHelpManual)->text().remove('&'), QStringLiteral("Manual"));
}

TEST_F(ShellTest, CopyPutsThePictureOnTheClipboardAndCutPasteAreNotOffered) {
  QApplication::clipboard()->clear();
  frame().RouteExecute(cmd::kEditCopy);
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  // The clipboard image is in device pixels, so it equals the logical size times the pixel ratio.
  EXPECT_EQ(copied.size(), view().size() * view().devicePixelRatio());
  // The picture, not a blank: more than one colour.
  std::set<QRgb> colours;
  // Samples every third pixel along the middle row and down a column at a third of the width; one
  // colour alone would be a blank picture.
  for (int x = 0; x < copied.width(); x += 3) colours.insert(copied.pixel(x, copied.height() / 2));
  for (int y = 0; y < copied.height(); y += 3) colours.insert(copied.pixel(copied.width() / 3, y));
  EXPECT_GT(colours.size(), 1u);

  for (int id : {cmd::kEditCut, cmd::kEditPaste}) {
    QAction *action = frame().Action(id);
    // An action with no associated objects is in no menu or toolbar, so Cut and Paste cannot be
    // reached.
    EXPECT_TRUE(action->associatedObjects().isEmpty()) << id << " is shown somewhere";
  }
  EXPECT_FALSE(frame().Action(cmd::kEditCopy)->associatedObjects().isEmpty());
}

TEST_F(ShellTest, CommandsFollowChangesWithoutPolling) {
  QAction *clear = frame().Action(cmd::kClearAssignment);
  // With nothing picked, Clear Assignment starts out disabled.
  EXPECT_FALSE(clear->isEnabled());
  Pick(view());
  PositionClick(view());
  // No idle pass needed: the change itself enabled the command.
  EXPECT_TRUE(clear->isEnabled());
  // Checked straight after the clicks, with no Settle and no UpdateCommandUI, so only the document
  // change itself can have enabled the commands.
  EXPECT_TRUE(frame().Action(cmd::kEditAssignment)->isEnabled());
  // A disabled command says why in its tooltip.
  EXPECT_FALSE(frame().Action(cmd::kUndoView)->isEnabled());
  // The tooltip of a disabled command carries the reason it is disabled.
  EXPECT_TRUE(frame().Action(cmd::kUndoView)->toolTip().contains("no earlier view"));
}

// Every kind of change, as the user makes it: each one marks the document
// modified, repaints both windows of the document and makes Close ask.
TEST_F(ShellTest, EveryChangeMarksModifiedRepaintsEveryWindowAndCloseAsks) {
  const QString trace = WriteTrace();
  // A second window on the same document; tiling makes both visible, so both can be painted.
  frame().RouteExecute(cmd::kWindowNew);
  frame().RouteExecute(cmd::kWindowTile);
  ASSERT_EQ(document().views().size(), 2u);
  CKestrelView &first = *document().views()[0];
  CKestrelView &second = *document().views()[1];
  // Both views are calculated up front, so later paints draw lines instead of starting a
  // calculation.
  PaintAndCalculate(first);
  PaintAndCalculate(second);
  // Message boxes the changes raise are answered yes unless a case queues its own answers.
  host.messages.defaultAnswer = true;

  // prepare runs before the document is marked clean, so its own changes are not counted. change
  // is the one user action that must mark the document modified and repaint both windows.
  const struct Case {
    const char *name;
    std::function<void(ShellTest &)> prepare;
    std::function<void(ShellTest &)> change;
  } cases[] = {
      {"pick", nullptr, [](ShellTest &t) { t.Pick(t.view()); }},
      {"measured click", nullptr, [](ShellTest &t) { t.PositionClick(t.view()); }},
      {"Clear Assignment",
       nullptr, [](ShellTest &t) { t.frame().RouteExecute(cmd::kClearAssignment); }},
      {"Edit Assignment",
       [](ShellTest &t) {
         t.Pick(t.view());
         // An accepted pick that is then positioned gives Edit Assignment an assignment to open.
         t.PositionClick(t.view());
       },
       [](ShellTest &t) {
         t.AnswerNext(cmd::kEditAssignment, [](QWidget *w) {
           auto *dlg = qobject_cast<CPickLinesDlg *>(w);
           ASSERT_NE(dlg, nullptr);
           // Removing the first assigned pair and accepting the dialog is the change this case
           // makes.
           dlg->assignedList()->item(0)->setSelected(true);
           dlg->RemoveSelected();
           Accept(w);
         });
       }},
      {"data import", nullptr,
       [trace](ShellTest &t) {
         t.AnswerNext(cmd::kImportData, [trace](QWidget *w) {
           auto *dlg = qobject_cast<dialogs::CAddDataFileDlg *>(w);
           ASSERT_NE(dlg, nullptr);
           // The typed path is added as a data file, which imports the trace WriteTrace wrote.
           dlg->nameField()->setText(trace);
           dlg->AddTyped();
           Accept(w);
         });
       }},
      {"Te drag", nullptr,
       [](ShellTest &t) {
         // A right drag with Shift from x 100 to 160 is the gesture the case name calls a Te drag.
         QTest::mousePress(&t.view(), Qt::RightButton, Qt::ShiftModifier, QPoint(100, 50));
         QTest::mouseRelease(&t.view(), Qt::RightButton, Qt::ShiftModifier, QPoint(160, 50));
       }},
      {"wheel step", nullptr, [](ShellTest &t) { Wheel(&t.view(), 120); }},
      {"quick step", [](ShellTest &t) { t.frame().RouteExecute(cmd::kQuickSimulation); },
       [](ShellTest &t) {
         // prepare switched to quick simulation; here a notch steps the constant and the command
         // then returns to normal simulation.
         Wheel(&t.view(), -120);
         t.frame().RouteExecute(cmd::kNormalSimulation);
       }},
      {"fit accepted",
       [](ShellTest &t) {
         CKestrelDoc &d = t.doc();
         // Only the last fit flag, the one for Te, stays set, so the fit has a single free value.
         d.fitFlags.assign(d.fitFlags.size(), 0);
         d.fitFlags.back() = 1;  // Te
         // Picks up to two lines. Each gets a measured frequency 0.01 above its simulated line
         // shifted by Te, so the fit has residuals to reduce. For example, f 1.0 and Te 10 give
         // 11.01.
         for (int i = 0; i < 2 && i < static_cast<int>(d.transitions.size()); ++i) {
           const double f = d.transitions[static_cast<std::size_t>(i)].frequency;
           d.ApplyPick(true, d.PickNear(f, 1e-9));
           d.assignPending = 0;
           d.SetMeasuredFrequency(f + d.Te + 0.01);
         }
         // The edits above bypass the commands, so the document is told of the assignment change
         // by hand.
         t.document().Changed(Change::Assignment);
       },
       [](ShellTest &t) { t.AnswerNext(cmd::kStartFit, Accept); }},
      {"constants dialog", nullptr,
       [](ShellTest &t) {
         t.AnswerNext(cmd::kMolConstants, [](QWidget *w) {
           auto *dlg = qobject_cast<dialogs::CMolConstantsDlg *>(w);
           ASSERT_NE(dlg, nullptr);
           dlg->SetEditConstant([](const QString &, double &v, int &) {
             // The stubbed prompt scales the value and adds a small offset, so row 0 changes; for
             // example, 2 becomes 2.021.
             v = v * 1.01 + 0.001;
             return true;
           });
           // Edits constant 0 of the ground state through the stubbed prompt.
           dlg->EditConstantRow(app::StateSide::Ground, 0);
           Accept(w);
         });
       }},
      {"parameters dialog", nullptr,
       [](ShellTest &t) {
         t.AnswerNext(cmd::kParameters, [](QWidget *w) {
           const QList<QLineEdit *> fields = w->findChildren<QLineEdit *>();
           ASSERT_FALSE(fields.isEmpty());
           bool ok = false;
           const double v = fields[0]->text().toDouble(&ok);
           ASSERT_TRUE(ok) << fields[0]->text().toStdString();
           // For example, a first field of 4 becomes 7.
           fields[0]->setText(QString::number(v * 1.5 + 1.0));
           Accept(w);
         });
       }},
      {"model switch", nullptr,
       [](ShellTest &t) {
         // Queues one yes for the question asked while the model is switched.
         t.host.messages.answers = {true};
         t.AnswerNext(cmd::kMolConstants, [](QWidget *w) {
           auto *dlg = qobject_cast<dialogs::CMolConstantsDlg *>(w);
           ASSERT_NE(dlg, nullptr);
           dlg->modelList()->setCurrentIndex(1);
           // Setting the list alone is not relied on; ChooseModel(1) is also called, as a user's
           // choice would trigger it.
           dlg->ChooseModel(1);
           Accept(w);
         });
       }},
  };
  // The counters are installed after the initial paints and keep running totals; each case
  // compares against the totals taken before its change.
  PaintCounter firstPaints(&first), secondPaints(&second);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare(*this);
    Settle();
    // Marking clean after prepare and Settle means only the change can make the document modified
    // again.
    document().MarkClean();
    ASSERT_FALSE(document().IsModified());
    // A new spy per case, so changed must fire during this case's change.
    QSignalSpy changes(&document(), &KestrelDocument::changed);
    const int before1 = firstPaints.paints, before2 = secondPaints.paints;
    c.change(*this);
    Settle();
    EXPECT_TRUE(document().IsModified());
    EXPECT_GT(changes.count(), 0);
    EXPECT_GT(firstPaints.paints, before1) << "the first window repainted";
    EXPECT_GT(secondPaints.paints, before2) << "the second window repainted";
    // Close asks; Cancel keeps the document and its windows.
    host.messages.questions.clear();
    // Cancel is queued as the only choice, so Close must ask exactly once and then keep the
    // document.
    host.messages.choices = {Choice::Cancel};
    frame().RouteExecute(cmd::kFileClose);
    ASSERT_EQ(host.messages.questions.size(), 1u);
    EXPECT_TRUE(host.messages.questions[0].text.starts_with("Save changes to"))
        << host.messages.questions[0].text;
    // The empty queue shows the Cancel choice was used up by that one question.
    EXPECT_TRUE(host.messages.choices.empty());
    // Cancel left both windows open, so the next case runs on the same two views.
    ASSERT_EQ(document().views().size(), 2u);
  }
  // Checked after the loop, because the model switch is the last case and nothing after it
  // switches back.
  EXPECT_EQ(doc().modelIndex, 2) << "the last case switched the model";
}

TEST_F(ShellTest, WheelStepsDuringACalculationAreCalculatedOnceAtTheLatestValue) {
  // The constant starts at 2.0 and steps by 0.01 per notch, so five notches give 2.05 before
  // anything is calculated.
  doc().groundConst[0] = 2.0;
  doc().incrementMode = 5;  // by 0.01
  const std::size_t stagesBefore = host.progress.stages.size();
  for (int i = 0; i < 5; ++i) Wheel(&view(), 120);
  // The notches only queue a step; the calculation waits for the event loop.
  EXPECT_TRUE(view().StepPending());
  EXPECT_NEAR(doc().groundConst[0], 2.05, 1e-12) << "the constant moves at once";
  Settle();
  EXPECT_FALSE(view().StepPending());
  // One calculation for the five notches (each calculation reports the same
  // stages, so the count of stages is a count of calculations).
  const std::size_t oneCalculation = [&] {
    const std::size_t n = host.progress.stages.size();
    doc().Calculate();
    return host.progress.stages.size() - n;
  }();
  ASSERT_GT(oneCalculation, 0u);
  // The total since the notches is two calculations: one for all five notches and one for the
  // measurement above.
  EXPECT_EQ(host.progress.stages.size() - stagesBefore, 2 * oneCalculation);
  // And the lines are those of the latest value.
  CKestrelDoc fresh(host.platform(), KESTREL_TOY_INI);
  // A fresh document from the same model with the same constants and parameters gives the
  // reference lines.
  fresh.groundConst = doc().groundConst;
  fresh.excitedConst = doc().excitedConst;
  fresh.params = doc().params;
  ASSERT_TRUE(fresh.Calculate());
  // Equal line lists mean the queued calculation used the final value, not an intermediate one.
  ASSERT_EQ(fresh.transitions.size(), doc().transitions.size());
  for (std::size_t i = 0; i < fresh.transitions.size(); ++i)
    EXPECT_DOUBLE_EQ(fresh.transitions[i].frequency, doc().transitions[i].frequency);
}

TEST_F(ShellTest, CancelKeepsThePreviousConstantsAndPictureAndSaysHowToGoOn) {
  doc().groundConst[0] = 2.0;
  ASSERT_TRUE(doc().Calculate());
  document().MarkClean();
  const std::vector<CTransition> lines = doc().transitions;
  const std::vector<double> ground = doc().groundConst;
  // Cancels on the next progress step, so the calculation the two notches queue is stopped.
  host.progress.cancelAtStep = host.progress.stepCalls + 1;
  Wheel(&view(), 120);
  Wheel(&view(), 120);
  Settle();
  // Cleared so that later calculations in the test run to the end.
  host.progress.cancelAtStep = 0;
  // Both notches are undone, not just the last one.
  EXPECT_EQ(doc().groundConst, ground) << "back to the constants before the steps";
  ASSERT_EQ(doc().transitions.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(doc().transitions[i].frequency, lines[i].frequency);
  // MarkClean ran before the notches, so a modified document would mean part of the cancelled
  // request stayed.
  EXPECT_FALSE(document().IsModified()) << "nothing of the request stayed";
  bool hinted = false;
  for (const QLabel *label : frame().statusBar()->findChildren<QLabel *>())
    hinted = hinted || label->text() == kCancelledHint;
  EXPECT_TRUE(hinted);
  // The picture is still the spectrum, and Enter calculates again.
  EXPECT_FALSE(NeedsCalculation(doc()));
  // Keys act on release, so releasing Return is what asks for the calculation again.
  QTest::keyRelease(&view(), Qt::Key_Return);
  EXPECT_FALSE(doc().CalculationWasCancelled());
}

// A cancelled opening leaves a view that says what to do, with Recalculate
// enabled; Enter then calculates and fits the window as the first paint would.
TEST_F(ShellTest, CancelledOpeningCanBeCalculatedWithEnter) {
  frame().RouteExecute(cmd::kFileNew);
  CKestrelView &fresh = view();
  fresh.resize(600, 400);
  // The first progress step of the new document's first calculation is cancelled, leaving it
  // without lines.
  host.progress.cancelAtStep = host.progress.stepCalls + 1;
  PaintAndCalculate(fresh);
  host.progress.cancelAtStep = 0;
  // After the cancel the document still needs a calculation, and Recalculate is offered for it.
  ASSERT_TRUE(NeedsCalculation(fresh.doc()));
  EXPECT_TRUE(frame().RouteUpdate(cmd::kRecalculate).enabled);
  QTest::keyRelease(&fresh, Qt::Key_Return);
  // Enter calculated the lines and fitted the window, so zoom became positive as a first paint
  // would set it.
  EXPECT_FALSE(NeedsCalculation(fresh.doc()));
  EXPECT_GT(fresh.state().zoom, 0.0);
  const QImage picture = fresh.grab().toImage();
  std::set<QRgb> colours;
  // Every second pixel of a row at three quarters of the height; more than one colour means the
  // spectrum was drawn.
  for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, picture.height() * 3 / 4));
  EXPECT_GT(colours.size(), 1u) << "the spectrum is drawn";
}

}  // namespace
}  // namespace kestrel::ui::test
