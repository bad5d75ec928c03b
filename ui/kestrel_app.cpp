/*
 * Application object: owns the main frame, the open documents and the autosaver; starts from the
 * command line, opens projects and recovers autosaved copies. Every document goes through Adopt,
 * which lists it, connects its lastViewClosed to Forget and has the autosaver watch it. Forget
 * moves a document to retired_, and DeleteRetired deletes it on a later turn of the event loop.
 * The recent-file list lives in recentFiles_, mirrored into the QSettings store and the main
 * frame's menu after each change.
 */
#include "ui/kestrel_app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QUrl>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <QTimer>

#include "base/manual_location.h"
#include "document/document.h"
#include "io/project_file.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui/printing.h"
#include "ui/qt_platform.h"

namespace kestrel::ui {
namespace {

// Settings group of the recent list; its keys are File1 to File<kMaxRecentFiles>.
const char *kRecentSection = "Recent File List";

// Field n of the document template string.
QString TemplateField(int n) { return QString::fromLatin1(kDocTemplate).split('\n').value(n); }

// canonicalFilePath is empty for a path that does not exist, so the absolute path stands in; two
// spellings of an existing file, through links or "..", compare equal.
QString Canonical(const QString &path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Keeps the messages of a document's model 1 from being shown when the
// document is built only to take a project's own model.
class DropMessages {
 public:
  // When the messages are not a QtMessages, sink_ is null and nothing is suppressed. The depth is
  // a counter, so nested guards balance, and copying is deleted so that each increment has exactly
  // one decrement.
  explicit DropMessages(Platform platform) : sink_(dynamic_cast<QtMessages *>(platform.messages)) {
    if (sink_) ++sink_->dropDepth;
  }
  ~DropMessages() {
    if (sink_) --sink_->dropDepth;
  }
  DropMessages(const DropMessages &) = delete;
  DropMessages &operator=(const DropMessages &) = delete;

 private:
  QtMessages *sink_;
};

}  // namespace

// The recovery question: a list of the documents left behind, each with a
// check box, all checked.
static std::optional<std::vector<int>> ChooseRecoveries(QWidget *parent,
                                                 const std::vector<Recoverable> &found) {
  // Returns the indices into found of the checked rows, or nullopt on Cancel. OK with nothing
  // checked gives an empty vector, which RecoverAutosaves treats as declining every copy and so
  // removes them all, while Cancel keeps them.
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Recover documents"));
  dialog.setObjectName(QStringLiteral("RecoverDocuments"));
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral(
      "Kestrel ended without saving these documents.\nChoose the ones to recover:")));
  auto *list = new QListWidget;
  for (const Recoverable &r : found) {
    auto *item = new QListWidgetItem(
        QStringLiteral("%1  (%2)").arg(r.title, r.written.toString(Qt::ISODate)), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(list);
  layout->addLayout(dialogs::OkCancel(&dialog));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<int> chosen;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) chosen.push_back(i);
  return chosen;
}

// Empty slots are skipped, so a gap in the stored list closes up.
QStringList ReadRecentFiles(QSettings &settings) {
  QStringList files;
  for (int i = 1; i <= kMaxRecentFiles; ++i) {
    const QString f = settings.value(QString("%1/File%2").arg(kRecentSection).arg(i)).toString();
    if (!f.isEmpty()) files << f;
  }
  return files;
}

// Slots beyond the list are removed, so a shorter list leaves no stale entries behind; sync writes
// at once.
void WriteRecentFiles(QSettings &settings, const QStringList &files) {
  for (int i = 1; i <= kMaxRecentFiles; ++i) {
    const QString key = QString("%1/File%2").arg(kRecentSection).arg(i);
    if (i <= files.size())
      settings.setValue(key, files[i - 1]);
    else
      settings.remove(key);
  }
  settings.sync();
}

// chooseRecoveries is a member that can be replaced; the default reads mainFrame_ when called, so
// its dialog gets the frame built later in InitInstance.
CKestrelApp::CKestrelApp(Platform platform, QSettings *recentStore, std::string iniPath)
    : platform_(platform), recentStore_(recentStore), iniPath_(std::move(iniPath)) {
  chooseRecoveries = [this](const std::vector<Recoverable> &found) {
    return ChooseRecoveries(mainFrame_.get(), found);
  };
}

CKestrelApp::~CKestrelApp() {
  // The windows go first: their views still talk to their documents.
  mainFrame_.reset();
  // Documents still in retired_, whose deferred delete has not run yet, are deleted by the
  // DeleteRetired call below.
  for (KestrelDocument *d : documents_) delete d;
  autosaver_.reset();
  documents_.clear();
  DeleteRetired();
}

// Returns -1 to keep running, 0 after a print run and 1 when printing has no file or the file
// fails to open.
int CKestrelApp::InitInstance(const QStringList &arguments) {
  if (recentStore_) recentFiles_ = ReadRecentFiles(*recentStore_);
  const int seconds =
      platform_.settings
          ? platform_.settings->GetProfileInt(kAutosaveSection, kAutosaveKey,
                                              kAutosaveDefaultSeconds)
          : kAutosaveDefaultSeconds;
  // A negative stored interval is clamped, so -5 becomes 0. busy reports a running Qt progress,
  // letting the autosaver hold off during long work.
  autosaver_ = std::make_unique<Autosaver>(AutosaveFolder(), std::max(seconds, 0));
  autosaver_->busy = [this] {
    const auto *progress = dynamic_cast<const QtProgress *>(platform_.progress);
    return progress != nullptr && progress->Running();
  };
  mainFrame_ = std::make_unique<CMainFrame>(this);
  mainFrame_->RebuildRecentFiles(recentFiles_);
  // Recovery runs before the arguments are handled, so a session that recovered documents gets no
  // extra empty one.
  const bool recovered = RecoverAutosaves() > 0;

  // mid(1) drops the program name; only the first remaining argument is opened.
  QStringList args = arguments.mid(1);
  bool print = false;
  if (!args.isEmpty() &&
      (args.front() == "-p" || args.front() == "/p" || args.front() == "--print")) {
    print = true;
    args.pop_front();
  }
  if (args.isEmpty()) {
    if (print) return 1;
    if (!recovered) NewDocument();
  } else {
    KestrelDocument *document = OpenDocument(args.front());
    if (document == nullptr) return 1;
    if (print) {
      // The print run uses the active view, which is the frame OpenDocument has just added or
      // activated, and the shared printer set up through PrintSetup.
      mainFrame_->ActiveView()->PrintTo(&SharedPrinter());
      return 0;
    }
  }
  mainFrame_->showMaximized();
  return -1;
}

// The document is adopted but not shown; the caller adds its frame.
KestrelDocument *CKestrelApp::CreateDocument() {
  auto *document = new KestrelDocument(platform_, iniPath_);
  Adopt(document);
  return document;
}

void CKestrelApp::Adopt(KestrelDocument *document) {
  documents_.push_back(document);
  connect(document, &KestrelDocument::lastViewClosed, this,
          [this](KestrelDocument *d) { Forget(d); });
  if (autosaver_) autosaver_->Watch(document);
}

// QTimer with 0 delay runs the delete on the next event-loop turn, after the signal's emitter has
// returned.
void CKestrelApp::Forget(KestrelDocument *document) {
  // Its last window closed after it was saved or its changes given up.
  if (autosaver_) autosaver_->Forget(document);
  // The document is still inside the call that told us; it goes once that
  // call has returned.
  std::erase(documents_, document);
  retired_.push_back(document);
  QTimer::singleShot(0, this, [this] { DeleteRetired(); });
}

void CKestrelApp::DeleteRetired() {
  std::vector<KestrelDocument *> retired;
  // Swapping first leaves retired_ empty while the deletes run.
  retired.swap(retired_);
  for (KestrelDocument *d : retired) delete d;
}

KestrelDocument *CKestrelApp::NewDocument() {
  KestrelDocument *document = CreateDocument();
  // The counter increments before use, so the first untitled document gets 1 after the template's
  // field 1.
  document->setTitle(TemplateField(1) + QString::number(++untitledCount_));
  if (mainFrame_) mainFrame_->AddFrame(document);
  return document;
}

KestrelDocument *CKestrelApp::OpenDocument(const QString &path) {
  const QString canonical = Canonical(path);
  for (KestrelDocument *d : documents_) {
    // A document without a path, being untitled, never matches; a match brings its first view's
    // window forward and returns it without reloading.
    if (!d->path().isEmpty() && Canonical(d->path()) == canonical) {
      if (mainFrame_ && !d->views().empty()) {
        CChildFrame *frame = d->views().front()->frame();
        for (QMdiSubWindow *w : mainFrame_->mdiArea()->subWindowList())
          if (w->widget() == frame) mainFrame_->mdiArea()->setActiveSubWindow(w);
      }
      return d;
    }
  }
  KestrelDocument *document = nullptr;
  {
    // The guard covers only the constructor, so messages from LoadProject itself are still shown.
    DropMessages drop(platform_);
    document = new KestrelDocument(platform_, iniPath_);
  }
  if (!LoadProject(document->doc(), canonical.toStdString())) {
    // The failed document was never adopted, so deleting it here leaves nothing pointing at it.
    delete document;
    return nullptr;
  }
  document->MarkClean();
  Adopt(document);
  document->setPath(canonical);
  AddRecentFile(canonical);
  if (mainFrame_) mainFrame_->AddFrame(document);
  return document;
}

int CKestrelApp::RecoverAutosaves() {
  if (!autosaver_) return 0;
  const std::vector<Recoverable> found = FindRecoverable(autosaver_->folder());
  if (found.empty()) return 0;
  const std::optional<std::vector<int>> chosen = chooseRecoveries(found);
  if (!chosen) return 0;
  int recovered = 0;
  // Each found copy is checked against the chosen indices.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Recoverable &r = found[i];
    if (std::find(chosen->begin(), chosen->end(), static_cast<int>(i)) != chosen->end()) {
      KestrelDocument *document = nullptr;
      {
        DropMessages drop(platform_);
        document = new KestrelDocument(platform_, iniPath_);
      }
      if (!LoadProject(document->doc(), r.file.toStdString())) {
        // Told already; the copy stays for another try.
        delete document;
        continue;
      }
      document->MarkClean();
      Adopt(document);
      if (r.originalPath.isEmpty())
        document->setTitle(r.title);
      else
        document->setPath(r.originalPath);
      // The recovered work is not in any project file yet.
      document->doc().SetModifiedFlag(true);
      // The modified flag and the model change make the document ask to be saved and its views
      // redraw in full.
      document->Changed(Change::Model);
      if (mainFrame_) mainFrame_->AddFrame(document);
      ++recovered;
    }
    // Recovered or declined, the copy has been dealt with.
    RemoveAutosave(r.file);
  }
  return recovered;
}

