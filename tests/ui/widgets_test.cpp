// The windows: menus and command states through the routing chain, the
// status panes, the constant bar, the view's events, the assignment dialogs
// and a picture rendered to files.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "io/project_file.h"
#include "render/qt/picture.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui/pick_lines_dlg.h"
#include "ui/printing.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

// Each test gets its own application on a recording platform. That platform keeps dialogs,
// settings and messages inside the test.
class AppTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelApp> app;
  void SetUp() override {
    app = std::make_unique<CKestrelApp>(host.platform(), nullptr, KESTREL_TOY_INI);
    // An interactive start returns -1, whereas a print request from the command line returns 0 and
    // opens no window.
    ASSERT_EQ(app->InitInstance({"kestrel"}), -1);
  }
  CMainFrame &frame() { return *app->mainFrame(); }
  // Asks the routing chain for a command's enabled and checked state, as a menu refresh would.
  CommandState State(int id) { return frame().RouteUpdate(id); }
};

TEST_F(AppTest, StartUpOpensANewDocumentWithTheDocumentMenu) {
  ASSERT_EQ(app->Documents().size(), 1u);
  EXPECT_EQ(app->Documents()[0]->title(), "Kestrel1");
  // Menu 129 is the set shown with a document; closing every window switches to 128.
  EXPECT_EQ(frame().MenuId(), 129);
  EXPECT_EQ(frame().MenuTitles(),
            (QStringList{"&File", "&Edit", "&View", "&Constants", "F&it", "&Window", "&Help"}));
  app->NewDocument();
  // Titles of new documents are numbered in the order they were created.
  EXPECT_EQ(app->Documents()[1]->title(), "Kestrel2");
  EXPECT_EQ(frame().Action(cmd::kClearAssignment)->text(), "C&lear Asiignment");
  // The tab separates the item text from the shortcut it shows.
  EXPECT_EQ(frame().Action(cmd::kFileNew)->text(), "&New\tCtrl+N");
  EXPECT_EQ(frame().Action(cmd::kShowWhole)->toolTip(), "Show All");
  EXPECT_EQ(frame().Action(cmd::kShowWhole)->statusTip(), "Show Whole Spectra");
  // Undo is bound to two shortcuts.
  EXPECT_EQ(frame().Action(cmd::kEditUndo)->shortcuts().size(), 2);
}

TEST_F(AppTest, ClosingTheLastWindowShowsTheMenuWithoutDocument) {
  // The flag is cleared first so that closing asks no question to save.
  app->Documents()[0]->doc().SetModifiedFlag(false);
  frame().mdiArea()->closeAllSubWindows();
  // Closed windows are deleted later; sending the deferred deletions destroys them before the
  // document list is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A refresh is forced so the menu follows the closed documents.
  frame().UpdateCommandUI();
  EXPECT_EQ(frame().MenuId(), 128);
  EXPECT_EQ(frame().MenuTitles(), (QStringList{"&File", "&View", "&Help"}));
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_FALSE(State(cmd::kFileSave).enabled);
  EXPECT_TRUE(State(cmd::kFileNew).enabled);
}

