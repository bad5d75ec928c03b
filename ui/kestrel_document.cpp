#include "ui/kestrel_document.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>

#include "document/document.h"
#include "io/project_file.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_view.h"
#include "ui/levels/levels_info_dlg.h"
#include "ui/pick_lines_dlg.h"

namespace kestrel::ui {
namespace {

struct ColorKey {
  int command;
  const char *key;
  std::uint32_t CKestrelDoc::*field;
};

constexpr ColorKey kColorKeys[] = {
    {cmd::kDialogColor, "DialogColor", &CKestrelDoc::dialogColor},
    {cmd::kTextColor, "TextColor", &CKestrelDoc::textColor},
    {cmd::kControlColor, "ControlColor", &CKestrelDoc::controlColor},
    {cmd::kViewColor, "ViewColor", &CKestrelDoc::viewColor},
};

QColor ToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t FromQColor(const QColor &c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// The save chooser's filter, in the choosers' "text|pattern||" form.
const QString kFileFilter = QStringLiteral("Kestrel Files (*.kst)|*.kst||");

CommandState Converted(app::CommandState s) { return {s.enabled, s.checked, std::move(s.reason)}; }

}  // namespace

KestrelDocument::KestrelDocument(Platform platform, const std::string &iniPath, QObject *parent)
    : QObject(parent), doc_(std::make_unique<CKestrelDoc>(platform, iniPath)) {}

KestrelDocument::~KestrelDocument() = default;

void KestrelDocument::setTitle(const QString &title) {
  title_ = title;
  emit titleChanged();
}

void KestrelDocument::setPath(const QString &path) {
  path_ = path;
  setTitle(QFileInfo(path).fileName());
}

void KestrelDocument::AddView(CKestrelView *view) { views_.push_back(view); }

void KestrelDocument::RemoveView(CKestrelView *view) {
  std::erase(views_, view);
  if (views_.empty()) emit lastViewClosed(this);
}

void KestrelDocument::RefillConstantBars() {
  for (CKestrelView *view : views_)
    if (CChildFrame *frame = view->frame()) frame->RefillConstantBar();
}

QWidget *KestrelDocument::DialogParent() { return QApplication::activeWindow(); }

bool KestrelDocument::SaveTo(const QString &path) {
  if (!SaveProject(*doc_, path.toStdString())) return false;
  doc_->SetModifiedFlag(false);
  setPath(path);
  return true;
}

bool KestrelDocument::Save() { return path_.isEmpty() ? SaveAs() : SaveTo(path_); }

bool KestrelDocument::SaveAs() {
  QString suggested = path_.isEmpty() ? title_ + ".kst" : path_;
  for (;;) {
    QString file =
        dialogs::CurrentFileChoosers().saveFile(DialogParent(), suggested, "kst", kFileFilter);
    if (file.isEmpty()) return false;
    if (QFileInfo(file).suffix().isEmpty()) file += ".kst";
    // The chooser does not ask before replacing a file; replacing the
    // document's own file is what Save does and needs no question.
    const QFileInfo info(file);
    if (!info.exists() || file == path_ ||
        dialogs::DocumentMessages(*doc_).Ask(
            dialogs::ToStd(info.fileName()) + " already exists.\nDo you want to replace it?",
            "Save As", MessageIcon::Warning, QuestionButtons::YesNo))
      return SaveTo(file);
    suggested = file;
  }
}

bool KestrelDocument::SaveModified() {
  if (!doc_->IsModified()) return true;
  const auto answer = QMessageBox::question(
      DialogParent(), QStringLiteral("Kestrel"), QString("Save changes to %1?").arg(title_),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton) return false;
  if (answer == QMessageBox::No) return true;
  return Save();
}

void KestrelDocument::SelectDynamicConstant(int index) {
  if (index >= 0) doc_->SelectDynamicConstant(index);
}

void KestrelDocument::SelectDynamicState(int index) {
  if (index < 0) return;
  if (doc_->SelectDynamicState(index)) RefillConstantBars();
}

bool KestrelDocument::UpdateCommand(int id, CommandState &state) {
  CKestrelDoc &d = *doc_;
  const bool anyAssignment = !d.activeAssignments.empty() || !d.inactiveAssignments.empty();
  switch (id) {
    case cmd::kEditUndo:
      state.enabled = d.CanUndoConstants();
      return true;
    case cmd::kClearAssignment:
    case cmd::kEditAssignment:
      state.enabled = anyAssignment;
      return true;
    case cmd::kDeleteZeroIntensities:
    case cmd::kFileSave:
    case cmd::kFileSaveAs:
    case cmd::kFileClose:
    case cmd::kDialogColor:
    case cmd::kTextColor:
    case cmd::kControlColor:
    case cmd::kViewColor:
    case cmd::kSetDefaultColors:
      state.enabled = true;
      return true;
    case cmd::kCaptureDefault:
    case cmd::kCaptureEnergyOrdered:
    case cmd::kCaptureWavefunctionLinear:
    case cmd::kCaptureWavefunctionSquare: {
      static constexpr CaptureMode kModes[] = {CaptureMode::Default, CaptureMode::EnergyOrdered,
                                               CaptureMode::WavefunctionLinear,
                                               CaptureMode::WavefunctionSquare};
      state.enabled = true;
      state.checked = d.captureMode == static_cast<int>(kModes[id - cmd::kCaptureDefault]);
      return true;
    }
    case cmd::kNormalDerivatives:
      state = Converted(dialogs::NormalDerivativesState(d));
      return true;
    case cmd::kNumericalDerivatives:
      state = Converted(dialogs::NumericalDerivativesState(d));
      return true;
    case cmd::kStartFit:
      state = Converted(dialogs::StartFitState(d));
      return true;
    case cmd::kGetInfo:
      // The browser lists what a model computes; without one there is nothing.
      state.enabled = d.HasModel();
      return true;
    case cmd::kMemory:
    case cmd::kPlotTag:
    case cmd::kGraphColor:
    case cmd::kExportSpectrum:
    case cmd::kExportStickPlot:
    case cmd::kExportAssignment:
      state.enabled = true;
      return true;
    default:
      return false;
  }
}

bool KestrelDocument::ExecuteCommand(int id) {
  CKestrelDoc &d = *doc_;
  switch (id) {
    case cmd::kEditUndo:
      if (d.CanUndoConstants()) d.UndoConstants();
      return true;
    case cmd::kClearAssignment:
      if (d.ClearAssignment(true)) d.UpdateAllViews();
      return true;
    case cmd::kEditAssignment:
      EditAssignment();
      return true;
    case cmd::kDeleteZeroIntensities:
      d.DeleteZeroIntensities();
      d.UpdateAllViews();
      return true;
    case cmd::kCaptureDefault:
      d.captureMode = static_cast<int>(CaptureMode::Default);
      return true;
    case cmd::kCaptureEnergyOrdered:
      d.captureMode = static_cast<int>(CaptureMode::EnergyOrdered);
      return true;
    case cmd::kCaptureWavefunctionLinear:
      d.captureMode = static_cast<int>(CaptureMode::WavefunctionLinear);
      return true;
    case cmd::kCaptureWavefunctionSquare:
      d.captureMode = static_cast<int>(CaptureMode::WavefunctionSquare);
      return true;
    case cmd::kNormalDerivatives:
      if (dialogs::NormalDerivativesState(d).enabled) dialogs::NormalDerivativesCommand(d);
      return true;
    case cmd::kNumericalDerivatives:
      dialogs::NumericalDerivativesCommand(DialogParent(), d);
      return true;
    case cmd::kStartFit:
      // The command redraws every window of the document, accepted or not.
      if (dialogs::StartFitState(d).enabled) dialogs::StartFitCommand(DialogParent(), d);
      return true;
    case cmd::kGetInfo:
      // A filter kept for the plot repaints every window of the document.
      if (d.HasModel()) GetInfoCommand(DialogParent(), d);
      return true;
    case cmd::kMemory:
      dialogs::MemoryCommand(DialogParent(), d);
      return true;
    case cmd::kPlotTag:
      dialogs::PlotTitleCommand(DialogParent(), d);
      return true;
    case cmd::kGraphColor:
      dialogs::ColorCommand(DialogParent(), d);
      return true;
    case cmd::kExportSpectrum:
      dialogs::ExportSpectrumCommand(DialogParent(), d);
      return true;
    case cmd::kExportStickPlot:
      dialogs::ExportStickPlotCommand(DialogParent(), d);
      return true;
    case cmd::kExportAssignment:
      dialogs::ExportAssignmentCommand(DialogParent(), d);
      return true;
    case cmd::kFileSave:
      Save();
      return true;
    case cmd::kFileSaveAs:
      SaveAs();
      return true;
    case cmd::kFileClose: {
      if (!SaveModified()) return true;
      // Nothing more to ask: the windows close without a second question.
      d.SetModifiedFlag(false);
      const std::vector<CKestrelView *> views = views_;
      for (CKestrelView *view : views)
        if (CChildFrame *frame = view->frame()) frame->CloseWindow();
      return true;
    }
    case cmd::kDialogColor:
    case cmd::kTextColor:
    case cmd::kControlColor:
    case cmd::kViewColor:
      ChooseColor(id);
      return true;
    case cmd::kSetDefaultColors:
      SetDefaultColors();
      return true;
    default:
      return false;
  }
}

void KestrelDocument::EditAssignment() {
  CKestrelDoc &d = *doc_;
  AssignmentDialogLists lists = d.EditAssignment();
  CPickLinesDlg dialog(d, PickMode::Edit, lists, DialogParent());
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok && d.ApplyEditAssignment(true, dialog.Lists())) d.SetModifiedFlag(true);
  d.UpdateAllViews();
}

void KestrelDocument::ChooseColor(int command) {
  CKestrelDoc &d = *doc_;
  for (const ColorKey &k : kColorKeys) {
    if (k.command != command) continue;
    const QColor chosen = QColorDialog::getColor(ToQColor(d.*k.field), DialogParent());
    if (!chosen.isValid()) return;
    d.*k.field = FromQColor(chosen);
    d.platform().settings->WriteProfileInt(kColorSection, k.key, static_cast<int>(d.*k.field));
    emit colorsChanged();
    d.UpdateAllViews();
    return;
  }
}

void KestrelDocument::SetDefaultColors() {
  CKestrelDoc &d = *doc_;
  d.dialogColor = kDefaultDialogColor;
  d.controlColor = kDefaultControlColor;
  d.viewColor = kDefaultViewColor;
  d.textColor = kDefaultTextColor;
  for (const ColorKey &k : kColorKeys)
    d.platform().settings->WriteProfileInt(kColorSection, k.key, static_cast<int>(d.*k.field));
  emit colorsChanged();
  d.UpdateAllViews();
}

}  // namespace kestrel::ui
