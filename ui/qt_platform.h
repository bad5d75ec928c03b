// The core's platform interfaces on Qt: message boxes and QSettings.
#pragma once

#include <QElapsedTimer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"

class QProgressDialog;
class QWidget;

namespace kestrel::ui {

// Message boxes, shown by the dialogs' message sink. Messages raised while painting cannot open a
// modal box (the paint would recurse), so they are kept until painting is over.
class QtMessages : public MessageSink {
 public:
  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
           QuestionButtons buttons) override;
  Choice AskYesNoCancel(std::string_view text, std::string_view caption,
                        MessageIcon icon) override;

  // While deferring, messages are queued and shown from the event loop once
  // the outermost deferral has ended.
  void BeginDefer() { ++deferDepth_; }
  bool Deferring() const { return deferDepth_ > 0; }
  void EndDefer();
  // While dropping, messages are discarded (a document built only to be
  // replaced by a project's own model).
  int dropDepth = 0;

 private:
  struct Pending {
    std::string text, caption;
    MessageIcon icon;
  };
  void Flush();
  int deferDepth_ = 0;
  bool flushScheduled_ = false;
  std::vector<Pending> pending_;
};

// The per-user settings store, under "Vantor's Group" / "Kestrel".
class QtSettingsStore : public SettingsStore {
 public:
  QtSettingsStore();
  int GetProfileInt(std::string_view section, std::string_view key, int fallback) override;
  void WriteProfileInt(std::string_view section, std::string_view key, int value) override;

  QSettings &settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};

// A progress dialog with a Cancel button for long work. From the start the
// event loop runs at each step (at most every few milliseconds), so timers
// and repaints go on; input waits until the work is over. Once the work has
// lasted about a second the application-modal dialog shows, and its Cancel
// answers. While painting (when messages are deferred) no events may be
// processed: the work then runs without a dialog.
class QtProgress : public ProgressSink {
 public:
  explicit QtProgress(const QtMessages &messages);
  ~QtProgress() override;
  void Begin(std::string_view stage, long long total) override;
  bool Step(long long done) override;
  void End() override;

  // Work shorter than this shows no dialog.
  int showAfterMs = 1000;
  // Whether work is under way; what the event loop runs meanwhile must not
  // touch the document being calculated.
  bool Running() const { return running_; }

 private:
  const QtMessages &messages_;
  std::unique_ptr<QProgressDialog> dialog_;
  QElapsedTimer clock_;
  qint64 lastEvents_ = 0;
  QString stage_;
  bool running_ = false;
  bool quiet_ = false;
  long long total_ = 0;
};

struct QtPlatform {
  QtMessages messages;
  QtSettingsStore settings;
  QtProgress progress{messages};
  Platform platform() { return Platform{&messages, &settings, &progress}; }
};

}  // namespace kestrel::ui