TEST_F(AppTest, CommandStatesFollowTheirRules) {
  CKestrelView *view = frame().ActiveView();
  ASSERT_NE(view, nullptr);
  const struct {
    int id;
    bool enabled, checked;
  } initial[] = {
      {cmd::kEditUndo, false, false},        {cmd::kEditCut, false, false},
      {cmd::kEditCopy, true, false},         {cmd::kEditPaste, false, false},
      {cmd::kShowAllMode, true, false},      {cmd::kAllowZoom, false, false},
      {cmd::kShowSticks, false, false},      {cmd::kRemoveSticks, true, false},
      {cmd::kOverlap, false, false},         {cmd::kUndoView, false, false},
      {cmd::kQuickSimulation, true, false},  {cmd::kNormalSimulation, false, false},
      {cmd::kRecalculate, false, false},     {cmd::kIncrement1Percent, true, true},
      {cmd::kIncrement01, true, false},      {cmd::kCaptureWavefunctionSquare, true, true},
      {cmd::kCaptureDefault, true, false},   {cmd::kEditAssignment, false, false},
      {cmd::kClearAssignment, false, false}, {cmd::kDeleteZeroIntensities, true, false},
      {cmd::kAcuteCursor, true, false},      {cmd::kAutoYScaling, true, false},
      {cmd::kMolConstants, true, false},     {cmd::kStartFit, false, false},
      {cmd::kViewWindow, true, false},       {cmd::kNormalDerivatives, false, false},
      {cmd::kFileSave, true, false},         {cmd::kWindowNew, true, false},
      {cmd::kColorBlack, true, true},        {cmd::kColorBlue, true, false},
  };
  // Each command's state is checked against the table; the id is printed on failure.
  for (const auto &c : initial) {
    const CommandState s = State(c.id);
    EXPECT_EQ(s.enabled, c.enabled) << c.id;
    EXPECT_EQ(s.checked, c.checked) << c.id;
  }
  // Switches several modes at once; the checks below show how each one moved the states of its
  // neighbours.
  frame().RouteExecute(cmd::kShowAllMode);
  frame().RouteExecute(cmd::kQuickSimulation);
  frame().RouteExecute(cmd::kIncrement01);
  frame().RouteExecute(cmd::kRemoveSticks);
  frame().RouteExecute(cmd::kColorRed);
  EXPECT_FALSE(State(cmd::kShowAllMode).enabled);
  EXPECT_TRUE(State(cmd::kAllowZoom).enabled);
  EXPECT_TRUE(State(cmd::kRecalculate).enabled);
  EXPECT_FALSE(State(cmd::kQuickSimulation).enabled);
  EXPECT_TRUE(State(cmd::kIncrement01).checked);
  EXPECT_FALSE(State(cmd::kIncrement1Percent).checked);
  EXPECT_TRUE(State(cmd::kShowSticks).enabled);
  EXPECT_TRUE(State(cmd::kColorRed).checked);
  // After Red the document's colour index reads 3.
  EXPECT_EQ(view->doc().colorIndex, 3);
  // Running the commands carried their states to the actions.
  EXPECT_TRUE(frame().Action(cmd::kIncrement01)->isChecked());
  EXPECT_FALSE(frame().Action(cmd::kShowAllMode)->isEnabled());
  // Constants stay enabled through the mode switches.
  EXPECT_TRUE(frame().Action(cmd::kMolConstants)->isEnabled());

  // Undo becomes possible once a constant differs from its undo point.
  view->doc().groundConst[0] += 1.0;
  // Undo is enabled by the constant differing from its undo point, and running it restores the
  // constant, which disables Undo again.
  EXPECT_TRUE(State(cmd::kEditUndo).enabled);
  frame().RouteExecute(cmd::kEditUndo);
  EXPECT_FALSE(State(cmd::kEditUndo).enabled);
}

TEST_F(AppTest, StatusPanesShowDocumentAndView) {
  CChildFrame *child = frame().ActiveFrame();
  ASSERT_NE(child, nullptr);
  child->UpdatePanes();
  // Pane 1 names the dynamic constant, pane 2 the simulation mode, pane 3 the increment and pane 6
  // the model; panes 4 and 5 start empty.
  EXPECT_EQ(child->PaneText(1), "Const E0 = 10 Ground state");
  EXPECT_EQ(child->PaneText(2), "Normal mode");
  EXPECT_EQ(child->PaneText(3), "Increment = 1%");
  EXPECT_EQ(child->PaneText(4), "");
  EXPECT_EQ(child->PaneText(5), "");
  EXPECT_EQ(child->PaneText(6), "Model: Toy two-level (A)");
  EXPECT_TRUE(child->PaneText(0).startsWith("Frequency = "));
  frame().RouteExecute(cmd::kQuickSimulation);
  EXPECT_EQ(child->PaneText(2), "Fast mode");
}

