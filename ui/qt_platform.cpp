#include "ui/qt_platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/commands.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {
namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void QtMessages::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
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

void QtMessages::EndDefer() {
  if (deferDepth_ > 0) --deferDepth_;
  if (deferDepth_ == 0 && !pending_.empty() && !flushScheduled_) {
    flushScheduled_ = true;
    QTimer::singleShot(0, [this] { Flush(); });
  }
}

void QtMessages::Flush() {
  flushScheduled_ = false;
  std::vector<Pending> now;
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
  return ok ? value : fallback;
}

void QtSettingsStore::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  settings_->setValue(ToQString(section) + "/" + ToQString(key), value);
  settings_->sync();
}

}  // namespace kestrel::ui
