// The core's platform interfaces on Qt: message boxes and QSettings.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"

class QWidget;

namespace kestrel::ui {

// Message boxes, shown by the dialogs' message sink. Messages raised while painting cannot open a
// modal box (the paint would recurse), so they are kept until painting is over.
class QtMessages : public MessageSink {
 public:
  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
           QuestionButtons buttons) override;

  // While deferring, messages are queued and shown from the event loop once
  // the outermost deferral has ended.
  void BeginDefer() { ++deferDepth_; }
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

struct QtPlatform {
  QtMessages messages;
  QtSettingsStore settings;
  Platform platform() { return Platform{&messages, &settings}; }
};

}  // namespace kestrel::ui
