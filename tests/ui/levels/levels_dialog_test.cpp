// The two dialogs driven headless: their controls, the constraint editor,
// "Show" and paging, the exports' save requests, "RGB", the diagram frame
// and the closing rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "tests/ui/levels/levels_fixture.h"
#include "ui/levels/levels_info_dlg.h"

namespace kestrel::test {
namespace {

using ui::CLevelsInfoDlg;
using ui::CQNSelectDlg;

// Tries each widget kind in turn and returns the text it shows; check boxes, radio and push
// buttons all go through QAbstractButton, and any other kind, such as a list or the diagram frame,
// yields an empty string, which is why control 1080 is only checked for existence.
QString ControlText(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
  if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
  if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
  if (auto *p = qobject_cast<QPlainTextEdit *>(w)) return p->toPlainText();
  return {};
}

// A null or non-list widget gives an empty list, since the loop condition tests list before
// calling count().
QStringList ListLines(QWidget *w) {
  QStringList lines;
  auto *list = qobject_cast<QListWidget *>(w);
  for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// Open dereferences doc, so each test calls ToyDoc first; calling Open again drops the previous
// dialog and builds a new one from the document's current state.
class LevelsDialogTest : public LevelsDocTest {
 protected:
  std::unique_ptr<CLevelsInfoDlg> dialog;

  void Open() { dialog = std::make_unique<CLevelsInfoDlg>(*doc); }
  // EXPECT rather than ASSERT so the helper can still return a value: a missing control is
  // reported with its id, and the caller gets null to check.
  QWidget *Ctl(int id) {
    QWidget *w = dialog->Control(id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  void Click(int id) {
    // The ASSERT returns only from this helper, so the test continues after a control that is not
    // a button.
    auto *b = qobject_cast<QAbstractButton *>(Ctl(id));
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Sets the text directly, with no key events, so only later reads of the field see it.
  void SetText(int id, const QString &text) {
    auto *e = qobject_cast<QLineEdit *>(Ctl(id));
    ASSERT_NE(e, nullptr) << id;
    e->setText(text);
  }
};

// For each control, checks its text, its enabled state and that its "controlId" property equals
// the id it was looked up by.
TEST_F(LevelsDialogTest, ControlsWithTheirIdsTextsAndStartState) {
  ToyDoc(1);
  Open();
  EXPECT_EQ(dialog->windowTitle(), "Get Energy Levels Info");
  EXPECT_FALSE(dialog->windowIcon().isNull());
  struct Case {
    int id;
    const char *text;
    bool enabled;
  } cases[] = {
      {1005, "Energy", true},
      {1066, "0", true},
      {1067, "0", true},
      {1070, "Transitions", true},
      {1071, "Excited States", true},
      {1072, "Ground States", true},
      {1089, "Project selection", true},
      {1090, "RGB", true},
      {1074, "Show", true},
      {1081, "Export Info", true},
      {1088, "Export Stick Plot", true},
      {1025, "", true},
      {1082, "Ex:| b, v,", true},
      {1083, "Gr:| b, v,", true},
      {1084, "Next", false},
      {1085, "Prev", false},
      {1086, "", false},
      {1087, "", true},
      {1, "OK", true},
  };
  for (const Case &c : cases) {
    // Adds the control id to every failure reported inside this iteration.
    SCOPED_TRACE(c.id);
    QWidget *w = Ctl(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ControlText(w), QString::fromLatin1(c.text));
    EXPECT_EQ(w->isEnabled(), c.enabled);
    EXPECT_EQ(w->property("controlId").toInt(), c.id);
  }
  EXPECT_NE(Ctl(1080), nullptr);
  EXPECT_TRUE(qobject_cast<QRadioButton *>(Ctl(1070))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton *>(Ctl(1005))->isChecked());
  EXPECT_FALSE(qobject_cast<QCheckBox *>(Ctl(1089))->isChecked());
  EXPECT_TRUE(qobject_cast<QPlainTextEdit *>(Ctl(1025))->isReadOnly());
  // Both lists start with one line per quantum number; only "v" shows "/2", its base being 2 in
  // the toy model.
  EXPECT_EQ(ListLines(Ctl(1021)), (QStringList{"b  not used  0  0", "v  not used  0/2  0/2"}));
  EXPECT_EQ(ListLines(Ctl(1069)), (QStringList{"b  not used  0  0", "v  not used  0/2  0/2"}));
}

TEST_F(LevelsDialogTest, EnergyRadioFlipsOnEveryClick) {
  ToyDoc(1);
  Open();
  auto *energy = qobject_cast<QRadioButton *>(Ctl(1005));
  // Each click flips energyLimited, 1 then 0 then 1, and the button's checked state follows,
  // unlike a plain radio button that stays checked.
  for (int expected : {1, 0, 1}) {
    Click(1005);
    EXPECT_EQ(dialog->browser().query.energyLimited, expected);
    EXPECT_EQ(energy->isChecked(), expected == 1);
  }
}

TEST_F(LevelsDialogTest, ConstraintEditorShowsBaseAndStoresOnlyOnOk) {
  ToyDoc(1);
  Open();
  // Line 1 of the upper list, "v" with base 2: OR, 5/2 .. 1/2.
  dialog->runQNSelect = [](CQNSelectDlg &editor) {
    // EditConstraint hands the editor to runQNSelect instead of running it modally; the lambda
    // plays the user and returns the editor's result.
    EXPECT_EQ(editor.windowTitle(), "Select by Quantum Numbers");
    EXPECT_EQ(ControlText(editor.Control(1075)), "v");
    EXPECT_EQ(ControlText(editor.Control(1078)), "/2");
    EXPECT_EQ(ControlText(editor.Control(1079)), "/2");
    EXPECT_TRUE(qobject_cast<QRadioButton *>(editor.Control(1005))->isChecked());
    EXPECT_EQ(ControlText(editor.Control(1006)), "AND");
    // Upper 5 and lower 1 on a base-2 line appear in the list as "5/2" and "1/2"; button 1007
    // selects OR.
    qobject_cast<QLineEdit *>(editor.Control(1076))->setText("5");
    qobject_cast<QLineEdit *>(editor.Control(1077))->setText("1");
    qobject_cast<QRadioButton *>(editor.Control(1007))->setChecked(true);
    editor.accept();
    return editor.result();
  };
  dialog->EditConstraint(true, 1);
  EXPECT_EQ(ListLines(Ctl(1021)), (QStringList{"b  not used  0  0", "v  OR  5/2  1/2"}));
  // Only the maximum, as stored, is read back here: 5, not 5/2.
  EXPECT_EQ(dialog->browser().query.upperLogic[1], kLogicOr);
  EXPECT_EQ(dialog->browser().query.upperMax[1], 5);

  // Ground line 0, base 1: no base texts; Cancel changes nothing.
  dialog->runQNSelect = [](CQNSelectDlg &editor) {
    EXPECT_EQ(ControlText(editor.Control(1078)), "");
    qobject_cast<QLineEdit *>(editor.Control(1076))->setText("9");
    qobject_cast<QRadioButton *>(editor.Control(1006))->setChecked(true);
    editor.reject();
    return editor.result();
  };
  // A rejected editor leaves the ground list exactly as it was, although a field and the logic
  // were changed inside it.
  dialog->EditConstraint(false, 0);
  EXPECT_EQ(ListLines(Ctl(1069)), (QStringList{"b  not used  0  0", "v  not used  0/2  0/2"}));

  // The editor opens with the stored values; a non-integer keeps it open.
  dialog->runQNSelect = [this](CQNSelectDlg &editor) {
    // The editor opens with the stored maximum 5 and the OR choice from the first edit.
    EXPECT_EQ(ControlText(editor.Control(1076)), "5");
    EXPECT_TRUE(qobject_cast<QRadioButton *>(editor.Control(1007))->isChecked());
    qobject_cast<QLineEdit *>(editor.Control(1077))->setText("one");
    // "one" fails validation: accept() leaves the result Rejected and posts the message, and the
    // same editor can be filled again and accepted.
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Please enter an integer."}));
    qobject_cast<QLineEdit *>(editor.Control(1077))->setText("-3");
    qobject_cast<QRadioButton *>(editor.Control(1006))->setChecked(true);
    editor.accept();
    return editor.result();
  };
  dialog->EditConstraint(true, 1);
  // A negative value is taken: -3 on a base-2 line shows as "-3/2".
  EXPECT_EQ(ListLines(Ctl(1021)), (QStringList{"b  not used  0  0", "v  AND  5/2  -3/2"}));
}

TEST_F(LevelsDialogTest, DoubleClickOpensTheEditorForThatLine) {
  ToyDoc(1);
  Open();
  QString seen;
  // The hook returns Rejected, so nothing is stored; it only records which line's name the editor
  // showed.
  dialog->runQNSelect = [&seen](CQNSelectDlg &editor) {
    seen = ControlText(editor.Control(1075));
    return static_cast<int>(QDialog::Rejected);
  };
  auto *list = qobject_cast<QListWidget *>(Ctl(1069));
  // The signal is emitted directly, with no mouse events; item 1 of the ground list is "v".
  emit list->itemDoubleClicked(list->item(1));
  EXPECT_EQ(seen, "v");
}

TEST_F(LevelsDialogTest, ShowListsPagesAndCounts) {
  // Nine blocks give enough transitions for two pages.
  ToyDoc(9);
  Open();
  Click(1074);
  const app::LevelBrowser &browser = dialog->browser();
  ASSERT_EQ(browser.pageCount(), 2);
  // With the default constraints, every transition of the document is listed and counted.
  EXPECT_EQ(ControlText(Ctl(1087)), QString::number(doc->transitions.size()));
  auto *page = qobject_cast<QLineEdit *>(Ctl(1086));
  auto *text = qobject_cast<QPlainTextEdit *>(Ctl(1025));
  auto pageText = [&browser](int p) {
    // The pages are compared with their '\r' characters removed, so the text box's plain text is
    // checked against the listing without CR.
    return QString::fromStdString(browser.listing().Page(p)).remove('\r');
  };
  EXPECT_EQ(page->text(), "1");
  EXPECT_TRUE(page->isEnabled());
  EXPECT_TRUE(Ctl(1084)->isEnabled());
  EXPECT_FALSE(Ctl(1085)->isEnabled());
  EXPECT_EQ(text->toPlainText(), pageText(1));

  Click(1084);
  EXPECT_EQ(page->text(), "2");
  EXPECT_FALSE(Ctl(1084)->isEnabled());
  EXPECT_TRUE(Ctl(1085)->isEnabled());
  EXPECT_EQ(text->toPlainText(), pageText(2));

  Click(1085);
  EXPECT_EQ(page->text(), "1");
  EXPECT_TRUE(Ctl(1084)->isEnabled());
  EXPECT_FALSE(Ctl(1085)->isEnabled());

  // A short listing: one page, box disabled, both buttons off.
  qobject_cast<QRadioButton *>(Ctl(1072))->setChecked(true);
  // Switching to Ground States and pressing Show again rebuilds the listing: 18 lines fit on one
  // page, one '\n' in the box per line.
  Click(1074);
  EXPECT_EQ(page->text(), "1");
  EXPECT_FALSE(page->isEnabled());
  EXPECT_FALSE(Ctl(1084)->isEnabled());
  EXPECT_FALSE(Ctl(1085)->isEnabled());
  EXPECT_EQ(ControlText(Ctl(1087)), "18");
  EXPECT_EQ(text->toPlainText().count('\n'), 18);
}

TEST_F(LevelsDialogTest, MaximumBelowMinimumIsRefusedWithTheWindowOff) {
  ToyDoc(1);
  Open();
  // Shown so that focus moves can be observed through QApplication::focusWidget.
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  Click(1074);
  const QString listed = ControlText(Ctl(1025));
  ASSERT_FALSE(listed.isEmpty());
  // 1066 takes 10 and 1067 takes 20: refused, with the earlier listing and its count of 4 left in
  // place, focus moved to 1066 and no busy cursor left behind.
  SetText(1066, "10");
  SetText(1067, "20");
  Ctl(1067)->setFocus();
  Click(1074);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Check energy constrains"}));
  EXPECT_EQ(ControlText(Ctl(1025)), listed);
  EXPECT_EQ(ControlText(Ctl(1087)), "4");
  EXPECT_EQ(QApplication::focusWidget(), Ctl(1066));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Not a number: said so, nothing listed anew.
  host.messages.Clear();
  // Text that does not parse as a number gets its own message and also keeps the old listing.
  SetText(1066, "ten");
  Click(1074);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Please enter a number."}));
  EXPECT_EQ(ControlText(Ctl(1025)), listed);
  dialog->hide();
}

TEST_F(LevelsDialogTest, ExportsAskForTheirFilesAndWriteThem) {
  ToyDoc(1);
  Open();
  QTemporaryDir dir;
  std::vector<ui::SaveFileRequest> requests;
  QString answer = dir.filePath("States.sti");
  // Replaces the file dialog: every request is recorded and answered with the current answer, so
  // changing answer between clicks picks each export's file.
  dialog->chooseSaveFile = [&](const ui::SaveFileRequest &r) {
    requests.push_back(r);
    return answer;
  };
  // Show comes first, so both exports have a listing to write.
  Click(1074);
  Click(1081);
  answer = dir.filePath("Stickplot.dat");
  Click(1088);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].defaultSuffix, "sti");
  EXPECT_EQ(requests[0].defaultName, "States");
  EXPECT_EQ(requests[0].filters.value(0), "State info files (*.sti)");
  EXPECT_EQ(requests[1].defaultSuffix, "dat");
  EXPECT_EQ(requests[1].defaultName, "Stickplot");
  EXPECT_EQ(requests[1].filters.value(0), "Data files (*.dat)");
  const std::string info = ReadFile(dir.filePath("States.sti").toStdString());
  EXPECT_NE(info.find("\r\nYou are recording info about Transitions\r\n|"), std::string::npos);
  // CrlfLines also fails the test on any bare line feed in the stick plot.
  EXPECT_EQ(CrlfLines(ReadFile(dir.filePath("Stickplot.dat").toStdString())).size(), 12u);

  // Cancelled: nothing written, nothing said.
  answer.clear();
  // An empty answer counts as a cancel: nothing is written and no message is posted.
  Click(1088);
  EXPECT_TRUE(Messages().empty());
  // A path in a folder that does not exist makes the write fail, and the message adds the system's
  // error text.
  answer = dir.filePath("missing/x.dat");
  Click(1088);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Cannot write in a file\n" +
                                                  answer.toStdString() +
                                                  ": No such file or directory"}));
}

TEST_F(LevelsDialogTest, DiagramFramePaintsTheSingleLineInThePenColour) {
  ToyDoc(1);
  // 0xDCDCDC is the background (220, 220, 220) expected away from the line.
  doc->viewColor = 0xDCDCDC;
  doc->colorIndex = 4;  // red in the diagram's own table
  Open();
  dialog->runQNSelect = nullptr;
  // One transition: upper v = 3/2 of block 0 to lower v = 1/2 of block 0.
  dialog->browser().SetConstraint(true, 1, kLogicAnd, 3, 3);
  dialog->browser().SetConstraint(false, 1, kLogicAnd, 1, 1);
  Click(1074);
  ASSERT_EQ(dialog->browser().listedLines(), 1);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QWidget *frame = Ctl(1080);
  const int w = frame->width(), h = frame->height();
  ASSERT_GT(h, 100);
  const QImage image = frame->grab().toImage();
  // grab() returns device pixels, so logical coordinates are scaled by the ratio.
  const int dpr = static_cast<int>(image.devicePixelRatio());
  auto at = [&](int x, int y) { return image.pixelColor(x * dpr, y * dpr); };
  // At the centre, from the bottom up to 90 % of the height.
  const int top = h - static_cast<int>(h * 0.9);
  EXPECT_EQ(at(w / 2, h - 1), QColor(255, 0, 0));
  EXPECT_EQ(at(w / 2, top), QColor(255, 0, 0));
  EXPECT_EQ(at(w / 2, top - 2), QColor(220, 220, 220));
  EXPECT_EQ(at(w / 4, h / 2), QColor(220, 220, 220));
  dialog->hide();
}

TEST_F(LevelsDialogTest, RgbChoosesTheHighlightColour) {
  ToyDoc(1);
  Open();
  QColor offered;
  dialog->chooseColor = [&offered](const QColor &initial) -> std::optional<QColor> {
    offered = initial;
    return QColor(10, 20, 30);
  };
  Click(1090);
  // The editor is offered cyan by default; the chosen colour (10, 20, 30) is stored as 0x1E140A,
  // red in the low byte and blue in the high one.
  EXPECT_EQ(offered, QColor(0, 255, 255));
  EXPECT_EQ(dialog->browser().query.color, 0x1E140Au);
  dialog->chooseColor = [](const QColor &) -> std::optional<QColor> { return std::nullopt; };
  // A cancelled colour choice returns nullopt and keeps the stored colour.
  Click(1090);
  EXPECT_EQ(dialog->browser().query.color, 0x1E140Au);
}

TEST_F(LevelsDialogTest, ClosingInTransitionsKeepsTheSelectionForTheHighlight) {
  ToyDoc(3);
  Open();
  int redraws = 0;
  // Counts the document's redraw notifications; closing with OK must send exactly one.
  doc->AddUpdateListener([&redraws] { ++redraws; });
  dialog->browser().SetConstraint(true, 0, kLogicOr, 1, 1);
  Click(1005);
  // Limits two units either side of Te; 1066 takes the higher value.
  SetText(1066, QString::number(doc->Te + 2.0, 'f', 4));
  SetText(1067, QString::number(doc->Te - 2.0, 'f', 4));
  qobject_cast<QCheckBox *>(Ctl(1089))->setChecked(true);
  Click(1074);
  const std::vector<int> listed = dialog->browser().selection();
  ASSERT_FALSE(listed.empty());
  Click(1);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->selectionChanged());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(redraws, 1);
  ASSERT_TRUE(doc->levelSelection);
  EXPECT_EQ(doc->levelSelection->project, 1);
  EXPECT_EQ(doc->levelSelection->energyLimited, 1);
  // 0xFFFF00 in that same byte order is cyan, the colour offered before any RGB choice.
  EXPECT_EQ(doc->levelSelection->color, 0xFFFF00u);
  std::vector<int> highlighted;
  // Re-runs the kept filter over every transition; the matching indices must equal those the
  // browser listed.
  for (std::size_t i = 0; i < doc->transitions.size(); ++i)
    if (MatchesTransition(*doc->levelSelection, doc->transitions[i], *doc))
      highlighted.push_back(static_cast<int>(i));
  EXPECT_EQ(highlighted, listed);

