// The fit's commands and dialogs, the data-file dialog and the exports.
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_fixture.h"
#include "ui/dialogs/data_file_dlg.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/export_commands.h"
#include "ui/dialogs/fit_dialogs.h"
#include "ui/dialogs/parameters_dlg.h"
#include "ui/dialogs/small_dialogs.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;
using namespace dialogs;

// A temporary folder, and the file choosers scripted for the test's life.
class FileTest : public DialogTest {
 protected:
  // Created per test by mkdtemp in SetUp and removed with everything in it in TearDown.
  fs::path dir;
  FileChoosers saved;
  // Indexed by saveCalls. Once the list runs out the chooser returns an empty string, which the
  // commands take as Cancel.
  std::vector<QString> saveAnswers;  // what the save dialog returns, in turn
  int saveCalls = 0;
  // The arguments of the latest save-chooser call, compared by the export test.
  QString lastDefaultName, lastSuffix, lastFilter;

  void SetUp() override {
    DialogTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "kestrel-dialogs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Copied before the chooser is replaced, so TearDown can restore it. Otherwise the scripted
    // lambda, which holds this, would outlive the fixture.
    saved = CurrentFileChoosers();
    CurrentFileChoosers().saveFile = [this](QWidget *, const QString &name, const QString &suffix,
                                            const QString &filter) {
      lastDefaultName = name;
      lastSuffix = suffix;
      lastFilter = filter;
      // Post-increment makes the first call read saveAnswers[0]. With one answer, the second call
      // gets an empty string.
      const std::size_t call = static_cast<std::size_t>(saveCalls++);
      return call < saveAnswers.size() ? saveAnswers[call] : QString();
    };
  }
  void TearDown() override {
    CurrentFileChoosers() = saved;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path Write(const std::string &name, const std::string &content) {
    // The stream is a temporary, so it is closed at the end of the statement and the file is
    // complete before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  }
  static std::string Slurp(const fs::path &p) {
    // A missing file reads as an empty string, which the export checks treat as "nothing written".
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static QString Q(const fs::path &p) { return QString::fromStdString(p.string()); }
};

TEST_F(DialogTest, DerivativeCommandStates) {
  // At the start normal derivatives are in use, so that command is disabled, while the numerical
  // one is enabled and unchecked.
  EXPECT_FALSE(NormalDerivativesState(*doc).enabled);
  EXPECT_FALSE(NormalDerivativesState(*doc).checked);
  EXPECT_TRUE(NumericalDerivativesState(*doc).enabled);
  EXPECT_FALSE(NumericalDerivativesState(*doc).checked);

  // Cancel keeps numerical derivatives on and both numbers as they were.
  OnNextModal(
      [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Set constant increment");
        static_cast<CConstIncrementDlg *>(d)->incrementField()->setText("0.5");
      },
      false);
  // Cancel still turns numerical derivatives on (flag 1). The "0.5" typed into the dialog is not
  // stored, so both numbers keep their defaults.
  EXPECT_FALSE(NumericalDerivativesCommand(nullptr, *doc));
  EXPECT_EQ(doc->numericalDerivatives, 1);
  EXPECT_EQ(doc->constIncrement, 0.001);
  EXPECT_EQ(doc->stepParameter, 0.1);
  EXPECT_TRUE(NormalDerivativesState(*doc).enabled);
  EXPECT_TRUE(NumericalDerivativesState(*doc).checked);

  OnNextModal(
      [](QDialog *d) {
        auto *dlg = static_cast<CConstIncrementDlg *>(d);
        // The dialog opens showing the stored increment, 0.001.
        EXPECT_EQ(dlg->incrementField()->text(), "0.001");
        dlg->incrementField()->setText("0.0002");
        dlg->stepField()->setText("0.2");
      },
      true);
  EXPECT_TRUE(NumericalDerivativesCommand(nullptr, *doc));
  EXPECT_EQ(doc->constIncrement, 0.0002);
  EXPECT_EQ(doc->stepParameter, 0.2);

  // Going back to normal derivatives clears the flag, and the normal command is disabled again
  // because it is the current one.
  NormalDerivativesCommand(*doc);
  EXPECT_EQ(doc->numericalDerivatives, 0);
  EXPECT_FALSE(NormalDerivativesState(*doc).enabled);
}

TEST_F(DialogTest, IncrementDialogRefusesText) {
  RecordingMessages messages;
  CConstIncrementDlg dlg(0.001, 0.1, messages);
  // The dialog is shown first so that isVisible after a refused accept means it stayed open.
  dlg.show();
  dlg.stepField()->setText("fast");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Please enter a number.");
}

// Four assigned lines with only fit flag 0 set, which is the smallest case in which a fit may
// start.
class FitCommandTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    AssignLines(4);
    doc->fitFlags.assign(doc->fitFlags.size(), 0);
    doc->fitFlags[0] = 1;  // ground E0 alone
  }
};

TEST_F(FitCommandTest, StartFitStateFollowsTheFitsRule) {
  EXPECT_TRUE(StartFitState(*doc).enabled);
  // With the only set flag cleared no parameter is fitted, and the command is disabled.
  doc->fitFlags[0] = 0;
  EXPECT_FALSE(StartFitState(*doc).enabled);
}

TEST_F(FitCommandTest, CancelKeepsConstantsButTheReport) {
  const std::vector<double> before = doc->groundConst;
  QString shown;
  // A report callback that returns false acts as Cancel. The constants stay, but fitReport is
  // still filled and the callback receives it, starting with "chisq = ".
  EXPECT_FALSE(StartFitCommand(nullptr, *doc, [&](const QString &report) {
    shown = report;
    return false;
  }));
  EXPECT_EQ(doc->groundConst, before);
  EXPECT_FALSE(doc->fitReport.empty());
  EXPECT_TRUE(shown.startsWith("chisq = "));
}

TEST_F(FitCommandTest, OkAppliesTheFit) {
  const double before = doc->groundConst[0];
  // Accepting writes the fitted value and keeps the previous one in groundConstBackup for undo.
  EXPECT_TRUE(StartFitCommand(nullptr, *doc, [](const QString &) { return true; }));
  EXPECT_NE(doc->groundConst[0], before);
  EXPECT_EQ(doc->groundConstBackup[0], before);
}

TEST_F(FitCommandTest, ResultsDialogShowsTheReportReadOnly) {
  OnNextModal(
      [this](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Check results of the fit");
        EXPECT_FALSE(d->windowIcon().isNull());
        auto *box = static_cast<CFitResultsDlg *>(d)->reportBox();
        EXPECT_TRUE(box->isReadOnly());
        QString expected = QString::fromStdString(doc->fitReport);
        // The stored report uses CRLF line ends, and the read-only box holds it with LF.
        expected.replace("\r\n", "\n");
        EXPECT_EQ(box->toPlainText(), expected);
      },
      false);
  const double before = doc->groundConst[0];
  // Without a callback the command opens CFitResultsDlg, closed here with Cancel, and nothing is
  // applied.
  EXPECT_FALSE(StartFitCommand(nullptr, *doc));
  EXPECT_EQ(doc->groundConst[0], before);
}

TEST_F(FileTest, DataFileDialogButtons) {
  const fs::path a = Write("a.dat", "100.5 0.3\n101.0 0.7\n");
  // The dialog starts with one listed file. Add stays disabled until the typed name is a readable
  // file: a missing file and a folder both keep it disabled.
  CAddDataFileDlg dlg({"/old/one.dat"});
  EXPECT_EQ(dlg.windowTitle(), "Add your data file");
  EXPECT_FALSE(dlg.addButton()->isEnabled());
  EXPECT_FALSE(dlg.removeButton()->isEnabled());
  EXPECT_TRUE(dlg.browseButton()->isDefault());
  for (const fs::path &unreadable : {dir / "missing.dat", dir}) {
    dlg.nameField()->setText(Q(unreadable));
    EXPECT_FALSE(dlg.addButton()->isEnabled()) << unreadable;
  }
  dlg.nameField()->setText(Q(a));
  ASSERT_TRUE(dlg.addButton()->isEnabled());
  dlg.addButton()->click();
  // Each click appends the typed name, so a second click lists it twice.
  dlg.addButton()->click();  // duplicates are allowed
  EXPECT_EQ(dlg.nameField()->text(), Q(a)) << "the typed name stays";
  EXPECT_EQ(dlg.files(), std::vector<std::string>({"/old/one.dat", a.string(), a.string()}));

  QString filter;
  CurrentFileChoosers().openFiles = [&](QWidget *, const QString &f) {
    filter = f;
    return QStringList{"/x/2.txt", "/x/1.dat"};
  };
  dlg.browseButton()->click();
  // The filter reaches the chooser in the program's own "|"-separated form, not as Qt name
  // filters.
  EXPECT_EQ(filter, "Data files ( .dat)|*.dat|Text files ( .txt)|*.txt|All files (*.*)|*.*||");
  // Three entries plus the two chosen, appended in the order returned, put "/x/2.txt" at index 3.
  ASSERT_EQ(dlg.fileList()->count(), 5);
  EXPECT_EQ(dlg.fileList()->item(3)->text(), "/x/2.txt");

  // Removing rows 0, 2 and 4 leaves row 1 (a) and row 3 ("/x/2.txt"). With nothing selected
  // afterwards, Remove is disabled.
  dlg.fileList()->item(0)->setSelected(true);
  dlg.fileList()->item(2)->setSelected(true);
  dlg.fileList()->item(4)->setSelected(true);
  EXPECT_TRUE(dlg.removeButton()->isEnabled());
  dlg.removeButton()->click();
  EXPECT_EQ(dlg.files(), std::vector<std::string>({a.string(), "/x/2.txt"}));
  EXPECT_FALSE(dlg.removeButton()->isEnabled());
}

TEST_F(FileTest, ImportReplacesTheListAndReadsEveryFile) {
  const fs::path a = Write("a.dat", "10 1\n20 2\n");
  const fs::path b = Write("b.dat", "15 5\n30 0.5\n");
  doc->dataFiles = {a.string()};
  OnNextModal(
      [&](QDialog *d) {
        auto *dlg = static_cast<CAddDataFileDlg *>(d);
        dlg->nameField()->setText(Q(b));
        dlg->addButton()->click();
      },
      false);
  // Cancel keeps the old list and reads no file.
  EXPECT_FALSE(ImportDataFilesCommand(nullptr, *doc));
  EXPECT_EQ(doc->dataFiles.size(), 1u);
  EXPECT_EQ(doc->traceCount, 0) << "Cancel reads nothing";

  OnNextModal(
      [&](QDialog *d) {
        auto *dlg = static_cast<CAddDataFileDlg *>(d);
        dlg->nameField()->setText(Q(b));
        dlg->addButton()->click();
      },
      true);
  // On OK the list is replaced by the dialog's list (a from the document plus b) and both files
  // are read. That gives two traces and an x range from 10 (a's first line) to 30 (b's last),
  // without marking the document modified.
  EXPECT_TRUE(ImportDataFilesCommand(nullptr, *doc));
  EXPECT_EQ(doc->dataFiles, std::vector<std::string>({a.string(), b.string()}));
  EXPECT_EQ(doc->traceCount, 2);
  EXPECT_EQ(doc->expXMin, 10.0);
  EXPECT_EQ(doc->expXMax, 30.0);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(FileTest, ExportsUseTheirNamesAndFilters) {
  ASSERT_TRUE(doc->Calculate());
  struct Case {
    bool (*command)(QWidget *, CKestrelDoc &);
    const char *name, *suffix, *filter;
  };
  const Case cases[] = {
      {ExportSpectrumCommand, "Spectrum", "dat", "Data files (*.dat)|*.dat|All files (*.*)|*.*||"},
      {ExportStickPlotCommand, "Sticks", "dat", "Data files (*.dat)|*.dat|All files (*.*)|*.*||"},
      {ExportAssignmentCommand, "assignment", "asn",
       "Assignment files (*.asn)|*.asn|All files (*.*)|*.*||"},
  };
  // saveCalls is reset for each case so every export's chooser call gets saveAnswers[0]. None of
  // these files exists yet, so no replace question is asked.
  for (const Case &c : cases) {
    saveCalls = 0;
    const fs::path out = dir / (std::string(c.name) + "." + c.suffix);
    saveAnswers = {Q(out)};
    EXPECT_TRUE(c.command(nullptr, *doc)) << c.name;
    EXPECT_EQ(lastDefaultName, c.name);
    EXPECT_EQ(lastSuffix, c.suffix);
    EXPECT_EQ(lastFilter, c.filter);
    EXPECT_FALSE(Slurp(out).empty()) << c.name;
  }
  EXPECT_TRUE(host.messages.messages.empty()) << MessageTexts();
  EXPECT_TRUE(host.messages.questions.empty());
}

TEST_F(FileTest, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  ASSERT_TRUE(doc->Calculate());
  const fs::path out = Write("Sticks.dat", "keep me");
  // No, then Cancel in the save dialog that comes back.
  saveAnswers = {Q(out)};
  // Answering No to the replace question brings the chooser back. Its second call finds no answer
  // and cancels, so saveCalls is 2 and the file keeps its text.
  host.messages.answers = {false};
  EXPECT_FALSE(ExportStickPlotCommand(nullptr, *doc));
  EXPECT_EQ(saveCalls, 2);
  EXPECT_EQ(Slurp(out), "keep me");
  ASSERT_EQ(host.messages.questions.size(), 1u);
  EXPECT_EQ(host.messages.questions[0].text,
            "Sticks.dat already exists.\nDo you want to replace it?");

  saveCalls = 0;
  // Answering Yes overwrites the existing file.
  host.messages.answers = {true};
  EXPECT_TRUE(ExportStickPlotCommand(nullptr, *doc));
  EXPECT_NE(Slurp(out), "keep me");

  // Cancel in the save dialog writes nothing and asks nothing.
  saveCalls = 0;
  // With no answers the first chooser call cancels, so no question is asked and nothing is
  // written.
  saveAnswers.clear();
  host.messages.Clear();
  EXPECT_FALSE(ExportAssignmentCommand(nullptr, *doc));
  EXPECT_TRUE(host.messages.questions.empty());
}

TEST_F(FileTest, ExportFailuresAreReported) {
  ASSERT_TRUE(doc->Calculate());
  // A path inside a missing folder fails to open. The single error names the path followed by the
  // system's error text.
  saveAnswers = {Q(dir / "no-such-folder" / "Spectrum.dat")};
  EXPECT_FALSE(ExportSpectrumCommand(nullptr, *doc));
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(host.messages.messages[0].text,
            "Cannot write in a file\n" + (dir / "no-such-folder" / "Spectrum.dat").string() +
                ": No such file or directory");
  EXPECT_EQ(host.messages.messages[0].icon, MessageIcon::Error);

  // A coarse resolution warns and still writes the file.
  host.messages.Clear();
  saveCalls = 0;
  const fs::path out = dir / "Spectrum.dat";
  saveAnswers = {Q(out)};
  doc->params[5] = 0.01;  // 3 r > w = sqrt(2) 0.01
  // The resolution warning is a message, not a failure: the command still returns true and writes
  // the file.
  EXPECT_TRUE(ExportSpectrumCommand(nullptr, *doc));
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(host.messages.messages[0].text,
            "WARNING!\r\nTheor. Plot Resolution parameter is too large\r\nThe exported file may "
            "not reflect the simulation");
  EXPECT_FALSE(Slurp(out).empty());
}

// Dialogs keep the size of their layout (a resizable frame gets a stray
// handle strip from some window managers); the fit report may grow.
TEST_F(DialogTest, OnlyTheFitReportCanBeResized) {
  // Only the layouts are checked: each fixed dialog must have one with SetFixedSize, while the
  // report's layout must not.
  RecordingMessages messages;
  CParametersDlg parameters(*doc);
  CAddDataFileDlg dataFiles({}, doc.get());
  CPlotOffsetDlg offset(0.0, 1.0, messages, doc.get());
  CConstIncrementDlg increment(0.001, 0.1, messages, doc.get());
  CFitResultsDlg report(QStringLiteral("chisq"), doc.get());
  for (QDialog *fixed :
       std::initializer_list<QDialog *>{&parameters, &dataFiles, &offset, &increment}) {
    ASSERT_NE(fixed->layout(), nullptr) << fixed->windowTitle().toStdString();
    EXPECT_EQ(fixed->layout()->sizeConstraint(), QLayout::SetFixedSize)
        << fixed->windowTitle().toStdString();
  }
  EXPECT_NE(report.layout()->sizeConstraint(), QLayout::SetFixedSize);
}

TEST(DialogSupport, FiltersBecomeQtNameFilters) {
  // Each "label|pattern" pair becomes "label (pattern)", "*.*" becomes "*", and the closing "||"
  // adds no entry.
  EXPECT_EQ(QtNameFilters(kDataFileFilter),
            QStringList({"Data files ( .dat) (*.dat)", "Text files ( .txt) (*.txt)",
                         "All files (*.*) (*)"}));
  EXPECT_FALSE(DialogIcon().isNull());
  EXPECT_FALSE(DialogIcon().pixmap(32).isNull());
}

}  // namespace
}  // namespace kestrel::test
