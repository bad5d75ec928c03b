// A fixed-seed stream of random input over the main window, its views and
// the dialogs they open: keys, clicks, double clicks, wheel steps and menu
// commands. Nothing may crash, no event may take seconds, the caption may
// change only a few times, and the project saved at the end opens as the
// document it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <random>

#include "io/project_file.h"
#include "io/project_format.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

std::string SavedBytes(const CKestrelDoc &doc) {
  ProjectImage image = ImageFromDocument(doc);
  image.nGroundLevels = 0;
  image.nExcitedLevels = 0;
  return WriteProjectImage(image);
}

// Commands the stream never sends: leaving the program or the document
// would end the run, and a second document adds nothing the first lacks.
bool Excluded(int id) {
  return id == cmd::kAppExit || id == cmd::kFileClose || id == cmd::kFileNew ||
         id == cmd::kFileOpen || id == cmd::kWindowNew ||
         (id >= cmd::kFileMruFirst && id < cmd::kFileMruFirst + cmd::kFileMruCount);
}

TEST(MonkeyTest, RandomInputNeitherCrashesNorStallsAndTheSaveMatches) {
  RecordingPlatform host;
  host.messages.defaultAnswer = false;
  const dialogs::FileChoosers savedChoosers = dialogs::CurrentFileChoosers();
  QTemporaryDir dir;
  const QString project = QDir(dir.path()).filePath("monkey.kst");
  const QString trace = QDir(dir.path()).filePath("trace.dat");
  {
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0.5 0.1\n1.0 0.5\n2.0 1.0\n3.0 0.25\n4.0 0.5\n");
  }
  std::mt19937 random(20261217u);
  auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  // A file that exists is asked about and answered No, which brings the
  // chooser back: the chooser cancels now and then, as a user would.
  dialogs::CurrentFileChoosers().saveFile = [&](QWidget *, const QString &, const QString &,
                                                const QString &) {
    if (chance(40)) return QString();
    return QDir(dir.path()).filePath(QString("out%1.dat").arg(random() % 3));
  };
  dialogs::CurrentFileChoosers().openFiles = [&](QWidget *, const QString &) {
    return QStringList{trace};
  };

  CKestrelApp app(host.platform(), nullptr, KESTREL_TOY_INI);
  ASSERT_EQ(app.InitInstance({"kestrel"}), -1);
  CMainFrame &frame = *app.mainFrame();
  CKestrelView &view = *frame.ActiveView();
  KestrelDocument &document = *view.document();
  CKestrelDoc &d = document.doc();
  view.resize(700, 400);
  PaintAndCalculate(view);
  ASSERT_TRUE(document.SaveTo(project));
  // A small project: data and two assigned lines.
  d.dataFiles = {trace.toStdString()};
  d.ReadDataFiles();
  ASSERT_EQ(d.traceCount, 1);
  for (int i = 0; i < 2 && i < static_cast<int>(d.transitions.size()); ++i) {
    const double f = d.transitions[static_cast<std::size_t>(i)].frequency;
    d.ApplyPick(true, d.PickNear(f, 1e-9));
    d.assignPending = 0;
    d.SetMeasuredFrequency(f + d.Te + 0.02);
  }
  document.Changed(Change::Assignment);

  // Every modal window is answered, every popup closed, as they come.
  int answered = 0;
  QTimer answerer;
  answerer.setInterval(2);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
    QWidget *modal = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QDialog *>(modal);
    if (dialog == nullptr) return;
    ++answered;
    if (chance(30))
      dialog->accept();
    else
      dialog->reject();
  });
  answerer.start();
  view.runDialog = [&](QDialog &dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      if (chance(50))
        dialog.accept();
      else
        dialog.reject();
    });
    return dialog.exec();
  };

  std::vector<int> commands;
  for (const Command &c : AllCommands())
    if (c.run != nullptr && !Excluded(c.id)) commands.push_back(c.id);
  const Qt::Key keys[] = {Qt::Key_Up,     Qt::Key_Down,  Qt::Key_PageUp, Qt::Key_PageDown,
                          Qt::Key_Return, Qt::Key_Left,  Qt::Key_A,      Qt::Key_Escape,
                          Qt::Key_F6,     Qt::Key_Space};

  QSignalSpy titles(&frame, &QWidget::windowTitleChanged);
  qint64 slowest = 0;
  int slowestEvent = -1;
  constexpr int kEvents = 2000;
  for (int n = 0; n < kEvents; ++n) {
    QElapsedTimer clock;
    clock.start();
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    // MONKEY_TRACE=1 names each event on standard error, to find the one
    // that a failure or a hang follows.
    if (std::getenv("MONKEY_TRACE")) std::fprintf(stderr, "event %d kind %d\n", n, kind);
    const QPoint at(std::uniform_int_distribution<int>(0, view.width() - 1)(random),
                    std::uniform_int_distribution<int>(0, view.height() - 1)(random));
    const Qt::KeyboardModifiers modifiers =
        chance(20) ? Qt::ShiftModifier : (chance(10) ? Qt::ControlModifier : Qt::NoModifier);
    switch (kind) {
      case 0:
      case 1:
        QTest::keyClick(&view, keys[random() % std::size(keys)]);
        break;
      case 2:
      case 3:
        QTest::mouseClick(&view, Qt::LeftButton, modifiers, at);
        break;
      case 4:
        QTest::mouseDClick(&view, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(&view, Qt::LeftButton, modifiers, at);
        break;
      case 5: {
        QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, chance(50) ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &wheel);
        break;
      }
      case 6: {
        // A right drag: with Shift it slides Te, without it opens the context
        // menu, which the answerer closes.
        const QPoint to(std::clamp(at.x() + 40, 0, view.width() - 1), at.y());
        QTest::mousePress(&view, Qt::RightButton, modifiers, at);
        QTest::mouseRelease(&view, Qt::RightButton, modifiers, to);
        break;
      }
      default:
        {
          const int id = commands[random() % commands.size()];
          if (std::getenv("MONKEY_TRACE")) std::fprintf(stderr, "command %d\n", id);
          frame.RouteExecute(id);
        }
        break;
    }
    QCoreApplication::processEvents();
    const qint64 took = clock.elapsed();
    if (took > slowest) {
      slowest = took;
      slowestEvent = n;
    }
    // The pick waits for a position click, which may never come; the stream
    // goes on either way.
    ASSERT_EQ(app.Documents().size(), 1u) << "event " << n;
  }
  answerer.stop();
  EXPECT_LT(slowest, 2000) << "event " << slowestEvent << " took " << slowest << " ms";
  EXPECT_LE(titles.count(), 3) << "the caption kept changing";
  EXPECT_GT(answered, 0) << "the stream reached the dialogs";

  // What the document holds now is what a save writes and an open reads.
  d.assignPending = 0;
  ASSERT_TRUE(document.SaveTo(project));
  RecordingPlatform other;
  CKestrelDoc reopened(other.platform(), KESTREL_TOY_INI);
  ASSERT_TRUE(LoadProject(reopened, project.toStdString()));
  EXPECT_EQ(SavedBytes(reopened), SavedBytes(d));
  dialogs::CurrentFileChoosers() = savedChoosers;
  document.MarkClean();
}

}  // namespace
}  // namespace kestrel::ui::test
