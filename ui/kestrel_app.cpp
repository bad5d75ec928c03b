#include "ui/kestrel_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <QTimer>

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

const char *kRecentSection = "Recent File List";

// Field n of the document template string.
QString TemplateField(int n) { return QString::fromLatin1(kDocTemplate).split('\n').value(n); }

QString Canonical(const QString &path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Keeps the messages of a document's model 1 from being shown when the
// document is built only to take a project's own model.
class DropMessages {
 public:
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

QStringList ReadRecentFiles(QSettings &settings) {
  QStringList files;
  for (int i = 1; i <= kMaxRecentFiles; ++i) {
    const QString f = settings.value(QString("%1/File%2").arg(kRecentSection).arg(i)).toString();
    if (!f.isEmpty()) files << f;
  }
  return files;
}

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

CKestrelApp::CKestrelApp(Platform platform, QSettings *recentStore, std::string iniPath)
    : platform_(platform), recentStore_(recentStore), iniPath_(std::move(iniPath)) {}

CKestrelApp::~CKestrelApp() {
  // The windows go first: their views still talk to their documents.
  mainFrame_.reset();
  for (KestrelDocument *d : documents_) delete d;
  documents_.clear();
  DeleteRetired();
}

int CKestrelApp::InitInstance(const QStringList &arguments) {
  if (recentStore_) recentFiles_ = ReadRecentFiles(*recentStore_);
  mainFrame_ = std::make_unique<CMainFrame>(this);
  mainFrame_->RebuildRecentFiles(recentFiles_);

  QStringList args = arguments.mid(1);
  bool print = false;
  if (!args.isEmpty() &&
      (args.front() == "-p" || args.front() == "/p" || args.front() == "--print")) {
    print = true;
    args.pop_front();
  }
  if (args.isEmpty()) {
    if (print) return 1;
    NewDocument();
  } else {
    KestrelDocument *document = OpenDocument(args.front());
    if (document == nullptr) return 1;
    if (print) {
      mainFrame_->ActiveView()->PrintTo(&SharedPrinter());
      return 0;
    }
  }
  mainFrame_->showMaximized();
  return -1;
}

KestrelDocument *CKestrelApp::CreateDocument() {
  auto *document = new KestrelDocument(platform_, iniPath_);
  documents_.push_back(document);
  connect(document, &KestrelDocument::lastViewClosed, this,
          [this](KestrelDocument *d) { Forget(d); });
  return document;
}

void CKestrelApp::Forget(KestrelDocument *document) {
  // The document is still inside the call that told us; it goes once that
  // call has returned.
  std::erase(documents_, document);
  retired_.push_back(document);
  QTimer::singleShot(0, this, [this] { DeleteRetired(); });
}

void CKestrelApp::DeleteRetired() {
  std::vector<KestrelDocument *> retired;
  retired.swap(retired_);
  for (KestrelDocument *d : retired) delete d;
}

KestrelDocument *CKestrelApp::NewDocument() {
  KestrelDocument *document = CreateDocument();
  document->setTitle(TemplateField(1) + QString::number(++untitledCount_));
  if (mainFrame_) mainFrame_->AddFrame(document);
  return document;
}

KestrelDocument *CKestrelApp::OpenDocument(const QString &path) {
  const QString canonical = Canonical(path);
  for (KestrelDocument *d : documents_) {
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
    DropMessages drop(platform_);
    document = new KestrelDocument(platform_, iniPath_);
  }
  if (!LoadProject(document->doc(), canonical.toStdString())) {
    delete document;
    return nullptr;
  }
  documents_.push_back(document);
  connect(document, &KestrelDocument::lastViewClosed, this,
          [this](KestrelDocument *d) { Forget(d); });
  document->doc().SetModifiedFlag(false);
  document->setPath(canonical);
  AddRecentFile(canonical);
  if (mainFrame_) mainFrame_->AddFrame(document);
  return document;
}

void CKestrelApp::OpenWithDialog() {
  // The shared chooser, so that tests and scripted runs can answer it.
  const QStringList files = dialogs::CurrentFileChoosers().openFiles(
      mainFrame_.get(), QStringLiteral("Kestrel Files (*.kst)|*.kst|All Files (*.*)|*.*||"));
  for (const QString &file : files) OpenDocument(file);
}

void CKestrelApp::AddRecentFile(const QString &path) {
  recentFiles_.removeAll(path);
  recentFiles_.prepend(path);
  while (recentFiles_.size() > kMaxRecentFiles) recentFiles_.removeLast();
  if (recentStore_) WriteRecentFiles(*recentStore_, recentFiles_);
  if (mainFrame_) mainFrame_->RebuildRecentFiles(recentFiles_);
}

bool CKestrelApp::UpdateCommand(int id, CommandState &state) {
  switch (id) {
    case cmd::kFileNew:
    case cmd::kFileOpen:
    case cmd::kFilePrintSetup:
    case cmd::kAppAbout:
    case cmd::kAppExit:
      state.enabled = true;
      return true;
    default:
      if (id >= cmd::kFileMruFirst && id < cmd::kFileMruFirst + cmd::kFileMruCount) {
        state.enabled = id - cmd::kFileMruFirst < recentFiles_.size();
        return true;
      }
      return false;
  }
}

bool CKestrelApp::ExecuteCommand(int id) {
  switch (id) {
    case cmd::kFileNew:
      NewDocument();
      return true;
    case cmd::kFileOpen:
      OpenWithDialog();
      return true;
    case cmd::kFilePrintSetup: {
      QPageSetupDialog dialog(&SharedPrinter(), mainFrame_.get());
      dialog.exec();
      return true;
    }
    case cmd::kAppAbout: {
      CAboutDlg about(mainFrame_.get());
      about.exec();
      return true;
    }
    case cmd::kAppExit:
      if (mainFrame_) mainFrame_->close();
      return true;
    default:
      if (id >= cmd::kFileMruFirst && id < cmd::kFileMruFirst + cmd::kFileMruCount) {
        const int i = id - cmd::kFileMruFirst;
        if (i < recentFiles_.size()) {
          const QString path = recentFiles_[i];
          if (OpenDocument(path) == nullptr) {
            // A file that cannot be opened any more leaves the list.
            recentFiles_.removeAll(path);
            if (recentStore_) WriteRecentFiles(*recentStore_, recentFiles_);
            if (mainFrame_) mainFrame_->RebuildRecentFiles(recentFiles_);
          }
        }
        return true;
      }
      return false;
  }
}

}  // namespace kestrel::ui
