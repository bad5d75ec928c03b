#include "document/document.h"

#include <algorithm>
#include <cstdio>

#include "host/ini_file.h"

namespace kestrel {

CKestrelDoc::CKestrelDoc(Platform platform, std::string iniPath)
    : platform_(platform), iniPath_(std::move(iniPath)) {
  // 1. The four colours of the settings store.
  if (platform_.settings != nullptr) {
    SettingsStore &s = *platform_.settings;
    auto colour = [&s](const char *key, std::uint32_t fallback) {
      return static_cast<std::uint32_t>(
          s.GetProfileInt(kColorSection, key, static_cast<int>(fallback)));
    };
    dialogColor = colour("DialogColor", kDefaultDialogColor);
    controlColor = colour("ControlColor", kDefaultControlColor);
    viewColor = colour("ViewColor", kDefaultViewColor);
    textColor = colour("TextColor", kDefaultTextColor);
  }
  // 2. Model 1 of kestrel.ini, and the vectors sized by the model and filled
  // with its defaults. On failure the reason has been shown and the document
  // stays without a model: no vectors, every calculation refused. Every
  // other field starts at the default its declaration gives.
  if (LoadModel() != 0) InitialiseModelVectors();
}

CKestrelDoc::~CKestrelDoc() {
  // Records hold no pointers into the plug-in, but release everything that
  // came from it before the library goes, so no destructor can run after.
  fitAssignments.clear();
  activeAssignments.clear();
  inactiveAssignments.clear();
  candidateLines.clear();
  nearbyAssignments.clear();
  pickCandidates.clear();
  groundLevels.clear();
  excitedLevels.clear();
  model.Close();
}

std::string CKestrelDoc::IniPath() const { return iniPath_.empty() ? KestrelIniPath() : iniPath_; }

int CKestrelDoc::QNCount(int type) const { return model.QNCount(type); }

int CKestrelDoc::AddUpdateListener(std::function<void()> listener) {
  const int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void CKestrelDoc::RemoveUpdateListener(int id) {
  std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

void CKestrelDoc::UpdateAllViews() {
  // A listener may remove itself while being told; walk a copy.
  const auto listeners = listeners_;
  for (const auto &entry : listeners)
    if (entry.second) entry.second();
}

namespace {

// Nobody to show a message to: do not lose it; nobody to answer: Cancel.
class StderrMessages : public MessageSink {
 public:
  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  bool Ask(std::string_view, std::string_view, MessageIcon, QuestionButtons) override {
    return false;
  }
};

}  // namespace

MessageSink &CKestrelDoc::messages() {
  static StderrMessages fallback;
  return platform_.messages != nullptr ? *platform_.messages : fallback;
}

void CKestrelDoc::ShowMessage(const std::string &text, std::string_view caption, MessageIcon icon) {
  messages().ShowMessage(text, caption, icon);
}

}  // namespace kestrel
