// Autosave and recovery: modified documents are copied into the state
// folder, the copy goes with a clean save or close, and what a killed
// program left behind opens again, modified, under its own name.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "modal_driver.h"
#include "io/project_file.h"
#include "ui/autosave.h"
#include "ui/commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

// Points the state folder somewhere of the test's own while it lives.
class StateFolder {
 public:
  StateFolder() : old_(qEnvironmentVariable("XDG_STATE_HOME")) {
    qputenv("XDG_STATE_HOME", dir_.path().toLocal8Bit());
  }
  ~StateFolder() { qputenv("XDG_STATE_HOME", old_.toLocal8Bit()); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QString old_;
};

QStringList Copies() {
  return QDir(AutosaveFolder()).entryList({QStringLiteral("*.kst")}, QDir::Files);
}

TEST(AutosaveTest, CopiesModifiedDocumentsAndDropsThemOnSaveAndClose) {
  StateFolder state;
  EXPECT_EQ(AutosaveFolder(), state.path() + "/Kestrel/autosave");
  RecordingPlatform host;
  host.settings.values[{kAutosaveSection, kAutosaveKey}] = 0;  // written only when asked
  QTemporaryDir dir;
  CKestrelApp app(host.platform(), nullptr, KESTREL_TOY_INI);
  ASSERT_EQ(app.InitInstance({"kestrel"}), -1);
  KestrelDocument &document = *app.Documents()[0];
  Autosaver &saver = *app.autosaver();

  ASSERT_TRUE(saver.SaveNow());
  EXPECT_TRUE(Copies().isEmpty()) << "an unmodified document is not copied";
  document.doc().Te = 100.5;
  document.Changed(Change::Constants);
  ASSERT_TRUE(saver.SaveNow());
  ASSERT_EQ(Copies().size(), 1);
  const QString copy = saver.FileOf(&document);
  const QDateTime first = QFileInfo(copy).lastModified();

  // Saving removes the copy; a new change brings one back.
  ASSERT_TRUE(document.SaveTo(QDir(dir.path()).filePath("saved.kst")));
  EXPECT_TRUE(Copies().isEmpty());
  document.doc().Te = 101.5;
  document.Changed(Change::Constants);
  ASSERT_TRUE(saver.SaveNow());
  ASSERT_EQ(Copies().size(), 1);
  Q_UNUSED(first);

  // Closing with "No" gives the changes up, and the copy with them.
  host.messages.choices = {Choice::No};
  app.mainFrame()->RouteExecute(cmd::kFileClose);
  EXPECT_TRUE(host.messages.choices.empty()) << "Close asked";
  EXPECT_TRUE(Copies().isEmpty());
}

// The program killed below: it saves a project, changes it, waits for the
// autosave and then for its end. It runs only as the child of the test
// after it.
TEST(AutosaveChild, DISABLED_ChangesAndWaitsToBeKilled) {
  const QByteArray project = qgetenv("KESTREL_AUTOSAVE_CHILD");
  if (project.isEmpty()) GTEST_SKIP() << "runs only as a child process";
  RecordingPlatform host;
  host.settings.values[{kAutosaveSection, kAutosaveKey}] = 1;
  CKestrelApp app(host.platform(), nullptr, KESTREL_TOY_INI);
  ASSERT_EQ(app.InitInstance({"kestrel"}), -1);
  KestrelDocument &document = *app.Documents()[0];
  ASSERT_TRUE(document.SaveTo(QString::fromLocal8Bit(project)));
  document.doc().Te = 12345.25;
  document.doc().groundConst[0] = 3.5;
  document.doc().plotTitle = "after the save";
  document.Changed(Change::Constants);
  for (int i = 0; i < 100 && app.autosaver()->FileOf(&document).isEmpty(); ++i) QTest::qWait(50);
  ASSERT_FALSE(app.autosaver()->FileOf(&document).isEmpty());
  std::printf("autosaved\n");
  std::fflush(stdout);
  for (;;) QTest::qWait(100);
}

TEST(AutosaveTest, WhatAKilledProgramLeftIsRecoveredModifiedUnderItsName) {
  StateFolder state;
  QTemporaryDir dir;
  const QString project = QDir(dir.path()).filePath("walk.kst");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTREL_AUTOSAVE_CHILD", project);
  env.insert("KESTREL_TEST_KEEP_STATE", "1");
  env.insert("XDG_STATE_HOME", state.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=AutosaveChild.*", "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  while (!out.contains("autosaved") && child.state() == QProcess::Running &&
         child.waitForReadyRead(30000))
    out += child.readAllStandardOutput();
  ASSERT_TRUE(out.contains("autosaved")) << out.toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  const std::vector<Recoverable> found = FindRecoverable(AutosaveFolder());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].originalPath, project);

  RecordingPlatform host;
  CKestrelApp app(host.platform(), nullptr, KESTREL_TOY_INI);
  int offered = 0;
  app.chooseRecoveries = [&offered](const std::vector<Recoverable> &list) {
    offered = static_cast<int>(list.size());
    return std::optional<std::vector<int>>(std::vector<int>{0});
  };
  ASSERT_EQ(app.InitInstance({"kestrel"}), -1);
  EXPECT_EQ(offered, 1);
  ASSERT_EQ(app.Documents().size(), 1u) << "the recovered document instead of a new one";
  KestrelDocument &recovered = *app.Documents()[0];
  EXPECT_EQ(recovered.title(), "walk.kst");
  EXPECT_EQ(recovered.path(), project);
  EXPECT_TRUE(recovered.IsModified());
  EXPECT_EQ(recovered.doc().Te, 12345.25);
  EXPECT_EQ(recovered.doc().groundConst[0], 3.5);
  EXPECT_EQ(recovered.doc().plotTitle, "after the save");
  EXPECT_TRUE(Copies().isEmpty()) << "the copy has been dealt with";
  // The project file itself still holds the state of the save.
  RecordingPlatform other;
  CKestrelDoc saved(other.platform(), KESTREL_TOY_INI);
  ASSERT_TRUE(LoadProject(saved, project.toStdString()));
  EXPECT_NE(saved.Te, 12345.25);
  recovered.MarkClean();
}

}  // namespace
}  // namespace kestrel::ui::test
