// Measurement uncertainties and blends in the desktop dialogs: the pick and
// Edit Assignment dialog, the fit settings and the fit's results window,
// driven through the commands a user runs on a document of the toy plug-in.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "dialog_fixture.h"
#include "fit/fit.h"
#include "ui/dialogs/fit_dialogs.h"
#include "ui/kestrel_document.h"
#include "ui/pick_lines_dlg.h"

namespace kestrel::test {
namespace {

using dialogs::CConstIncrementDlg;
using dialogs::CFitResultsDlg;
using ui::CPickLinesDlg;
using ui::CUncertaintyDlg;
using ui::KestrelDocument;

// A desktop document of the toy model with four assigned lines, each 0.01
// more above its stick than the one before, saved (not modified).
class UncertaintyDialogTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<KestrelDocument> document;
  CKestrelDoc *doc = nullptr;
  std::vector<CAssignment *> records;  // as assigned, in list order

  void SetUp() override {
    document = std::make_unique<KestrelDocument>(host.platform(), KESTREL_TOY_INI);
    doc = &document->doc();
    ASSERT_TRUE(doc->HasModel());
    ASSERT_TRUE(doc->Calculate());
    ASSERT_GE(doc->nTransitions, 5);
    for (int i = 0; i < 4; ++i) {
      const CTransition &t = doc->transitions[static_cast<std::size_t>(i)];
      doc->AddAssignment(doc->BuildAssignment(t), false);
      doc->SetMeasuredFrequency(t.frequency + 0.01 * (i + 1));
    }
    ASSERT_EQ(doc->activeAssignments.size(), 4u);
    for (auto &r : doc->activeAssignments) records.push_back(r.get());
    document->MarkClean();
  }

  std::string MessageTexts() const {
    std::string all;
    for (const RecordedMessage &m : host.messages.messages) all += m.text + "\n";
    return all;
  }

  // Selects exactly the given rows of the "Assigned" list.
  static void Select(CPickLinesDlg *d, std::initializer_list<int> rows) {
    d->assignedList()->clearSelection();
    d->removedList()->clearSelection();
    for (int row : rows) d->assignedList()->item(row)->setSelected(true);
  }

  // Row of `record` in the dialog's "Assigned" list (Edit orders rows by
  // residual, so a test looks its records up).
  static int RowOf(CPickLinesDlg *d, const CAssignment *record) {
    const std::vector<CAssignment *> shown = d->Lists().assigned;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == record) return static_cast<int>(i);
    ADD_FAILURE() << "record not listed";
    return -1;
  }

  // "Sigma..." on the current selection, typing `text` into its field and
  // pressing OK once (a refused text leaves the small dialog open, and it
  // is then cancelled).
  static void SigmaViaButton(CPickLinesDlg *d, const QString &text, bool *refused = nullptr) {
    QTimer::singleShot(0, [text, refused] {
      auto *ask = qobject_cast<CUncertaintyDlg *>(QApplication::activeModalWidget());
      ASSERT_NE(ask, nullptr) << "Sigma... opened no dialog";
      ask->field()->setText(text);
      ask->accept();
      if (refused != nullptr) *refused = ask->isVisible();
      if (ask->isVisible()) ask->reject();
    });
    d->sigmaButton()->click();
  }
};

