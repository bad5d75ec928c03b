// Reference catalogues in the desktop: File > "Add catalogue..." and the
// overlays dialog change the document through its change signal (modified,
// every view repainted), and the status line names the catalogue line
// under the mouse.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/lin_file.h"
#include "modal_driver.h"
#include "ui/catalogue_overlays_dlg.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "app_window_fixture.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

// Two fixed-width catalogue lines. The add test expects exactly two sticks read from this text, so
// adding or removing a line changes that count.
const char kCatalogue[] =
    "   11530.8000  0.0100 -3.5000 3    0.0000  3 -28001 101 1           0          \n"
    "   23061.6000  0.0200 -2.7000 3    0.3846  5 -28001 101 2           1          \n";

// Gives each test its own QTemporaryDir for catalogue files, removed with the fixture, so files
// written by one test never reach another.
class CatalogueOverlays : public AppWindowTest {
 public:
  QTemporaryDir dir;

  // Writes the bytes under the temporary folder and returns the full path. A failed open is
  // recorded as a test failure, but the path is still returned, so the later load fails on its
  // own.
  QString Write(const QString &name, const QByteArray &bytes) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QString StatusMessage() {
    // The message pane is the first label of the status bar.
    const QList<QLabel *> labels = frame().statusBar()->findChildren<QLabel *>();
    // With no label in the status bar this returns an empty string, so a comparison fails instead
    // of dereferencing an empty list.
    return labels.isEmpty() ? QString() : labels.front()->text();
  }
};

// One pick returns a readable catalogue and an unreadable one. The good file is laid over and the
// bad one yields exactly one message, so a bad file in the list does not stop the others.
TEST_F(CatalogueOverlays, AddingAndRemovingGoThroughTheDocumentsChangeSignal) {
  const QString good = Write("good.cat", kCatalogue);
  const QString bad = Write("bad.cat", "not a catalogue\n");
  // The scripted chooser also checks that the filter offers "*.cat". It stays installed until the
  // fixture's TearDown puts the saved choosers back.
  dialogs::CurrentFileChoosers().openFiles = [&](QWidget *, const QString &filter) {
    EXPECT_TRUE(filter.contains("*.cat"));
    return QStringList{good, bad};
  };
  // Before any overlay exists, the overlays command is disabled and gives a reason. After the add
  // it is enabled.
  const CommandState before = frame().RouteUpdate(cmd::kCatalogueOverlays);
  EXPECT_FALSE(before.enabled);
  EXPECT_EQ(before.reason, "No catalogue is laid over the spectrum.");
  // Marking clean and attaching the spy only now means the modified flag and the signal count
  // below come from the add alone.
  document().MarkClean();
  QSignalSpy changed(&document(), &KestrelDocument::changed);

  frame().RouteExecute(cmd::kAddCatalogue);
  ASSERT_EQ(doc().catalogueOverlays.size(), 1u);
  EXPECT_EQ(doc().catalogueOverlays[0].path, good.toStdString());
  EXPECT_EQ(doc().catalogueOverlays[0].lines.size(), 2u);
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(document().IsModified());
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_NE(host.messages.messages[0].text.find("bad.cat' cannot be laid over the spectrum"),
            std::string::npos)
      << host.messages.messages[0].text;
  EXPECT_TRUE(frame().RouteUpdate(cmd::kCatalogueOverlays).enabled);

  // The same file again is refused; nothing changes.
  dialogs::CurrentFileChoosers().openFiles = [&](QWidget *, const QString &) {
    return QStringList{good};
  };
  frame().RouteExecute(cmd::kAddCatalogue);
  EXPECT_EQ(doc().catalogueOverlays.size(), 1u);
  EXPECT_NE(host.messages.messages.back().text.find("laid over the spectrum already"),
            std::string::npos);

  // The dialog lists it, recolours it and removes it, each step a change.
  document().MarkClean();
  // Clearing the spy makes the "at least two" below count only the recolour and the removal done
  // inside the dialog.
  changed.clear();
  int listed = -1;
  // The lambda inspects the overlays dialog from inside. An ASSERT in it returns only from the
  // lambda, not from the test.
  auto answered = WhenModal([&](QWidget *w) {
    auto *dialog = qobject_cast<CCatalogueOverlaysDlg *>(w);
    ASSERT_NE(dialog, nullptr);
    listed = dialog->list()->count();
    EXPECT_TRUE(dialog->list()->item(0)->text().contains("good.cat"));
    // The colour reaches the document at once, while the dialog is still open, as the next check
    // shows.
    dialog->SetSelectedColour(0x123456u);
    EXPECT_EQ(doc().catalogueOverlays[0].colour, 0x123456u);
    dialog->RemoveSelected();
    EXPECT_EQ(dialog->list()->count(), 0);
    dialog->accept();
  });
  frame().RouteExecute(cmd::kCatalogueOverlays);
  EXPECT_TRUE(*answered);
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(doc().catalogueOverlays.empty());
  EXPECT_GE(changed.count(), 2);
  EXPECT_TRUE(document().IsModified());
}

TEST_F(CatalogueOverlays, TheStatusLineNamesTheCatalogueLineUnderTheMouse) {
  // A line at the frequency of column 300 of the view.
  const ViewState &v = view().state();
  // Places a stick in the middle of pixel column 300. For example, with xMin 0, a span of 1200 and
  // a 600-pixel view, at = 0 + 300.5 * 1200 / 600 = 601. Outside microwave mode Te is added back
  // before conversion to MHz.
  const double span = doc().fullSpan / v.zoom;
  const double shift = doc().microwave ? 0.0 : doc().Te;
  const double at = v.xMin + 300.5 * span / view().width();
  CatalogueStick s;
  s.frequencyMHz = (at + shift) * app::MHzPerWorkingUnit(doc());
  s.lgint = -4.25;
  s.upper[0] = 3;
  s.lower[0] = 2;
  // Both quantum numbers are marked as set, which is what lets the hint print them as "3 - 2".
  s.upperSet[0] = s.lowerSet[0] = true;
  // The hint names only the file part of this path, "near.cat".
  doc().catalogueOverlays.push_back({"/data/near.cat", 0xB000B0u, {s}});
  document().Changed(Change::Display);

  QSignalSpy hints(&view(), &CKestrelView::hint);
  // The mouse is two pixels from the stick's column, and the hint still names the stick.
  QTest::mouseMove(&view(), QPoint(302, 200));
  ASSERT_GE(hints.count(), 1);
  const QString said = hints.back().at(0).toString();
  EXPECT_TRUE(said.startsWith("near.cat: 3 - 2  at ")) << said.toStdString();
  // LGINT is printed with four decimals, so -4.25 shows as -4.2500.
  EXPECT_TRUE(said.endsWith("MHz, LGINT -4.2500")) << said.toStdString();
  EXPECT_EQ(StatusMessage(), said);

  // Away from it the status line has its usual text again.
  QTest::mouseMove(&view(), QPoint(100, 200));
  // At x 100, far from the stick, the hint is empty and the status line returns to a non-empty
  // text of its own.
  EXPECT_TRUE(hints.back().at(0).toString().isEmpty());
  EXPECT_NE(StatusMessage(), said);
  EXPECT_FALSE(StatusMessage().isEmpty());
}

}  // namespace
}  // namespace kestrel::ui::test