TEST_F(AppTest, StateListRefillsTheBarsOfEveryWindowOfTheDocument) {
  KestrelDocument *document = app->Documents()[0];
  CKestrelDoc &d = document->doc();
  d.groundType = 0;
  d.excitedType = 1;  // "Single": constants E0 and Slope
  // The reload returns 1 for this pair of state types.
  ASSERT_EQ(d.ReloadModel(), 1);
  CChildFrame *first = frame().ActiveFrame();
  frame().RouteExecute(cmd::kWindowNew);
  CChildFrame *second = frame().ActiveFrame();
  ASSERT_NE(first, second);
  // A new window on the same document starts at the whole spectrum, at xMin 0 and zoom 1.
  EXPECT_EQ(second->view()->state().xMin, 0.0);
  EXPECT_EQ(second->view()->state().zoom, 1.0);
  first->RefillConstantBar();
  second->RefillConstantBar();
  auto items = [](QComboBox *box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
  };
  EXPECT_EQ(items(first->constantBar()->constantList()), (QStringList{"E0", "Slope", "V", "Gap"}));
  EXPECT_EQ(items(first->constantBar()->stateList()),
            (QStringList{"Ground State", "Excited State"}));
  // An index of 2 is valid for the ground state's four constants but not for the excited state's
  // two.
  d.dynConstIndex = 2;

  // Choosing "Excited State" in the first window's list.
  emit first->constantBar()->stateChosen(1);
  // Choosing the excited state resets the index to 0, because the old index 2 does not exist in a
  // list of two.
  EXPECT_EQ(d.dynConstExcited, 1);
  EXPECT_EQ(d.dynConstIndex, 0);
  // Both windows' bars are refilled, not only the one whose list was used.
  for (CChildFrame *f : {first, second}) {
    EXPECT_EQ(items(f->constantBar()->constantList()), (QStringList{"E0", "Slope"}));
    EXPECT_EQ(f->constantBar()->stateList()->currentIndex(), 1);
  }
  emit second->constantBar()->constantChosen(1);
  // The choice made in the second window sets the shared index.
  EXPECT_EQ(d.dynConstIndex, 1);
  first->UpdatePanes();
  // UpdatePanes brings the first window's combo to the shared index.
  EXPECT_EQ(first->constantBar()->constantList()->currentIndex(), 1);

  d.microwave = 1;
  first->RefillConstantBar();
  // With microwave set, the state list offers only the ground state.
  EXPECT_EQ(items(first->constantBar()->stateList()), (QStringList{"Ground State"}));
}

TEST_F(AppTest, WheelNotchAndArrowKeysStepTheDynamicConstant) {
  CKestrelView *view = frame().ActiveView();
  CKestrelDoc &d = view->doc();
  d.groundConst[0] = 2.0;
  view->resize(600, 400);
  auto wheel = [view](int delta) {
    QWheelEvent event(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &event);
  };
  wheel(120);
  // One notch steps by 1 percent: 2.0 becomes 2.02.
  EXPECT_DOUBLE_EQ(d.groundConst[0], 2.02);
  wheel(-15);  // any size of notch is one step
  // A notch down is again 1 percent of the current value, 2.02 - 0.0202 = 1.9998, whatever the
  // delta's size.
  EXPECT_DOUBLE_EQ(d.groundConst[0], 1.9998);

  // Keys act when released, and a held key steps once.
  d.incrementMode = 6;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  // A press alone changes nothing.
  EXPECT_DOUBLE_EQ(d.groundConst[0], 1.9998);
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(view, &repeat);
  // An auto-repeated release is ignored, so a held key steps once.
  EXPECT_DOUBLE_EQ(d.groundConst[0], 1.9998);
  QTest::keyRelease(view, Qt::Key_Up);
  // In mode 6 a release steps by 0.1: 1.9998 becomes 2.0998, and Down brings it back.
  EXPECT_NEAR(d.groundConst[0], 2.0998, 1e-12);
  QTest::keyRelease(view, Qt::Key_Down);
  EXPECT_NEAR(d.groundConst[0], 1.9998, 1e-12);
}

