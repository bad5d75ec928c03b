// A Platform that remembers what the core said and answers questions from a
// script, for tests and for headless runs that want to inspect messages.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace kestrel {

struct RecordedMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};

class RecordingMessages : public MessageSink {
 public:
  std::vector<RecordedMessage> messages;
  // Answers given to Ask, in order; once exhausted every question gets
  // defaultAnswer.
  std::deque<bool> answers;
  bool defaultAnswer = false;
  std::vector<RecordedMessage> questions;
  // Answers given to AskYesNoCancel, in order; once exhausted, Cancel, so
  // that a script that did not expect the question never discards work.
  std::deque<Choice> choices;

  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override {
    messages.push_back({std::string(text), std::string(caption), icon});
  }
  bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
           QuestionButtons) override {
    questions.push_back({std::string(text), std::string(caption), icon});
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  Choice AskYesNoCancel(std::string_view text, std::string_view caption,
                        MessageIcon icon) override {
    questions.push_back({std::string(text), std::string(caption), icon});
    if (choices.empty()) return Choice::Cancel;
    const Choice answer = choices.front();
    choices.pop_front();
    return answer;
  }
  void Clear() {
    messages.clear();
    questions.clear();
  }
};

// Settings held in memory; reads of unknown keys give the caller's fallback.
class MemorySettings : public SettingsStore {
 public:
  std::map<std::pair<std::string, std::string>, int> values;

  int GetProfileInt(std::string_view section, std::string_view key, int fallback) override {
    auto it = values.find({std::string(section), std::string(key)});
    return it == values.end() ? fallback : it->second;
  }
  void WriteProfileInt(std::string_view section, std::string_view key, int value) override {
    values[{std::string(section), std::string(key)}] = value;
  }
};

// Remembers the stages and steps reported; answers "cancel" from the
// cancelAtStep-th call of Step on (counted over all stages, from 1) when
// that is not 0.
class RecordingProgress : public ProgressSink {
 public:
  struct Stage {
    std::string text;
    long long total = 0;
    std::vector<long long> steps;
  };
  std::vector<Stage> stages;
  long long cancelAtStep = 0;
  long long stepCalls = 0;
  int ends = 0;

  void Begin(std::string_view stage, long long total) override {
    stages.push_back({std::string(stage), total, {}});
  }
  bool Step(long long done) override {
    if (!stages.empty()) stages.back().steps.push_back(done);
    ++stepCalls;
    return cancelAtStep == 0 || stepCalls < cancelAtStep;
  }
  void End() override { ++ends; }
};

// Owns one of each, for code that needs a Platform and nothing more.
class RecordingPlatform {
 public:
  RecordingMessages messages;
  MemorySettings settings;
  RecordingProgress progress;
  Platform platform() { return Platform{&messages, &settings, &progress}; }
};

}  // namespace kestrel