TEST_F(UncertaintyDialogTest, EditAssignmentSetsSigmaOfOneLineAndOfASelection) {
  int changed = 0;
  QObject::connect(document.get(), &KestrelDocument::changed, [&changed](unsigned) { ++changed; });
  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = qobject_cast<CPickLinesDlg *>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChild<QPushButton *>("sigmaButton"), d->sigmaButton());
        EXPECT_EQ(d->findChild<QPushButton *>("blendButton"), d->blendButton());
        EXPECT_EQ(d->findChild<QLabel *>("sigmaBlendHeader")->text().simplified(), "sigma blend");
        // Nothing selected: neither button does anything.
        EXPECT_FALSE(d->sigmaButton()->isEnabled());
        EXPECT_FALSE(d->blendButton()->isEnabled());
        for (int row = 0; row < 4; ++row) EXPECT_EQ(CPickLinesDlg::ColumnOf(d->assignedList(), row), "-");

        // One record.
        const int row1 = RowOf(d, records[1]);
        Select(d, {row1});
        EXPECT_TRUE(d->sigmaButton()->isEnabled());
        EXPECT_FALSE(d->blendButton()->isEnabled()) << "a blend needs two lines";
        SigmaViaButton(d, " 2.5e-3 ");
        EXPECT_EQ(records[1]->sigma, 2.5e-3);
        EXPECT_EQ(CPickLinesDlg::ColumnOf(d->assignedList(), row1), "0.0025");
        EXPECT_TRUE(d->assignedList()->item(row1)->isSelected()) << "the selection stays";

        // A selection across both lists: the others get it, record 1 keeps its own.
        Select(d, {RowOf(d, records[3])});
        d->RemoveSelected();  // record 3 to "Removed"
        ASSERT_EQ(d->removedList()->count(), 1);
        Select(d, {RowOf(d, records[0]), RowOf(d, records[2])});
        d->removedList()->item(0)->setSelected(true);
        ASSERT_EQ(d->SelectedRecords().size(), 3u);
        SigmaViaButton(d, "0.004");
        for (int k : {0, 2, 3}) EXPECT_EQ(records[static_cast<std::size_t>(k)]->sigma, 0.004) << k;
        EXPECT_EQ(records[1]->sigma, 2.5e-3);
        EXPECT_EQ(CPickLinesDlg::ColumnOf(d->removedList(), 0), "0.004");
        // Back to active, so that OK keeps four active lines.
        d->AddSelected();
      },
      true);
  document->EditAssignment();
  EXPECT_EQ(doc->activeAssignments.size(), 4u);
  EXPECT_EQ(records[1]->sigma, 2.5e-3);
  for (int k : {0, 2, 3}) EXPECT_EQ(records[static_cast<std::size_t>(k)]->sigma, 0.004);
  EXPECT_TRUE(document->IsModified());
  EXPECT_GE(changed, 1);

  // The next Edit shows what was set; clearing a value ("not set") is an
  // empty text; an untouched field of several values changes nothing.
  document->MarkClean();
  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = static_cast<CPickLinesDlg *>(dialog);
        EXPECT_EQ(CPickLinesDlg::ColumnOf(d->assignedList(), RowOf(d, records[1])), "0.0025");
        Select(d, {RowOf(d, records[0]), RowOf(d, records[1])});
        OnNextModal(
            [](QDialog *small) {
              auto *ask = static_cast<CUncertaintyDlg *>(small);
              EXPECT_EQ(ask->field()->text(), "") << "two different values: nothing to show";
              EXPECT_EQ(ask->field()->placeholderText(), "several values");
            },
            true);
        d->sigmaButton()->click();
        EXPECT_EQ(records[0]->sigma, 0.004);
        EXPECT_EQ(records[1]->sigma, 2.5e-3);
        Select(d, {RowOf(d, records[1])});
        SigmaViaButton(d, "");
        EXPECT_EQ(records[1]->sigma, 0.0);
        EXPECT_EQ(CPickLinesDlg::ColumnOf(d->assignedList(), RowOf(d, records[1])), "-");
      },
      true);
  document->EditAssignment();
  EXPECT_EQ(records[1]->sigma, 0.0);
  EXPECT_TRUE(document->IsModified());
}

TEST_F(UncertaintyDialogTest, BadSigmaIsRefusedWithAMessageAndChangesNothing) {
  records[2]->sigma = 0.003;
  document->MarkClean();
  for (const char *text : {"abc", "-0.001", "0", "1e-3x", "nan", "inf", "1,5"}) {
    host.messages.messages.clear();
    OnNextModal(
        [&](QDialog *dialog) {
          auto *d = static_cast<CPickLinesDlg *>(dialog);
          Select(d, {RowOf(d, records[2])});
          bool refused = false;
          SigmaViaButton(d, QString::fromUtf8(text), &refused);
          EXPECT_TRUE(refused) << text << ": the small dialog stays open";
        },
        true);
    document->EditAssignment();
    EXPECT_EQ(records[2]->sigma, 0.003) << text;
    ASSERT_EQ(host.messages.messages.size(), 1u) << text;
    const std::string &message = host.messages.messages[0].text;
    EXPECT_NE(message.find("is not an uncertainty"), std::string::npos) << message;
    EXPECT_NE(message.find("positive number"), std::string::npos) << message;
    EXPECT_NE(message.find("empty for none"), std::string::npos) << message;
    EXPECT_EQ(host.messages.messages[0].caption, "Kestrel");
    EXPECT_FALSE(document->IsModified()) << text;
  }
}