TEST_F(AppTest, DoubleClickOpensThePickAndAClickPositionsTheLines) {
  CKestrelView *view = frame().ActiveView();
  CKestrelDoc &d = view->doc();
  view->resize(800, 400);
  PaintAndCalculate(*view);  // calculated and fitted to the view
  ASSERT_FALSE(d.transitions.empty());
  // The column of the first line.
  const double f = d.transitions[0].frequency;
  const ViewState &v = view->state();
  // Same mapping as ColumnOf: the fraction of the visible span fullSpan / zoom, starting at xMin,
  // times the width.
  const int x = static_cast<int>((f - v.xMin) / (d.fullSpan / v.zoom) * view->width());
  int offered = -1;
  // The runner records how many rows the pick dialog offers, or -1 for any other dialog, and
  // accepts it.
  view->runDialog = [&offered](QDialog &dialog) {
    auto *pick = qobject_cast<CPickLinesDlg *>(&dialog);
    offered = pick ? pick->assignedList()->count() : -1;
    return static_cast<int>(QDialog::Accepted);
  };
  // As a window system delivers it: press, release, double click, release;
  // the pick runs at the last release.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  // The double click alone has not run the pick yet.
  EXPECT_EQ(offered, -1);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  ASSERT_GT(offered, 0);
  // After the pick, one assignment waits to be positioned, with one active assignment per offered
  // row.
  EXPECT_EQ(d.assignPending, 1);
  EXPECT_EQ(static_cast<int>(d.activeAssignments.size()), offered);
  EXPECT_TRUE(view->ShowsAcuteCursor()) << "the pending assignment shows the acute cursor";
  EXPECT_TRUE(d.candidateLines.empty());

  // A click 3 pixels right of the line positions every pending pair, clearing the pending state
  // and the acute cursor.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(x + 3, 200));
  EXPECT_EQ(d.assignPending, 0);
  for (const auto &r : d.activeAssignments) EXPECT_EQ(r->positioned, 1);
  EXPECT_FALSE(view->ShowsAcuteCursor());
  EXPECT_TRUE(State(cmd::kEditAssignment).enabled);
  EXPECT_TRUE(State(cmd::kClearAssignment).enabled);
}

TEST_F(AppTest, SaveReopenAndRefuseADamagedProject) {
  QTemporaryDir dir;
  KestrelDocument *document = app->Documents()[0];
  document->doc().Te = 12345.5;
  document->doc().SetModifiedFlag(true);
  const QString path = QDir(dir.path()).filePath("band.kst");
  ASSERT_TRUE(document->SaveTo(path));
  // Saving clears the modified flag and gives the document the file's name as its title.
  EXPECT_FALSE(document->doc().IsModified());
  EXPECT_EQ(document->title(), "band.kst");

  // Opening an open project activates its window instead.
  EXPECT_EQ(app->OpenDocument(path), document);
  // Opening a project that is already open adds no second document.
  EXPECT_EQ(app->Documents().size(), 1u);

  document->doc().SetModifiedFlag(false);
  frame().mdiArea()->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app->Documents().empty());
  KestrelDocument *reopened = app->OpenDocument(path);
  ASSERT_NE(reopened, nullptr);
  // Te comes back unchanged from the file, and the reopened document starts unmodified.
  EXPECT_EQ(reopened->doc().Te, 12345.5);
  EXPECT_FALSE(reopened->doc().IsModified());
  // The recent list holds the canonical path, so paths written in different ways compare equal.
  EXPECT_EQ(app->RecentFiles().front(), QFileInfo(path).canonicalFilePath());
  EXPECT_EQ(frame().MenuId(), 129);

  const QString damaged = QDir(dir.path()).filePath("damaged.kst");
  {
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a project");
  }
  host.messages.Clear();
  // A damaged file yields no document; a message is shown, and the one document already open
  // stays.
  EXPECT_EQ(app->OpenDocument(damaged), nullptr);
  EXPECT_FALSE(host.messages.messages.empty()) << "the reader says why";
  EXPECT_EQ(app->Documents().size(), 1u);
}

