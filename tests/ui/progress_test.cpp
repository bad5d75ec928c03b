// The desktop's progress dialog: shown only for work that lasts, its Cancel
// stops the calculation, and a cancelled calculation leaves the document as
// it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "base/recording_platform.h"
#include "document/document.h"
#include "ui/qt_platform.h"

namespace kestrel::ui {
namespace {

QProgressDialog *OpenProgressDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(QtProgressTest, ShortWorkShowsNothingAndLongWorkCanBeCancelled) {
  QtMessages messages;
  {
    QtProgress quick(messages);  // the usual delay: a short job never sees a dialog
    quick.Begin("Levels", 100);
    EXPECT_TRUE(quick.Step(50));
    EXPECT_EQ(OpenProgressDialog(), nullptr);
    quick.End();
  }
  QtProgress slow(messages);
  slow.showAfterMs = 0;
  slow.Begin("Levels", 100);
  ASSERT_TRUE(slow.Step(10));
  QProgressDialog *dialog = OpenProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->labelText(), "Levels");
  slow.Begin("Lines", 200);  // a new stage relabels the same dialog
  EXPECT_EQ(dialog->labelText(), "Lines");
  EXPECT_EQ(OpenProgressDialog(), dialog);
  dialog->cancel();
  EXPECT_FALSE(slow.Step(20));
  slow.End();
  EXPECT_EQ(OpenProgressDialog(), nullptr);
}

// Long work keeps the event loop running from its start: timers fire while
// the work goes on, before any dialog shows.
TEST(QtProgressTest, TheEventLoopRunsWhileWorkGoesOn) {
  QtMessages messages;
  QtProgress progress(messages);  // the usual second before the dialog
  int pings = 0;
  QTimer ping;
  ping.setInterval(5);
  QObject::connect(&ping, &QTimer::timeout, [&pings] { ++pings; });
  ping.start();
  progress.Begin("Levels", 1000);
  EXPECT_TRUE(progress.Running());
  QElapsedTimer clock;
  clock.start();
  long long steps = 0;
  while (clock.elapsed() < 300) {
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < 2) {
    }
    ASSERT_TRUE(progress.Step(++steps));
  }
  const int duringWork = pings;
  progress.End();
  EXPECT_FALSE(progress.Running());
  EXPECT_GE(duringWork, 3) << "the loop answered while the work ran";
  EXPECT_EQ(OpenProgressDialog(), nullptr) << "no dialog for work under a second";
}

TEST(QtProgressTest, CancelDuringACalculationKeepsTheDocument) {
  RecordingPlatform host;
  QtMessages messages;
  QtProgress progress(messages);
  progress.showAfterMs = 0;
  Platform platform = host.platform();
  platform.progress = &progress;
  CKestrelDoc doc(platform, KESTREL_BUILD_INI);
  ASSERT_TRUE(doc.HasModel());
  ASSERT_TRUE(doc.Calculate());
  const std::vector<CTransition> before = doc.transitions;
  ASSERT_FALSE(before.empty());

  // A different constant would move every line; Cancel is pressed as soon as
  // the dialog lets events through.
  doc.groundConst[0] *= 1.01;
  bool pressed = false;
  QTimer::singleShot(0, [&] {
    if (QProgressDialog *d = OpenProgressDialog()) {
      d->cancel();
      pressed = true;
    }
  });
  EXPECT_FALSE(doc.Calculate());
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(doc.CalculationWasCancelled());
  ASSERT_EQ(doc.transitions.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(doc.transitions[i].frequency, before[i].frequency) << i;
  EXPECT_EQ(OpenProgressDialog(), nullptr);
}

}  // namespace
}  // namespace kestrel::ui
