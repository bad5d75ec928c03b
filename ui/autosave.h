// Autosave and recovery: every modified document is written now and then
// into the per-user state folder, so that a crash loses at most that much
// work. A clean save or close removes the document's file; whatever is left
// at the next start belongs to a program that ended without either, and can
// be recovered.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrel::ui {

class KestrelDocument;

// $XDG_STATE_HOME/Kestrel/autosave, or ~/.local/state/Kestrel/autosave.
QString AutosaveFolder();

// The settings key of the interval in seconds (0 turns autosave off).
inline constexpr const char *kAutosaveSection = "Autosave";
inline constexpr const char *kAutosaveKey = "IntervalSeconds";
inline constexpr int kAutosaveDefaultSeconds = 60;

// A document that a program left behind.
struct Recoverable {
  // The autosaved copy.
  QString file;
  // The project file the document belonged to; empty for a document never
  // saved, which is known by its title.
  QString originalPath;
  QString title;
  QDateTime written;
};

// The copies in folder whose program is no longer running, newest first.
std::vector<Recoverable> FindRecoverable(const QString &folder);
// Removes a copy and what it says about itself.
void RemoveAutosave(const QString &file);

class Autosaver : public QObject {
  Q_OBJECT
 public:
  // seconds 0: nothing is ever written.
  Autosaver(QString folder, int seconds, QObject *parent = nullptr);
  ~Autosaver() override;

  void Watch(KestrelDocument *document);
  // The document was saved, closed or given up: its copy goes.
  void Forget(KestrelDocument *document);
  // Writes every modified document that changed since its last copy; false
  // when a write failed.
  bool SaveNow();
  // The copy of a document, or empty when none has been written.
  QString FileOf(KestrelDocument *document) const;
  QString folder() const { return folder_; }
  // Whether work is under way that must not be read meanwhile.
  std::function<bool()> busy;

 private:
  struct Entry {
    QString file;
    std::string written;
  };
  QString folder_;
  QTimer timer_;
  int serial_ = 0;
  std::map<KestrelDocument *, Entry> entries_;
};

}  // namespace kestrel::ui