void CKestrelApp::OpenWithDialog() {
  // The shared chooser, so that tests and scripted runs can answer it.
  const QStringList files = dialogs::CurrentFileChoosers().openFiles(
      mainFrame_.get(), QStringLiteral("Kestrel Files (*.kst)|*.kst|All Files (*.*)|*.*||"));
  // Each file is opened in turn; one that fails returns null and the rest still open.
  for (const QString &file : files) OpenDocument(file);
}

void CKestrelApp::AddRecentFile(const QString &path) {
  recentFiles_.removeAll(path);
  recentFiles_.prepend(path);
  while (recentFiles_.size() > kMaxRecentFiles) recentFiles_.removeLast();
  if (recentStore_) WriteRecentFiles(*recentStore_, recentFiles_);
  if (mainFrame_) mainFrame_->RebuildRecentFiles(recentFiles_);
}

void CKestrelApp::OpenRecent(int slot) {
  // An out-of-range slot is ignored. A path that fails to open is removed from the list, the store
  // and the menu.
  if (slot < 0 || slot >= recentFiles_.size()) return;
  const QString path = recentFiles_[slot];
  if (OpenDocument(path) != nullptr) return;
  recentFiles_.removeAll(path);
  if (recentStore_) WriteRecentFiles(*recentStore_, recentFiles_);
  if (mainFrame_) mainFrame_->RebuildRecentFiles(recentFiles_);
}

void CKestrelApp::PrintSetup() {
  QPageSetupDialog dialog(&SharedPrinter(), mainFrame_.get());
  dialog.exec();
}

// Empty when FindManual finds nothing, since an empty path gives an empty string.
QString ManualPath() {
  const std::filesystem::path index = FindManual(CurrentExecutable());
  return QString::fromStdString(index.string());
}

void CKestrelApp::OpenManual() {
  const QString path = ManualPath();
  // Without a manual the help line is shown; with one that the desktop cannot open, the path is
  // shown instead.
  if (path.isEmpty()) {
    dialogs::QtMessageSink(mainFrame_.get())
        .ShowMessage(ManualHelpLine(CurrentExecutable()), kAppTitle, MessageIcon::Information);
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    dialogs::QtMessageSink(mainFrame_.get())
        .ShowMessage("No browser could be started. The manual is " + dialogs::ToStd(path),
                     kAppTitle, MessageIcon::Information);
  }
}

void CKestrelApp::About() {
  CAboutDlg about(mainFrame_.get());
  about.exec();
}

}  // namespace kestrel::ui