  // Reopened, the browser starts from the kept selection.
  Open();
  // A new dialog restores the radio, the check box and the constraint lines from levelSelection.
  EXPECT_TRUE(qobject_cast<QRadioButton *>(Ctl(1005))->isChecked());
  EXPECT_TRUE(qobject_cast<QCheckBox *>(Ctl(1089))->isChecked());
  EXPECT_EQ(ListLines(Ctl(1021)).value(0), "b  OR  1  1");
  // The energy field comes back formatted with up to 15 significant digits, not the 4 decimals
  // typed in.
  EXPECT_EQ(ControlText(Ctl(1066)), QString::number(doc->Te + 2.0, 'g', 15));
}

TEST_F(LevelsDialogTest, ClosingInExcitedStatesKeepsThePreviousFilter) {
  ToyDoc(1);
  // The document already holds a filter; a dialog closed outside Transitions must leave it
  // untouched.
  doc->levelSelection = std::make_unique<LevelFilter>(2, 2);
  doc->levelSelection->groundLogic[1] = kLogicAnd;
  doc->levelSelection->groundMax[1] = 3;
  Open();
  dialog->browser().SetConstraint(false, 1, kLogicOr, 1, 1);
  qobject_cast<QRadioButton *>(Ctl(1071))->setChecked(true);
  // reject() takes the same path as Escape or the close button, and the message names the
  // "Transitions" radio button.
  dialog->reject();  // closing by Escape or the window's close button
  EXPECT_FALSE(dialog->selectionChanged());
  EXPECT_EQ(
      Messages(),
      (std::vector<std::string>{"Selection is not accepted, check \"Transitions\" radio-box"}));
  EXPECT_EQ(doc->levelSelection->groundLogic[1], kLogicAnd);
  EXPECT_EQ(doc->levelSelection->groundMax[1], 3);
}

TEST_F(LevelsDialogTest, GetInfoNeedsAModel) {
  // An ini path that does not exist gives a document with no model.
  doc = std::make_unique<CKestrelDoc>(host.platform(), "/nonexistent/kestrel.ini");
  ASSERT_FALSE(doc->HasModel());
  host.messages.Clear();
  // Without a model the command returns false and creates no selection.
  EXPECT_FALSE(ui::GetInfoCommand(nullptr, *doc));
  EXPECT_FALSE(doc->levelSelection);
}

}  // namespace
}  // namespace kestrel::test
