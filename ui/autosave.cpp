/*
 * Writes a copy of each watched, modified document into a folder on a timer, and finds the copies
 * that a program left behind. Autosaver keeps one Entry per watched document: the copy's file
 * name, which stays empty until the first write, and the bytes last written, so that an unchanged
 * document is not written again. A document's copy is removed when the document turns unmodified,
 * when it is destroyed, and when the Autosaver itself is destroyed. Copies are named after the
 * process id of the program that wrote them, so FindRecoverable can pass over the copies of a
 * program that is still running.
 */
#include "ui/autosave.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cerrno>

#include "base/atomic_file.h"
#include "document/document.h"
#include "io/project_file.h"
#include "io/project_format.h"
#include "ui/kestrel_document.h"

namespace kestrel::ui {
namespace {

// What a copy says about itself, beside it: "<copy>.info", one "key=value"
// a line.
QString InfoOf(const QString &file) { return file + QStringLiteral(".info"); }

// A copy is named "<pid>-<serial>.kst" after the program that wrote it.
qint64 OwnerOf(const QString &file) {
  const QString name = QFileInfo(file).completeBaseName();
  bool ok = false;
  // For "1234-7.kst" the base name is "1234-7", and the part before the first '-' gives 1234. A
  // name whose first part is not a number gives -1, which Running treats as not running, so such a
  // copy is offered for recovery.
  const qint64 pid = name.section('-', 0, 0).toLongLong(&ok);
  return ok ? pid : -1;
}

bool Running(qint64 pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<qint64>(getpid())) return true;
  // Signal 0 only probes the process: kill succeeds for a live process of this user, and EPERM
  // means the process exists but belongs to another user. errno is read only when kill has failed.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

QString AutosaveFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored, the same as an unset one.
  if (state.isEmpty() || !QDir::isAbsolutePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/Kestrel/autosave");
}

std::vector<Recoverable> FindRecoverable(const QString &folder) {
  std::vector<Recoverable> found;
  const QDir dir(folder);
  for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.kst")}, QDir::Files)) {
    if (Running(OwnerOf(info.absoluteFilePath()))) continue;
    Recoverable r;
    r.file = info.absoluteFilePath();
    r.written = info.lastModified();
    QFile about(InfoOf(r.file));
    if (about.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&about);
      in.setEncoding(QStringConverter::Utf8);
      while (!in.atEnd()) {
        const QString line = in.readLine();
        // A later line with the same key overwrites an earlier one.
        if (line.startsWith(QStringLiteral("path="))) r.originalPath = line.mid(5);
        if (line.startsWith(QStringLiteral("title="))) r.title = line.mid(6);
      }
    }
    // The title comes from the info file first, then from the file name of the original path, and
    // last from the copy's own name, such as "4242-3.kst" when no info file could be read.
    if (r.title.isEmpty())
      r.title = r.originalPath.isEmpty() ? info.fileName() : QFileInfo(r.originalPath).fileName();
    found.push_back(std::move(r));
  }
  std::sort(found.begin(), found.end(),
            [](const Recoverable &a, const Recoverable &b) { return a.written > b.written; });
  return found;
}

void RemoveAutosave(const QString &file) {
  QFile::remove(file);
  QFile::remove(InfoOf(file));
}

Autosaver::Autosaver(QString folder, int seconds, QObject *parent)
    : QObject(parent), folder_(std::move(folder)) {
  if (seconds > 0) {
    timer_.setInterval(seconds * 1000);
    connect(&timer_, &QTimer::timeout, this, [this] { SaveNow(); });
    timer_.start();
  }
}

Autosaver::~Autosaver() {
  // Ending cleanly: every document has been saved or given up by now.
  for (auto &[document, entry] : entries_)
    if (!entry.file.isEmpty()) RemoveAutosave(entry.file);
}

void Autosaver::Watch(KestrelDocument *document) {
  // Watching the same document twice would connect its signals twice, so a second call does
  // nothing.
  if (entries_.count(document) != 0) return;
  entries_[document] = Entry{};
  connect(document, &KestrelDocument::modifiedChanged, this, [this, document](bool modified) {
    if (!modified) Forget(document);
  });
  connect(document, &QObject::destroyed, this, [this, document] {
    const auto it = entries_.find(document);
    if (it == entries_.end()) return;
    if (!it->second.file.isEmpty()) RemoveAutosave(it->second.file);
    entries_.erase(it);
  });
}

void Autosaver::Forget(KestrelDocument *document) {
  const auto it = entries_.find(document);
  if (it == entries_.end() || it->second.file.isEmpty()) return;
  RemoveAutosave(it->second.file);
  // The entry stays, so the document is still watched, and its next copy gets a new serial number
  // and a new file name.
  it->second = Entry{};
}

QString Autosaver::FileOf(KestrelDocument *document) const {
  const auto it = entries_.find(document);
  return it == entries_.end() ? QString() : it->second.file;
}

bool Autosaver::SaveNow() {
  // A calculation that lets the event loop run has a half-built document.
  if (busy && busy()) return true;
  bool allWritten = true;
  for (auto &[document, entry] : entries_) {
    if (!document->IsModified()) continue;
    std::string bytes = WriteProjectImage(ImageFromDocument(document->doc()));
    // Equal bytes mean that the copy on disk already holds this state of the document.
    if (!entry.file.isEmpty() && bytes == entry.written) continue;
    if (!QDir().mkpath(folder_)) return false;
    // Serials count up per Autosaver, so the first copy of process 4242 is "4242-1.kst".
    if (entry.file.isEmpty())
      entry.file = QDir(folder_).filePath(
          QStringLiteral("%1-%2.kst").arg(static_cast<qint64>(getpid())).arg(++serial_));
    std::string error;
    QString info = QStringLiteral("path=%1\ntitle=%2\n").arg(document->path(), document->title());
    // The copy first: a description without its copy would list nothing.
    if (!WriteFileAtomically(entry.file.toStdString(), bytes, error) ||
        !WriteFileAtomically(InfoOf(entry.file).toStdString(), info.toStdString(), error)) {
      allWritten = false;
      continue;
    }
    // The bytes are recorded only after both files have been written, so a failed write is tried
    // again at the next tick.
    entry.written = std::move(bytes);
  }
  return allWritten;
}

}  // namespace kestrel::ui