TEST_F(UncertaintyDialogTest, BlendTogglesForASelectionAndCancelPutsEverythingBack) {
  // Two lines of one measured position may be blended; the third has
  // another position and is refused with the reason.
  records[1]->measuredFrequency = records[0]->measuredFrequency;
  records[3]->blend = 1;  // a group number already in use
  document->MarkClean();

  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = static_cast<CPickLinesDlg *>(dialog);
        Select(d, {RowOf(d, records[0]), RowOf(d, records[1])});
        EXPECT_TRUE(d->blendButton()->isEnabled());
        d->blendButton()->click();
        EXPECT_NE(records[0]->blend, 0);
        EXPECT_NE(records[0]->blend, 1) << "a number no record uses";
        EXPECT_EQ(records[0]->blend, records[1]->blend);
        const QString mark = QStringLiteral("B%1").arg(records[0]->blend);
        EXPECT_TRUE(CPickLinesDlg::ColumnOf(d->assignedList(), RowOf(d, records[0])).endsWith(mark));
        EXPECT_TRUE(CPickLinesDlg::ColumnOf(d->assignedList(), RowOf(d, records[1])).endsWith(mark));

        Select(d, {RowOf(d, records[0]), RowOf(d, records[2])});
        d->blendButton()->click();
        EXPECT_EQ(records[2]->blend, 0);
        EXPECT_NE(MessageTexts().find("different measured positions"), std::string::npos)
            << MessageTexts();
      },
      true);
  document->EditAssignment();
  const int group = records[0]->blend;
  EXPECT_NE(group, 0);
  EXPECT_EQ(records[1]->blend, group);
  EXPECT_TRUE(document->IsModified());
  // The fit now counts the blend once.
  EXPECT_EQ(MeasuredLines(*doc).size(), 3u);

  // Toggling the same group again makes two lines of them; Cancel takes
  // that back, and a sigma set meanwhile too.
  document->MarkClean();
  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = static_cast<CPickLinesDlg *>(dialog);
        Select(d, {RowOf(d, records[0]), RowOf(d, records[1])});
        d->blendButton()->click();
        EXPECT_EQ(records[0]->blend, 0);
        EXPECT_EQ(records[1]->blend, 0);
        SigmaViaButton(d, "0.02");
        EXPECT_EQ(records[0]->sigma, 0.02);
      },
      false);
  document->EditAssignment();
  EXPECT_EQ(records[0]->blend, group);
  EXPECT_EQ(records[1]->blend, group);
  EXPECT_EQ(records[0]->sigma, 0.0);
  EXPECT_EQ(records[3]->blend, 1);
  EXPECT_FALSE(document->IsModified());

  // With OK the same toggle stays.
  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = static_cast<CPickLinesDlg *>(dialog);
        Select(d, {RowOf(d, records[0]), RowOf(d, records[1])});
        d->blendButton()->click();
      },
      true);
  document->EditAssignment();
  EXPECT_EQ(records[0]->blend, 0);
  EXPECT_EQ(records[1]->blend, 0);
  EXPECT_TRUE(document->IsModified());
}

