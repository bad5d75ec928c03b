/*
 * Wraps the engine's CKestrelDoc in a Qt object that decides the modified mark by comparing
 * serialized project images, not by trusting whoever reports a change. Every change goes through
 * Changed, which serializes the document again, sets the modified flag when the bytes differ from
 * the stored image, emits changed and, when the mark flipped, modifiedChanged. MarkClean and
 * Revert make the current state the stored image. Saving runs from Save through SaveAs, which asks
 * for a name and confirms replacing a file, to SaveTo, which writes and marks clean. The colour
 * commands find their document field through a table and store each choice in the settings.
 */
#include "ui/kestrel_document.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

#include "document/document.h"
#include "io/project_file.h"
#include "io/project_format.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/kestrel_view.h"
#include "ui/pick_lines_dlg.h"

namespace kestrel::ui {
namespace {

// Ties a colour command to its settings key and to the CKestrelDoc member it edits, through a
// pointer to member, so one loop serves all four colours.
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

// Colours are held as 0x00BBGGRR, with red in the low byte: 0x0000FF00 gives green 255 and red and
// blue 0. FromQColor is the inverse and drops alpha.
QColor ToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t FromQColor(const QColor &c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// The save chooser's filter, in the choosers' "text|pattern||" form.
const QString kFileFilter = QStringLiteral("Kestrel Files (*.kst)|*.kst||");

}  // namespace

KestrelDocument::KestrelDocument(Platform platform, const std::string &iniPath, QObject *parent)
    : QObject(parent), doc_(std::make_unique<CKestrelDoc>(platform, iniPath)) {
  // What the engine and the dialogs redraw goes through the one signal too.
  listenerId_ = doc_->AddUpdateListener([this] { Changed(Change::Display); });
  // The first image is taken once the engine document exists, so a new document compares equal and
  // stays unmodified until something a save writes changes.
  lastImage_ = SavedImage();
}

// The listener's lambda captures this, so it is removed before doc_ is destroyed.
KestrelDocument::~KestrelDocument() { doc_->RemoveUpdateListener(listenerId_); }

std::string KestrelDocument::SavedImage() const {
  ProjectImage image = ImageFromDocument(*doc_);
  // The level counts are written for information only and follow every
  // calculation; they are no change of the user's.
  image.nGroundLevels = 0;
  image.nExcitedLevels = 0;
  return WriteProjectImage(image);
}

void KestrelDocument::Changed(Change what) { Changed(static_cast<unsigned>(what)); }

void KestrelDocument::Changed(unsigned what) {
  // A call made while one is running, from a slot or from the update listener, returns at once and
  // does not serialize or emit a second time.
  if (inChange_) return;
  inChange_ = true;
  std::string image = SavedImage();
  // Every differing image replaces the stored one and only ever sets the flag. Changing a value
  // back by hand therefore still counts as a change and leaves the document modified until
  // MarkClean.
  if (image != lastImage_) {
    lastImage_ = std::move(image);
    doc_->SetModifiedFlag(true);
  }
  emit changed(what);
  // The comparison is with wasModified_, not with the old image, so a flag set directly on the
  // engine document is also reported here.
  if (doc_->IsModified() != wasModified_) {
    wasModified_ = doc_->IsModified();
    emit modifiedChanged(wasModified_);
  }
  inChange_ = false;
}

void KestrelDocument::MarkClean() {
  lastImage_ = SavedImage();
  doc_->SetModifiedFlag(false);
  if (wasModified_) {
    wasModified_ = false;
    emit modifiedChanged(false);
  }
}

bool KestrelDocument::IsModified() const { return doc_->IsModified(); }

// Storing the current image as the baseline keeps the restored values from counting as a change on
// the next Changed call.
void KestrelDocument::Revert(bool modified) {
  lastImage_ = SavedImage();
  doc_->SetModifiedFlag(modified);
  emit changed(static_cast<unsigned>(Change::Constants));
  if (modified != wasModified_) {
    wasModified_ = modified;
    emit modifiedChanged(modified);
  }
}

void KestrelDocument::setTitle(const QString &title) {
  title_ = title;
  emit titleChanged();
}

void KestrelDocument::setPath(const QString &path) {
  path_ = path;
  setTitle(QFileInfo(path).fileName());
}

void KestrelDocument::AddView(CKestrelView *view) { views_.push_back(view); }

// lastViewClosed is emitted whenever the list is empty after the erase.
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
  MarkClean();
  setPath(path);
  return true;
}

bool KestrelDocument::Save() { return path_.isEmpty() ? SaveAs() : SaveTo(path_); }

bool KestrelDocument::SaveAs() {
  // An unsaved document suggests its title plus ".kst", for example "Untitled1.kst"; a saved one
  // suggests its own path.
  QString suggested = path_.isEmpty() ? title_ + ".kst" : path_;
  // Declining to replace a file shows the chooser again with that name. The loop ends only on a
  // cancelled chooser, which returns false, or on SaveTo's result.
  for (;;) {
    QString file =
        dialogs::CurrentFileChoosers().saveFile(DialogParent(), suggested, "kst", kFileFilter);
    if (file.isEmpty()) return false;
    // "run" becomes "run.kst"; "run.txt" keeps its own suffix.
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
  const Choice answer = dialogs::DocumentMessages(*doc_).AskYesNoCancel(
      "Save changes to " + dialogs::ToStd(title_) + "?", "Kestrel", MessageIcon::Question);
  if (answer == Choice::Cancel) return false;
  if (answer == Choice::No) return true;
  // Save may go through SaveAs, so cancelling the name chooser also returns false here and stops
  // the caller.
  return Save();
}

void KestrelDocument::SelectDynamicConstant(int index) {
  // A negative index, such as a list with nothing selected, is ignored.
  if (index < 0) return;
  doc_->SelectDynamicConstant(index);
  Changed(Change::Display);
}

void KestrelDocument::SelectDynamicState(int index) {
  if (index < 0) return;
  // The constant bars are refilled only when the engine's SelectDynamicState returns true. The
  // repaint happens either way.
  if (doc_->SelectDynamicState(index)) RefillConstantBars();
  Changed(Change::Display);
}

void KestrelDocument::Close() {
  if (!SaveModified()) return;
  // Nothing more to ask: the windows close without a second question.
  MarkClean();
  // A copy is needed because a view's destructor calls RemoveView, which erases it from views_
  // while this loop runs.
  const std::vector<CKestrelView *> views = views_;
  for (CKestrelView *view : views)
    if (CChildFrame *frame = view->frame()) frame->CloseWindow();
}

void KestrelDocument::EditAssignment() {
  CKestrelDoc &d = *doc_;
  AssignmentDialogLists lists = d.EditAssignment();
  CPickLinesDlg dialog(d, PickMode::Edit, lists, DialogParent());
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The lists are applied only on OK. Changed runs either way, and the image comparison decides
  // whether anything was modified.
  if (ok) d.ApplyEditAssignment(true, dialog.Lists());
  Changed(Change::Assignment);
}

void KestrelDocument::ChooseColor(int command) {
  CKestrelDoc &d = *doc_;
  for (const ColorKey &k : kColorKeys) {
    if (k.command != command) continue;
    // A cancelled colour dialog returns an invalid colour, and then nothing changes.
    const QColor chosen = QColorDialog::getColor(ToQColor(d.*k.field), DialogParent());
    if (!chosen.isValid()) return;
    d.*k.field = FromQColor(chosen);
    // The 0x00BBGGRR value is stored in the settings as an int.
    d.platform().settings->WriteProfileInt(kColorSection, k.key, static_cast<int>(d.*k.field));
    emit colorsChanged();
    Changed(Change::Display);
    return;
  }
}

// Restores all four default colours and writes every key of kColorKeys, so the settings match the
// document again.
void KestrelDocument::SetDefaultColors() {
  CKestrelDoc &d = *doc_;
  d.dialogColor = kDefaultDialogColor;
  d.controlColor = kDefaultControlColor;
  d.viewColor = kDefaultViewColor;
  d.textColor = kDefaultTextColor;
  for (const ColorKey &k : kColorKeys)
    d.platform().settings->WriteProfileInt(kColorSection, k.key, static_cast<int>(d.*k.field));
  emit colorsChanged();
  Changed(Change::Display);
}

}  // namespace kestrel::ui
