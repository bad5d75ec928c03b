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

// The answer to a question that can also be called off ("Save changes?").
enum class Choice { Yes, No, Cancel };

// Modal messages and questions. Captions default to the application title.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // True for Yes / OK, false for No / Cancel (and for a closed box).
  virtual bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                   QuestionButtons buttons) = 0;
  // Yes, No or Cancel (a closed box is Cancel). A sink that has no third
  // button answers through Ask, so it can never say Cancel; the desktop's
  // sinks show all three.
  virtual Choice AskYesNoCancel(std::string_view text, std::string_view caption,
                                MessageIcon icon) {
    return Ask(text, caption, icon, QuestionButtons::YesNo) ? Choice::Yes : Choice::No;
  }
};

// The per-user settings store: named integers grouped in sections.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual int GetProfileInt(std::string_view section, std::string_view key, int fallback) = 0;
  virtual void WriteProfileInt(std::string_view section, std::string_view key, int value) = 0;
};

// How far a long piece of work has come, and whether the user wants it
// stopped. The work calls Begin once per stage and Step now and then (at a
// coarse granularity, never per inner-loop item); Step returning false asks
// the work to stop, and the work then undoes what it did. End closes the
// last stage, also after a cancel or a failure.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A new stage: text names it for the user, total is the number of steps.
  virtual void Begin(std::string_view stage, long long total) = 0;
  // done of the stage's total are finished; false: the user cancelled.
  virtual bool Step(long long done) = 0;
  virtual void End() = 0;
};

// Both interfaces together; the pointers are never null once a document uses
// them, except progress, which may be null (no progress shown, no cancel).
struct Platform {
  MessageSink *messages = nullptr;
  SettingsStore *settings = nullptr;
  ProgressSink *progress = nullptr;
};

// Reports to a sink that may be null; then it shows nothing and never cancels.
class Progress {
 public:
  explicit Progress(ProgressSink *sink) : sink_(sink) {}
  ~Progress() { End(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  void Begin(std::string_view stage, long long total) {
    if (sink_ != nullptr) {
      sink_->Begin(stage, total);
      open_ = true;
    }
  }
  bool Step(long long done) { return sink_ == nullptr || sink_->Step(done); }
  void End() {
    if (open_) sink_->End();
    open_ = false;
  }

 private:
  ProgressSink *sink_;
  bool open_ = false;
};

// The title used as the caption of messages that name no other.
inline constexpr std::string_view kAppTitle = "Kestrel";

}  // namespace kestrel
