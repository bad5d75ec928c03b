// The dialog commands as the program runs them: their enabled and checked
// states through the routing chain, and each command reaching its dialog
// and carrying out what the dialog answered.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include "modal_driver.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/export_picture_dlg.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "app_window_fixture.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {
namespace {

// Test fixture whose helpers drive commands through the frame's routing chain, the same way menu
// items and buttons reach them.
class WiringTest : public AppWindowTest {
 public:
  // Asks the routing chain for the state without touching any QAction; UpdateCommandUI is what
  // copies states onto the actions.
  CommandState State(int id) { return frame().RouteUpdate(id); }

  // Runs command id and answers its first dialog with answer; returns the
  // caption of that dialog, empty when none showed.
  QString RunAnswering(int id, const std::function<void(QWidget *)> &answer) {
    QString caption;
    // The handler must be in place before RouteExecute, because the dialog runs modally inside
    // that call and would block until answered.
    auto answered = WhenModal([&caption, &answer](QWidget *w) {
      caption = w->windowTitle();
      answer(w);
    });
    frame().RouteExecute(id);
    // answered is read only after RouteExecute returns; when no modal widget appeared the caption
    // stays unset and an empty string is returned.
    return *answered ? caption : QString();
  }
};

// Puts text into the n-th line edit of a dialog (in creation order).
void Type(QWidget *dialog, int n, const QString &text) {
  const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
  // An ASSERT inside a void helper ends only this function; the calling test goes on and reports
  // the failure.
  ASSERT_LT(n, fields.size());
  fields[n]->setText(text);
}

TEST_F(WiringTest, DialogCommandsAreEnabledByTheirRules) {
  const struct {
    int id;
    bool enabled, checked;
  } rules[] = {
      {cmd::kMolConstants, true, false},
      {cmd::kParameters, true, false},
      {cmd::kTheorOffset, true, false},
      {cmd::kExperOffset, true, false},
      {cmd::kMemory, true, false},
      {cmd::kPlotTag, true, false},
      {cmd::kGraphColor, true, false},
      {cmd::kImportData, true, false},
      {cmd::kExportSpectrum, true, false},
      {cmd::kExportStickPlot, true, false},
      {cmd::kExportAssignment, true, false},
      {cmd::kStartFit, false, false},
      {cmd::kNormalDerivatives, false, false},
      {cmd::kNumericalDerivatives, true, false},
      {cmd::kGetInfo, true, false},
  };
  // Streaming the id into each expectation names the command whose rule failed.
  for (const auto &r : rules) {
    const CommandState s = State(r.id);
    EXPECT_EQ(s.enabled, r.enabled) << r.id;
    EXPECT_EQ(s.checked, r.checked) << r.id;
  }
  // The idle refresh carries the states to menu items and buttons.
  frame().UpdateCommandUI();
  EXPECT_TRUE(frame().Action(cmd::kMolConstants)->isEnabled());
  EXPECT_FALSE(frame().Action(cmd::kStartFit)->isEnabled());

  // Numerical derivatives: checked, and Normal derivatives becomes possible.
  RunAnswering(cmd::kNumericalDerivatives, Reject);
  EXPECT_TRUE(State(cmd::kNumericalDerivatives).checked);
  EXPECT_TRUE(State(cmd::kNormalDerivatives).enabled);
  EXPECT_FALSE(State(cmd::kNormalDerivatives).checked);
  // Normal derivatives sets the flag back to 0, and afterwards it is disabled again, so it is only
  // offered while numerical derivatives are on.
  frame().RouteExecute(cmd::kNormalDerivatives);
  EXPECT_EQ(doc().numericalDerivatives, 0);
  EXPECT_FALSE(State(cmd::kNormalDerivatives).enabled);

  // Start fit: a flagged constant and more positioned lines than flags.
  ASSERT_GE(doc().transitions.size(), 2u);
  // Clears every flag and then flags only the first constant, so the fit rule sees exactly one
  // flagged constant.
  doc().fitFlags.assign(doc().fitFlags.size(), 0);
  doc().fitFlags[0] = 1;
  for (int i = 0; i < 2; ++i) {
    const double f = doc().transitions[static_cast<std::size_t>(i)].frequency;
    // The tolerance of 1e-9 selects only the lines at exactly this transition's frequency.
    const AssignmentDialogLists lists = doc().PickNear(f, 1e-9);
    ASSERT_FALSE(lists.empty());
    doc().ApplyPick(true, lists);
    // A picked line without a measured position does not yet count toward the fit.
    EXPECT_FALSE(State(cmd::kStartFit).enabled) << "the position is still missing";
    // What the positioning click does.
    doc().SetMeasuredFrequency(f + 0.01);
    doc().assignPending = 0;
  }
  // Two positioned lines against one flag meet the rule "more positioned lines than flags".
  EXPECT_TRUE(State(cmd::kStartFit).enabled);
  doc().fitFlags[0] = 0;
  EXPECT_FALSE(State(cmd::kStartFit).enabled) << "nothing flagged";
}

TEST_F(WiringTest, EachCommandReachesItsDialogAndAppliesTheAnswer) {
  QTemporaryDir dir;
  const QString dataFile = QDir(dir.path()).filePath("trace.dat");
  {
    // Three x/y rows with CRLF endings, enough for the import to build one trace.
    QFile f(dataFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1.0 0.5\r\n2.0 1.0\r\n3.0 0.25\r\n");
  }
  const struct Case {
    const char *name;
    int id;
    const char *caption;
    std::function<void(QWidget *)> answer;
    std::function<bool(WiringTest &)> check;
  } cases[] = {
      {"constants, cancelled", cmd::kMolConstants, "Molecular constants", Reject,
       [](WiringTest &t) { return !t.doc().IsModified(); }},
      {"parameters recalculate on OK", cmd::kParameters, "Change parameters", Accept,
       [](WiringTest &t) { return t.doc().IsModified(); }},
      {"theoretical offset", cmd::kTheorOffset, "Dialog",
       [](QWidget *w) {
         Type(w, 0, "0.25");
         Type(w, 1, "0.75");
         Accept(w);
       },
       [](WiringTest &t) {
         // Exact comparison holds because 0.25 and 0.75 are exactly representable as doubles.
         return t.view().state().theorOffset == 0.25 && t.view().state().theorScale == 0.75;
       }},
      {"experimental offset, cancelled", cmd::kExperOffset, "Dialog",
       [](QWidget *w) {
         Type(w, 0, "0.5");
         Reject(w);
       },
       [](WiringTest &t) { return t.view().state().expOffset == ViewState{}.expOffset; }},
      {"memory", cmd::kMemory, "Dialog",
       [](QWidget *w) {
         Type(w, 0, "20000");
         Accept(w);
       },
       [](WiringTest &t) { return t.doc().memorySize == 20000; }},
      {"plot title", cmd::kPlotTag, "Plot title",
       [](QWidget *w) {
         Type(w, 0, "Band A");
         Accept(w);
       },
       [](WiringTest &t) { return t.doc().plotTitle == "Band A"; }},
      {"graph colour", cmd::kGraphColor, "Choose the color",
       [](QWidget *w) {
         qobject_cast<QRadioButton *>(dialogs::FindControl(w, 1007))->click();
         Accept(w);
       },
       [](WiringTest &t) { return t.doc().colorIndex == 3; }},
      {"import data files", cmd::kImportData, "Add your data file",
       [dataFile](QWidget *w) {
         auto *dlg = qobject_cast<dialogs::CAddDataFileDlg *>(w);
         dlg->nameField()->setText(dataFile);
         dlg->AddTyped();
         Accept(w);
       },
       [](WiringTest &t) { return t.doc().traceCount == 1 && t.doc().dataFiles.size() == 1; }},
      {"level browser closed in Transitions", cmd::kGetInfo, "Get Energy Levels Info", Accept,
       [](WiringTest &t) { return static_cast<bool>(t.doc().levelSelection); }},
      {"numerical derivatives", cmd::kNumericalDerivatives, "Set constant increment",
       [](QWidget *w) {
         Type(w, 0, "0.002");
         Accept(w);
       },
       [](WiringTest &t) {
         // 0.002 parsed from text yields the same double as the literal, so == is sound here.
         return t.doc().numericalDerivatives == 1 && t.doc().constIncrement == 0.002;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the modified flag before each case means the IsModified checks see only that
    // case's own command.
    doc().SetModifiedFlag(false);
    // An empty caption, meaning no dialog appeared, differs from every expected caption and fails
    // the case.
    EXPECT_EQ(RunAnswering(c.id, c.answer), c.caption);
    EXPECT_TRUE(c.check(*this));
    // A dialog that stayed open would still be the active modal widget here.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed";
  }
  // Import showed the whole spectrum with the trace in it.
  EXPECT_LE(view().state().xMin, 1.0 - doc().Te);
}

// The save chooser is replaced so that each export writes to "<offered name>.out" in a temporary
// directory, with no user input.
TEST_F(WiringTest, ExportsWriteThroughTheSaveChooser) {
  QTemporaryDir dir;
  QString offeredName;
  dialogs::CurrentFileChoosers().saveFile = [&](QWidget *, const QString &name, const QString &,
                                                const QString &) {
    offeredName = name;
    return QDir(dir.path()).filePath(name + ".out");
  };
  const struct {
    int id;
    const char *name;
  } exports[] = {{cmd::kExportSpectrum, "Spectrum"},
                 {cmd::kExportStickPlot, "Sticks"},
                 {cmd::kExportAssignment, "assignment"}};
  for (const auto &e : exports) {
    frame().RouteExecute(e.id);
    // Each export offers its own default file name to the chooser.
    EXPECT_EQ(offeredName, e.name);
    QFile written(QDir(dir.path()).filePath(QString(e.name) + ".out"));
    EXPECT_TRUE(written.exists()) << e.name;
    EXPECT_GT(written.size(), 0) << e.name;
  }
}

// The chooser returns the SVG path on its first two calls and an empty string, meaning Cancel,
// from the third call on.
TEST_F(WiringTest, ExportPictureAsksItsChoicesThenGoesThroughTheSaveChooser) {
  QTemporaryDir dir;
  const QString svg = QDir(dir.path()).filePath("picture.svg");
  QString offeredName, offeredSuffix, offeredFilter;
  int offered = 0;
  dialogs::CurrentFileChoosers().saveFile = [&](QWidget *, const QString &name,
                                                const QString &suffix, const QString &filter) {
    offeredName = name;
    offeredSuffix = suffix;
    offeredFilter = filter;
    return ++offered <= 2 ? svg : QString();
  };
  // The first time: the defaults, changed to a small picture without axis
  // at 150 dpi, titled.
  int asked = 0;
  PictureChoices shown;
  // runDialog stands in for the modal run: it edits the choices dialog, accepts it and returns the
  // dialog's result code.
  view().runDialog = [&](QDialog &dialog) {
    auto *choose = dynamic_cast<CExportPictureDlg *>(&dialog);
    EXPECT_NE(choose, nullptr);
    // Returning Rejected for any other dialog stops the export instead of leaving it waiting.
    if (choose == nullptr) return int(QDialog::Rejected);
    ++asked;
    shown = choose->Choices();
    choose->widthField()->setValue(800);
    choose->heightField()->setValue(400);
    choose->dpiField()->setValue(150);
    choose->axisBox()->setChecked(false);
    choose->titleBox()->setChecked(true);
    choose->titleField()->setText("Toy band");
    choose->accept();
    return choose->result();
  };
  frame().RouteExecute(cmd::kExportPicture);
  ASSERT_EQ(asked, 1);
  EXPECT_EQ(shown.width, 1200);
  EXPECT_EQ(shown.axis, 1) << "pictures show the axis unless told otherwise";
  // The chooser is offered a png name and suffix, but its filter also lists svg, and the .svg path
  // it returns produces an SVG file.
  EXPECT_TRUE(offeredName.endsWith(".png")) << offeredName.toStdString();
  EXPECT_EQ(offeredSuffix, "png");
  EXPECT_TRUE(offeredFilter.contains("*.svg")) << offeredFilter.toStdString();
  QFile written(svg);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  written.close();
  // The viewBox carries the pixel size, 800 x 400, while the width attribute carries the physical
  // size.
  EXPECT_TRUE(bytes.contains("viewBox=\"0 0 800 400\""));
  // 800 pixels at 150 dpi are 135.47 mm.
  EXPECT_TRUE(bytes.contains("width=\"135.4")) << bytes.left(400).toStdString();
  EXPECT_TRUE(bytes.contains("Toy band"));
  EXPECT_FALSE(bytes.contains("cm-1")) << "no axis";
  // No overwrite question the first time, because picture.svg did not exist yet.
  EXPECT_TRUE(host.messages.questions.empty());
  // Remembered in the settings store, and offered again the next time.
  const auto &stored = host.settings.values;
  EXPECT_EQ(stored.at({kPictureSection, "Width"}), 800);
  EXPECT_EQ(stored.at({kPictureSection, "Dpi"}), 150);
  EXPECT_EQ(stored.at({kPictureSection, "Axis"}), 0);

  // An existing picture is asked about; No brings the chooser back.
  host.messages.defaultAnswer = false;
  view().runDialog = [&](QDialog &dialog) {
    auto *choose = dynamic_cast<CExportPictureDlg *>(&dialog);
    if (choose == nullptr) return int(QDialog::Rejected);
    shown = choose->Choices();
    choose->accept();
    return choose->result();
  };
  frame().RouteExecute(cmd::kExportPicture);
  // The second dialog opens with the choices stored by the first export rather than with the
  // defaults.
  EXPECT_EQ(shown.width, 800);
  EXPECT_EQ(shown.height, 400);
  EXPECT_EQ(shown.dpi, 150);
  EXPECT_EQ(shown.axis, 0);
  EXPECT_EQ(offered, 3);
  ASSERT_EQ(host.messages.questions.size(), 1u);
  EXPECT_EQ(host.messages.questions[0].caption, "Save As");

  // Cancel in the choices: no file is chosen.
  view().runDialog = [](QDialog &) { return int(QDialog::Rejected); };
  frame().RouteExecute(cmd::kExportPicture);
  // With the choices dialog cancelled the chooser is never called, so the count stays at 3.
  EXPECT_EQ(offered, 3);
}

TEST(PictureChoicesTest, StoredValuesOutOfRangeFallBackToTheDefaults) {
  MemorySettings settings;
  const PictureChoices defaults;
  // Without a settings store the defaults come back unchanged.
  EXPECT_EQ(LoadPictureChoices(nullptr).width, defaults.width);
  const struct {
    const char *key;
    int value;
    int PictureChoices::*field;
    int expected;
  } cases[] = {
      {"Width", 0, &PictureChoices::width, defaults.width},
      {"Height", 20000, &PictureChoices::height, defaults.height},
      {"Dpi", 5, &PictureChoices::dpi, defaults.dpi},
      {"Axis", 2, &PictureChoices::axis, defaults.axis},
      {"Dpi", 600, &PictureChoices::dpi, 600},
      {"Data", 0, &PictureChoices::data, 0},
  };
  for (const auto &c : cases) {
    // Clearing before each case means only the one key under test is stored.
    settings.values.clear();
    settings.values[{kPictureSection, c.key}] = c.value;
    // The member pointer picks which field of the loaded choices is checked for each case.
    EXPECT_EQ(LoadPictureChoices(&settings).*c.field, c.expected) << c.key << "=" << c.value;
  }
  // Sound values each, a picture too large together: the size falls back.
  settings.values.clear();
  settings.values[{kPictureSection, "Width"}] = 1000;
  settings.values[{kPictureSection, "Height"}] = 1000;
  settings.values[{kPictureSection, "Millimetres"}] = 1;
  settings.values[{kPictureSection, "Dpi"}] = 2400;
  const PictureChoices loaded = LoadPictureChoices(&settings);
  EXPECT_EQ(loaded.width, defaults.width);
  EXPECT_EQ(loaded.millimetres, 0);
  EXPECT_EQ(loaded.dpi, 2400);
}

// 2000 mm at 600 dpi is 2000 / 25.4 * 600 = 47244.09, about 47244 pixels per side, so accept is
// refused and one message reports the pixel size.
TEST_F(WiringTest, ExportDialogRefusesASizeNoPictureCanHave) {
  CExportPictureDlg dialog(PictureChoices{}, "", host.messages);
  dialog.unitField()->setCurrentIndex(1);  // millimetres
  dialog.widthField()->setValue(2000);
  dialog.heightField()->setValue(2000);
  dialog.dpiField()->setValue(600);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_NE(host.messages.messages[0].text.find("47244 x 47244 pixels"), std::string::npos)
      << host.messages.messages[0].text;
  dialog.dpiField()->setValue(150);
  dialog.widthField()->setValue(160);
  dialog.heightField()->setValue(100);
  // 160 x 100 mm at 150 dpi is about 945 x 591 pixels, small enough to accept.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A disabled Start fit puts its reason in the status tip, and in the tooltip after the caption and
// a newline.
TEST_F(WiringTest, DisabledStartFitSaysWhy) {
  QAction *fit = frame().Action(cmd::kStartFit);
  ASSERT_NE(fit, nullptr);
  doc().fitFlags.assign(doc().fitFlags.size(), 0);
  frame().UpdateCommandUI();
  EXPECT_FALSE(fit->isEnabled());
  EXPECT_EQ(fit->statusTip(), "No constant and not Te is flagged for fitting.");
  EXPECT_EQ(fit->toolTip(), "Start fit\nNo constant and not Te is flagged for fitting.");

  doc().fitFlags.back() = 1;  // Te, but no line is assigned
  frame().UpdateCommandUI();
  EXPECT_TRUE(fit->statusTip().startsWith("The fit needs more active assigned lines"))
      << fit->statusTip().toStdString();
  // Enabled commands keep their own prompts.
  EXPECT_EQ(frame().Action(cmd::kMolConstants)->toolTip(), "Molecular constants");
  EXPECT_EQ(frame().Action(cmd::kMolConstants)->statusTip(), "Edit the molecular constants");
}

TEST_F(WiringTest, PickedLinesAskForTheirPositionInTheMessagePane) {
  // Looks for a status bar label whose text is exactly the given text.
  const auto shows = [this](const QString &text) {
    for (const QLabel *label : frame().statusBar()->findChildren<QLabel *>())
      if (label->text() == text) return true;
    return false;
  };
  const QString prompt = "Click the measured position of the picked lines";
  frame().UpdateCommandUI();
  EXPECT_FALSE(shows(prompt));
  // The prompt follows assignPending only at the next UpdateCommandUI; when it is cleared the
  // default message shows again.
  doc().assignPending = 1;
  frame().UpdateCommandUI();
  EXPECT_TRUE(shows(prompt));
  doc().assignPending = 0;
  frame().UpdateCommandUI();
  EXPECT_FALSE(shows(prompt));
  EXPECT_TRUE(shows("Kestrel, Vantor's Group: rotationally resolved spectra"));
}

// The chooser picks an existing file and then cancels; answering No to the replace question must
// leave the old contents untouched.
TEST_F(WiringTest, SaveAsAsksBeforeReplacingAnotherFile) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("old.kst");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  int offered = 0;
  dialogs::CurrentFileChoosers().saveFile = [&](QWidget *, const QString &, const QString &,
                                                const QString &) {
    return ++offered == 1 ? path : QString();  // then Cancel
  };
  host.messages.defaultAnswer = false;  // No to the question
  frame().RouteExecute(cmd::kFileSaveAs);
  EXPECT_EQ(offered, 2) << "No brings the chooser back";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep me");
  ASSERT_EQ(host.messages.questions.size(), 1u);
  EXPECT_EQ(host.messages.questions[0].caption, "Save As");
}

}  // namespace
}  // namespace kestrel::ui::test
