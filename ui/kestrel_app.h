// CKestrelApp: start-up, the documents, the recent-file list and the
// application-level commands (new, open, recent files, print setup, about,
// exit).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "ui/autosave.h"

class QSettings;

namespace kestrel::ui {

class CMainFrame;
class KestrelDocument;

class CKestrelApp : public QObject {
  Q_OBJECT
 public:
  // platform: what documents report through; recentStore: where the
  // recent-file list lives (may be null: no list is kept); iniPath: the
  // kestrel.ini of new documents (empty: the usual lookup).
  CKestrelApp(Platform platform, QSettings *recentStore, std::string iniPath = {});
  ~CKestrelApp() override;

  // Start-up: recent files, the main window, the command line (no argument:
  // a new document; a path: open it; "-p" or "/p" with a path: print it and
  // end), then the main window maximised. Returns -1 to run the event loop,
  // otherwise the exit status to end with.
  int InitInstance(const QStringList &arguments);

  KestrelDocument *NewDocument();
  // Opens path, or activates its window when it is open already; null when
  // it cannot be read (the reason has been shown).
  KestrelDocument *OpenDocument(const QString &path);
  void OpenWithDialog();
  const std::vector<KestrelDocument *> &Documents() const { return documents_; }
  CMainFrame *mainFrame() const { return mainFrame_.get(); }

  // Offers what a program that ended without saving left behind and opens
  // the chosen documents, modified, under their own names. Returns how many
  // were recovered.
  int RecoverAutosaves();
  // Chooses which of the copies to recover (their indices); nullopt keeps
  // them all for the next start. Tests replace it.
  std::function<std::optional<std::vector<int>>(const std::vector<Recoverable> &)>
      chooseRecoveries;
  Autosaver *autosaver() const { return autosaver_.get(); }

  QStringList RecentFiles() const { return recentFiles_; }
  void AddRecentFile(const QString &path);

  // Opens entry slot of the recent-file list; an entry that cannot be
  // opened any more leaves the list.
  void OpenRecent(int slot);
  void PrintSetup();
  void About();
  // Opens the manual (ManualPath) with the desktop's viewer.
  void OpenManual();

 private:
  KestrelDocument *CreateDocument();
  void Adopt(KestrelDocument *document);
  void Forget(KestrelDocument *document);
  void DeleteRetired();

  Platform platform_;
  QSettings *recentStore_;
  std::string iniPath_;
  std::unique_ptr<Autosaver> autosaver_;
  std::unique_ptr<CMainFrame> mainFrame_;
  std::vector<KestrelDocument *> documents_;
  // Documents whose last window has closed, deleted from the event loop.
  std::vector<KestrelDocument *> retired_;
  QStringList recentFiles_;
  int untitledCount_ = 0;
};

// Where the manual is (the page Help > Manual opens), empty when it cannot
// be found.
QString ManualPath();

// The recent-file list in a settings store (section "Recent File List",
// keys "File1" to "File6").
QStringList ReadRecentFiles(QSettings &settings);
void WriteRecentFiles(QSettings &settings, const QStringList &files);
inline constexpr int kMaxRecentFiles = 6;

}  // namespace kestrel::ui
