/*
 * Gives Qt implementations of messages, settings and progress. QtMessages passes messages to
 * message boxes unless it is dropping them (dropDepth above 0: questions answer false or Cancel
 * without asking) or deferring them (ShowMessage is queued, then flushed from the event loop once
 * deferring ends). QtSettingsStore keeps integers in QSettings under "section/key". QtProgress
 * keeps the event loop running without user input for the first showAfterMs milliseconds, then
 * shows an application-modal dialog, and stays silent throughout when messages were being deferred
 * at Begin.
 */
#include "ui/qt_platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

#include "ui/commands.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {
namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void QtMessages::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  // Dropped messages are discarded, not queued.
  if (dropDepth > 0) return;
  if (deferDepth_ > 0) {
    pending_.push_back({std::string(text), std::string(caption), icon});
    return;
  }
  dialogs::QtMessageSink().ShowMessage(text, caption, icon);
}

bool QtMessages::Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                     QuestionButtons buttons) {
  if (dropDepth > 0) return false;
  return dialogs::QtMessageSink().Ask(text, caption, icon, buttons);
}

Choice QtMessages::AskYesNoCancel(std::string_view text, std::string_view caption,
                                  MessageIcon icon) {
  if (dropDepth > 0) return Choice::Cancel;
  return dialogs::QtMessageSink().AskYesNoCancel(text, caption, icon);
}

void QtMessages::EndDefer() {
  if (deferDepth_ > 0) --deferDepth_;
  // Runs down to zero only; a single zero-delay timer shows the queue once control is back in the
  // event loop, and flushScheduled_ keeps a second EndDefer from scheduling another.
  if (deferDepth_ == 0 && !pending_.empty() && !flushScheduled_) {
    flushScheduled_ = true;
    QTimer::singleShot(0, [this] { Flush(); });
  }
}

void QtMessages::Flush() {
  flushScheduled_ = false;
  std::vector<Pending> now;
  // Emptying pending_ first means messages queued while these boxes are open land in a new queue
  // rather than in the loop being run.
  now.swap(pending_);
  for (const Pending &p : now) dialogs::QtMessageSink().ShowMessage(p.text, p.caption, p.icon);
}

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QString::fromLatin1(kCompanyKey),
                                            QString::fromLatin1(kAppName))) {}

int QtSettingsStore::GetProfileInt(std::string_view section, std::string_view key, int fallback) {
  bool ok = false;
  const int value =
      settings_->value(ToQString(section) + "/" + ToQString(key), fallback).toInt(&ok);
  // A stored value that is not an integer reads as fallback.
  return ok ? value : fallback;
}

void QtSettingsStore::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  settings_->setValue(ToQString(section) + "/" + ToQString(key), value);
  // Written to storage at once.
  settings_->sync();
}

}  // namespace kestrel::ui

namespace kestrel::ui {
namespace {
// How often the event loop runs during work before the dialog shows.
constexpr qint64 kEventsEveryMs = 20;
}  // namespace

QtProgress::QtProgress(const QtMessages &messages) : messages_(messages) {}
QtProgress::~QtProgress() = default;

void QtProgress::Begin(std::string_view stage, long long total) {
  total_ = total;
  stage_ = QString::fromUtf8(stage.data(), static_cast<int>(stage.size()));
  // A Begin while already running only changes stage and total; the clock and the quiet decision
  // stay from the first.
  if (!running_) {
    running_ = true;
    quiet_ = messages_.Deferring();
    clock_.start();
    lastEvents_ = 0;
  }
  if (dialog_) dialog_->setLabelText(stage_);
}

bool QtProgress::Step(long long done) {
  // Quiet: no events, no dialog, and the work can never be cancelled.
  if (quiet_) return true;
  const qint64 now = clock_.elapsed();
  if (!dialog_ && now < showAfterMs) {
    // The loop keeps answering (timers, repaints of other windows); input
    // stays queued, so nothing of the user's reaches the half-built document.
    if (now - lastEvents_ >= kEventsEveryMs) {
      lastEvents_ = now;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
  }
  if (!dialog_) {
    // Application-modal: nothing else may change the document meanwhile.
    dialog_ = std::make_unique<QProgressDialog>(QApplication::activeWindow());
    dialog_->setWindowTitle(QStringLiteral("Kestrel"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setRange(0, 1000);
    dialog_->setLabelText(stage_);
    dialog_->show();
  }
  // Progress in thousandths: done 250 of 1000 gives 250; a total of 0 or less shows 0.
  const int value = total_ > 0 ? static_cast<int>(1000.0 * static_cast<double>(done) / total_) : 0;
  // Capped at 999 so the bar stays short of its maximum of 1000 while work is still going on.
  dialog_->setValue(std::clamp(value, 0, 999));
  QCoreApplication::processEvents();
  // False once the user has pressed Cancel.
  return !dialog_->wasCanceled();
}

void QtProgress::End() {
  // Destroying the dialog and clearing running_ lets the next Begin restart the clock.
  dialog_.reset();
  running_ = false;
  quiet_ = false;
}

}  // namespace kestrel::ui