TEST_F(UncertaintyDialogTest, DefaultSigmaOfTheFitSettingsGoesToNewPicks) {
  // "Fit settings...": a bad default is refused and keeps the dialog open;
  // a good one is taken with the other two numbers.
  EXPECT_EQ(doc->defaultSigma, 0.0);
  OnNextModal(
      [this](QDialog *dialog) {
        auto *d = qobject_cast<CConstIncrementDlg *>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Set constant increment");
        ASSERT_EQ(d->findChild<QLineEdit *>("defaultSigma"), d->defaultSigmaField());
        EXPECT_EQ(d->defaultSigmaField()->text(), "") << "not set";
        d->defaultSigmaField()->setText("-1");
        d->accept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_NE(MessageTexts().find("\"-1\" is not an uncertainty"), std::string::npos)
            << MessageTexts();
        d->defaultSigmaField()->setText("0.0015");
      },
      true);
  ASSERT_TRUE(dialogs::FitSettingsCommand(nullptr, *doc));
  EXPECT_EQ(doc->defaultSigma, 0.0015);
  EXPECT_EQ(doc->numericalDerivatives, 0) << "the settings leave the kind of derivatives alone";

  // A new pick takes it: the dialog shows it beside every candidate, and
  // the records keep it.
  const CTransition &t = doc->transitions[4];
  AssignmentDialogLists picked = doc->PickNear(t.frequency, 1e-9);
  ASSERT_FALSE(picked.assigned.empty());
  {
    CPickLinesDlg d(*doc, ui::PickMode::Pick, picked);
    for (int row = 0; row < d.assignedList()->count(); ++row)
      EXPECT_EQ(CPickLinesDlg::ColumnOf(d.assignedList(), row), "0.0015");
    picked = d.Lists();
  }
  ASSERT_TRUE(doc->ApplyPick(true, picked));
  doc->SetMeasuredFrequency(t.frequency);
  EXPECT_EQ(doc->activeAssignments.back()->sigma, 0.0015);
  // Records made before keep what they had.
  EXPECT_EQ(records[0]->sigma, 0.0);

  // The settings show the default again; untouched it reads back exactly,
  // and an empty field is "not set".
  doc->defaultSigma = 1.0 / 3.0;
  OnNextModal([](QDialog *) {}, true);
  ASSERT_TRUE(dialogs::FitSettingsCommand(nullptr, *doc));
  EXPECT_EQ(doc->defaultSigma, 1.0 / 3.0);
  OnNextModal([](QDialog *d) { static_cast<CConstIncrementDlg *>(d)->defaultSigmaField()->clear(); },
              true);
  ASSERT_TRUE(dialogs::FitSettingsCommand(nullptr, *doc));
  EXPECT_EQ(doc->defaultSigma, 0.0);
  // Cancel takes nothing.
  OnNextModal([](QDialog *d) { static_cast<CConstIncrementDlg *>(d)->defaultSigmaField()->setText("7"); },
              false);
  EXPECT_FALSE(dialogs::FitSettingsCommand(nullptr, *doc));
  EXPECT_EQ(doc->defaultSigma, 0.0);
}

TEST_F(UncertaintyDialogTest, FitResultsWindowShowsTheWeightedFigures) {
  // Lines 0 and 1 one blend at one position, every line with its own
  // uncertainty; Te is fitted.
  records[1]->measuredFrequency = records[0]->measuredFrequency;
  records[0]->blend = records[1]->blend = 3;
  const double sigmas[] = {0.002, 0.0, 0.01, 0.005};
  for (std::size_t k = 0; k < 4; ++k) records[k]->sigma = sigmas[k];
  std::fill(doc->fitFlags.begin(), doc->fitFlags.end(), 0);
  doc->fitFlags.back() = 1;

  QString shown;
  OnNextModal(
      [&shown](QDialog *dialog) {
        auto *d = qobject_cast<CFitResultsDlg *>(dialog);
        ASSERT_NE(d, nullptr);
        shown = d->reportBox()->toPlainText();
      },
      false);
  EXPECT_FALSE(dialogs::StartFitCommand(nullptr, *doc));
  ASSERT_FALSE(shown.isEmpty());
  QString expected = QString::fromStdString(doc->fitReport);
  expected.replace("\r\n", "\n");
  EXPECT_EQ(shown, expected) << "the window shows the report as the core wrote it";
  for (const char *part : {"sigma", "(o-c)/sigma", "weighted rms = ", "rms of o-c = ",
                           "3 measured lines (4 assigned transitions, 1 blends)", "blend 3 (2 lines)",
                           "B3", "2.0000e-003", "1.0000e-002", "5.0000e-003", "Correlation matrix:",
                           "scaled by the weighted rms"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part << "\n" << shown.toStdString();
}

}  // namespace
}  // namespace kestrel::test