TEST_F(AppTest, SetDefaultRestoresAndStoresTheFourColours) {
  KestrelDocument *document = app->Documents()[0];
  document->doc().viewColor = 0;
  document->doc().textColor = 0xFF;
  frame().RouteExecute(cmd::kSetDefaultColors);
  // Set Default restores the view and text colours of the document.
  EXPECT_EQ(document->doc().viewColor, kDefaultViewColor);
  EXPECT_EQ(document->doc().textColor, kDefaultTextColor);
  const auto &stored = host.settings.values;
  // The stored values are written under the Version 3.0 section, and all four are checked as exact
  // integers.
  EXPECT_EQ(stored.at({"Version 3.0", "ViewColor"}), 14474460);
  EXPECT_EQ(stored.at({"Version 3.0", "DialogColor"}), 12632256);
  EXPECT_EQ(stored.at({"Version 3.0", "ControlColor"}), 12632256);
  EXPECT_EQ(stored.at({"Version 3.0", "TextColor"}), 0);
}

// Runs a program of poppler-utils on the printed file; its standard output.
QByteArray Poppler(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  // Waits up to 60 seconds. On failure the standard error is shown, and whatever output there is
  // still comes back.
  EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " (poppler-utils)";
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

TEST_F(AppTest, PrintedPageIsTheViewAtThePrintersResolution) {
  QPrinter &shared = SharedPrinter();
  // The shared printer is in landscape, and the test printer copies its page layout so the page
  // geometry matches.
  EXPECT_EQ(shared.pageLayout().orientation(), QPageLayout::Landscape);
  QTemporaryDir dir;
  CKestrelView *view = frame().ActiveView();
  view->resize(640, 400);
  view->doc().plotTitle = "Toy band";
  // A high-resolution PDF printer writes to a file, so the page can be inspected without a real
  // printer.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageLayout(shared.pageLayout());
  const QString file = QDir(dir.path()).filePath("page.pdf");
  printer.setOutputFileName(file);
  view->PrintTo(&printer);
  // Printing a document that was never painted calculates its lines first.
  EXPECT_FALSE(view->doc().transitions.empty()) << "printing a fresh document calculates it";

  // Where the words went, in points on the page: the title, the tick labels
  // and the unit, each at about 10 points high, none off the page.
  Poppler("pdftotext", {"-bbox", file, QDir(dir.path()).filePath("words.html")});
  // pdftotext -bbox writes an HTML file with the page size and one box per word, in points.
  QFile html(QDir(dir.path()).filePath("words.html"));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString boxes = QString::fromUtf8(html.readAll());
  const QRegularExpression pageSize(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
  const auto pageMatch = pageSize.match(boxes);
  ASSERT_TRUE(pageMatch.hasMatch()) << boxes.left(300).toStdString();
  const double pageWidth = pageMatch.captured(1).toDouble();
  const double pageHeight = pageMatch.captured(2).toDouble();
  EXPECT_GT(pageWidth, pageHeight) << "landscape";
  // Captures xMin, yMin, xMax and yMax and then the word's text.
  const QRegularExpression word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  QStringList texts;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const auto m = it.next();
    const QString text = m.captured(5);
    texts << text;
    // The box height must lie between 7 and 16 points for 10-point text that is not stretched.
    const double height = m.captured(4).toDouble() - m.captured(2).toDouble();
    EXPECT_GT(height, 7.0) << text.toStdString();
    EXPECT_LT(height, 16.0) << text.toStdString() << ": 10-point text, not stretched";
    EXPECT_GE(m.captured(1).toDouble(), 0.0) << text.toStdString();
    EXPECT_LE(m.captured(3).toDouble(), pageWidth) << text.toStdString();
    EXPECT_LE(m.captured(4).toDouble(), pageHeight) << text.toStdString();
  }
  EXPECT_TRUE(texts.contains("Toy")) << texts.join(' ').toStdString();
  // The unit appears once, on the single axis.
  EXPECT_EQ(texts.count("cm-1"), 1) << texts.join(' ').toStdString();
  int numbers = 0;
  for (const QString &t : texts)
    numbers += QRegularExpression(R"(^-?[0-9]+(\.[0-9]+)?$)").match(t).hasMatch();
  EXPECT_GE(numbers, 3) << texts.join(' ').toStdString();

  // Rasterised at 50 dpi: the curve runs across the printable width.
  Poppler("pdftoppm", {"-r", "50", "-png", "-singlefile", file, QDir(dir.path()).filePath("page")});
  // At 50 dpi one point is 50 / 72 of a pixel.
  const QImage page(QDir(dir.path()).filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(page.width(), page.height());
  const QRectF printable = shared.pageLayout().paintRect(QPageLayout::Point);
  int left = page.width(), right = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixelColor(x, y).lightness() < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // The printable width in points converted to 50 dpi columns; for example, 720 points give 500
  // columns.
  const double printableColumns = printable.width() * 50.0 / 72.0;
  EXPECT_GT(right - left, 0.95 * printableColumns);
  // The curve spans at least 95 percent of the printable width and at most 2 columns more than it.
  EXPECT_LE(right - left, printableColumns + 2);
}

TEST_F(AppTest, PrintRequestFromTheCommandLinePrintsTheViewAsShown) {
  QTemporaryDir dir;
  const std::string project = QDir(dir.path()).filePath("band.kst").toStdString();
  {
    CKestrelDoc doc(host.platform(), KESTREL_TOY_INI);
    doc.plotTitle = "From the command line";
    // The project is written and its document destroyed before the printing application reads it.
    ASSERT_TRUE(SaveProject(doc, project));
  }
  QPrinter &shared = SharedPrinter();
  const QPrinter::OutputFormat format = shared.outputFormat();
  const QString file = QDir(dir.path()).filePath("printed.pdf");
  // The shared printer is redirected to a PDF file and restored after, so later tests print as
  // before.
  shared.setOutputFormat(QPrinter::PdfFormat);
  shared.setOutputFileName(file);
  CKestrelApp printing(host.platform(), nullptr, KESTREL_TOY_INI);
  // -p prints the project and returns 0 without keeping a window.
  const int status = printing.InitInstance({"kestrel", "-p", QString::fromStdString(project)});
  shared.setOutputFileName(QString());
  shared.setOutputFormat(format);
  EXPECT_EQ(status, 0) << "done, without a window";

  // A whole page: the title and the axis with its unit in 10-point text,
  // and the curve across the printable width.
  const QString text = QString::fromUtf8(Poppler("pdftotext", {"-layout", file, "-"}));
  EXPECT_TRUE(text.contains("From the command line")) << text.toStdString();
  EXPECT_EQ(text.count("cm-1"), 1) << text.toStdString();
  Poppler("pdftoppm", {"-r", "50", "-png", "-singlefile", file, QDir(dir.path()).filePath("page")});
  const QImage page(QDir(dir.path()).filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(page.width(), page.height());
  int left = page.width(), right = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (const QColor c = page.pixelColor(x, y); c.lightness() < 128 && c.hslSaturation() < 64) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  const QRectF printable = shared.pageLayout().paintRect(QPageLayout::Point);
  EXPECT_GT(right - left, 0.95 * printable.width() * 50.0 / 72.0);
}

class PickDialogTest : public ToyDocTest {
 protected:
  AssignmentDialogLists lists;
  void SetUp() override {
    ToyDocTest::SetUp();
    ASSERT_TRUE(doc->Calculate());
    // A tolerance of 1e9 gathers at least four lines around the first one; the list is cut to four
    // so the tests can name fixed rows.
    lists = doc->PickNear(doc->transitions[0].frequency, 1e9);
    ASSERT_GE(lists.assigned.size(), 4u);
    lists.assigned.resize(4);
  }
  void TearDown() override { doc->ApplyPick(false, {}); }
};

TEST_F(PickDialogTest, MovingRowsZeroAndTwoOfFourAndBack) {
  CPickLinesDlg dialog(*doc, PickMode::Pick, lists);
  const std::vector<CAssignment *> r = lists.assigned;
  ASSERT_EQ(dialog.assignedList()->count(), 4);
  EXPECT_EQ(dialog.removedList()->count(), 0);
  EXPECT_EQ(dialog.countText(), "4");
  EXPECT_FALSE(dialog.removeButton()->isEnabled());
  EXPECT_FALSE(dialog.addButton()->isEnabled());
  const QString row0 = dialog.assignedList()->item(0)->text();
  const QString row2 = dialog.assignedList()->item(2)->text();

  dialog.assignedList()->item(2)->setSelected(true);
  // Rows 2 and 0 are selected in that order.
  dialog.assignedList()->item(0)->setSelected(true);
  EXPECT_TRUE(dialog.removeButton()->isEnabled());
  dialog.RemoveSelected();
  AssignmentDialogLists now = dialog.Lists();
  EXPECT_EQ(now.assigned, (std::vector<CAssignment *>{r[1], r[3]}));
  // Moved pairs keep their row order, r0 before r2, whatever order they were selected in.
  EXPECT_EQ(now.removed, (std::vector<CAssignment *>{r[0], r[2]}));
  EXPECT_EQ(dialog.removedList()->item(0)->text(), row0);
  EXPECT_EQ(dialog.removedList()->item(1)->text(), row2);
  EXPECT_EQ(dialog.countText(), "2");
  // Nothing stays selected after the move, so Remove is disabled again.
  EXPECT_FALSE(dialog.removeButton()->isEnabled());

  dialog.removedList()->item(1)->setSelected(true);
  EXPECT_TRUE(dialog.addButton()->isEnabled());
  dialog.AddSelected();
  now = dialog.Lists();
  // Added pairs go to the end of the assigned list.
  EXPECT_EQ(now.assigned, (std::vector<CAssignment *>{r[1], r[3], r[2]}));
  EXPECT_EQ(now.removed, (std::vector<CAssignment *>{r[0]}));
  EXPECT_EQ(dialog.assignedList()->item(2)->text(), row2);
  EXPECT_EQ(dialog.countText(), "3");

  // Nothing selected: nothing moves.
  dialog.RemoveSelected();
  EXPECT_EQ(dialog.Lists().assigned.size(), 3u);
}

TEST_F(PickDialogTest, RowsAndHeaderOfTheToyModel) {
  CPickLinesDlg dialog(*doc, PickMode::Pick, lists);
  EXPECT_EQ(dialog.headerText(),
            "| b, v,>(x) -> | b, v,>(g)  assigned freq.   residual(sim.-exp.)");
  for (int i = 0; i < 4; ++i) {
    const QString row = dialog.assignedList()->item(i)->text();
    // Each row is an upper and a lower state of the form |n,n/2,>, with optional leading % and @
    // markers.
    EXPECT_TRUE(row.contains(QRegularExpression("^%?@?\\|\\d+,\\d+/2,> -> \\|\\d+,\\d+/2,>$")))
        << row.toStdString();
  }
}

TEST_F(PickDialogTest, EditModeOrdersByResidualAndShowsIt) {
  ASSERT_TRUE(doc->ApplyPick(true, lists));
  // The measured frequency equals the calculated frequency of pair 2, so that pair's residual is
  // zero.
  doc->SetMeasuredFrequency(doc->activeAssignments[2]->calcFrequency);
  const AssignmentDialogLists edit = doc->EditAssignment();
  CPickLinesDlg dialog(*doc, PickMode::Edit, edit);
  ASSERT_EQ(dialog.assignedList()->count(), 4);
  double previous = -1.0;
  for (int i = 0; i < 4; ++i) {
    const QString row = dialog.assignedList()->item(i)->text();
    const int at = row.indexOf(" res: ");
    ASSERT_GE(at, 0) << row.toStdString();
    EXPECT_TRUE(row.contains(" a ")) << "every pair is active";
    // The residual is read after " res: ", which is six characters long, and compared by absolute
    // value.
    const double residual = std::fabs(row.mid(at + 6).toDouble());
    EXPECT_GE(residual, previous);
    previous = residual;
  }
  // The zero residual sorts first.
  EXPECT_TRUE(dialog.assignedList()->item(0)->text().endsWith("res: 0.00e+00"));
}

TEST_F(PickDialogTest, LinesIdentifiedListsTheLinesNearTheClick) {
  const CTransition &t = doc->transitions[0];
  // A tolerance of 1e-9 keeps only lines at exactly the first line's frequency.
  CLinesIdentifiedDlg dialog(LinesIdentified(*doc, t.frequency, 1e-9));
  EXPECT_EQ(dialog.upperText(), "| b, v,>");
  EXPECT_EQ(dialog.lowerText(), "| b, v,>");
  const QString list = dialog.listText();
  const auto near = std::count_if(
      doc->transitions.begin(), doc->transitions.end(),
      [&t](const CTransition &u) { return std::fabs(u.frequency - t.frequency) < 1e-9; });
  // The list has one newline per matching line and two # marks per line.
  EXPECT_EQ(list.count('\n'), near);
  EXPECT_TRUE(list.contains(" --> |")) << list.toStdString();
  // The row shows the frequency shifted by Te and the intensity, in %f form.
  EXPECT_TRUE(list.contains(QString::asprintf("  %f  %f ", t.frequency + doc->Te, t.intensity)));
  EXPECT_EQ(list.count('#'), 2 * near);
}

// A picture file of w x h pixels of the view, at a screen's resolution.
Figure Fig(const ViewState &view, int w, int h) { return FigureOfView(view, w, h, kScreenDpi); }

TEST(PictureTest, RenderedDocumentShowsTheCurve) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  // The test is skipped when the build's model cannot be loaded.
  if (!doc.HasModel()) GTEST_SKIP() << "model 1 of the build is not available";
  QTemporaryDir dir;
  ViewState view;
  // Sticks and axis labels are off, so the dark pixels come from the curve.
  view.showSticks = 0;
  view.axesLabels = 0;
  std::string error;
  const std::string png = QDir(dir.path()).filePath("band.png").toStdString();
  ASSERT_TRUE(RenderProjectPicture(doc, view, png, Fig(view, 640, 360), {0, 0, 640, 360}, error))
      << error;
  QImage image(QString::fromStdString(png));
  ASSERT_EQ(image.size(), QSize(640, 360));
  // The background is white paper; the curve (black) rises from its
  // baseline somewhere.
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
  int dark = 0, raised = 0;
  // The baseline is taken at 97 percent of the height, row 349. Raised pixels lie more than 20
  // rows above it, so the curve must leave the baseline.
  const int baseline = static_cast<int>(0.97 * 360);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() < 60) {
        ++dark;
        if (y < baseline - 20) ++raised;
      }
  // More dark pixels than one row's width, so something beyond a single line is drawn.
  EXPECT_GT(dark, 640);
  EXPECT_GT(raised, 10);

  for (const char *name : {"band.svg", "band.pdf"}) {
    const QString file = QDir(dir.path()).filePath(name);
    ASSERT_TRUE(RenderProjectPicture(doc, view, file.toStdString(), Fig(view, 640, 360),
                                     {0, 0, 640, 360}, error))
        << error;
    // Vector files of more than 500 bytes hold a drawing, not only a header.
    EXPECT_GT(QFileInfo(file).size(), 500) << name;
  }
  // A zero width, an unknown extension and a missing folder each fail; the last sets the
  // cannot-be-written error.
  EXPECT_FALSE(RenderProjectPicture(doc, view, png, Fig(view, 0, 360), {0, 0, 0, 360}, error));
  EXPECT_FALSE(RenderProjectPicture(doc, view, QDir(dir.path()).filePath("x.abc").toStdString(),
                                    Fig(view, 64, 64), {0, 0, 64, 64}, error));
  EXPECT_FALSE(RenderProjectPicture(doc, view,
                                    QDir(dir.path()).filePath("no-such-folder/x.png").toStdString(),
                                    Fig(view, 64, 64), {0, 0, 64, 64}, error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;

  // A picture that cannot be drawn leaves an earlier file as it was, in
  // every format (a vector file is not opened before there is a picture).
  doc.transitions.clear();
  // Each earlier file is read first, so that a failed render can be shown to leave its bytes as
  // they were.
  for (const char *name : {"band.png", "band.svg", "band.pdf"}) {
    QFile file(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_FALSE(RenderProjectPicture(doc, view, file.fileName().toStdString(), Fig(view, 64, 64),
                                      {0, 0, 64, 64}, error));
    // A document without lines fails with this message in every format.
    EXPECT_EQ(error, "the document has no simulated lines to draw") << name;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << name;
  }
}

}  // namespace
}  // namespace kestrel::ui::test
