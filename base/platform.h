// What the core needs of the platform it runs on, as small interfaces.
//
// The core never talks to a window system. The desktop program, kestrel-cli
// and the tests each implement these interfaces; the document reaches them
// through a Platform that its owner keeps alive for the document's lifetime.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class QuestionButtons { YesNo, OkCancel };

// Modal messages and questions. Captions default to the application title.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // True for Yes / OK, false for No / Cancel (and for a closed box).
  virtual bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                   QuestionButtons buttons) = 0;
};

// The per-user settings store: named integers grouped in sections.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual int GetProfileInt(std::string_view section, std::string_view key, int fallback) = 0;
  virtual void WriteProfileInt(std::string_view section, std::string_view key, int value) = 0;
};

// Both interfaces together; the pointers are never null once a document uses them.
struct Platform {
  MessageSink *messages = nullptr;
  SettingsStore *settings = nullptr;
};

// The title used as the caption of messages that name no other.
inline constexpr std::string_view kAppTitle = "Kestrel";

}  // namespace kestrel
