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
  // 2. Plain defaults.
  plotTitle.clear();
  titlePosition = 90.0;
  stepParameter = 0.1;
  constIncrement = 0.001;
  numericalDerivatives = 0;
  modelIndex = 1;
  excitedType = 0;
  groundType = 0;
  // 3. Model 1 of kestrel.ini. On failure the reason has been shown and the
  // document stays without a model: no vectors, every calculation refused.
  const bool loaded = LoadModel() != 0;
  // 4.
  assignPending = 0;
  memorySize = kDefaultMemorySize;
  sampledSpectrum.clear();
  // 5, 6. Vectors sized by the model and filled with its defaults.
  if (loaded) InitialiseModelVectors();
  // 7.
  groundLevels.clear();
  excitedLevels.clear();
  transitions.clear();
  nTransitions = 0;
  colorIndex = 1;
  dynConstIndex = 0;
  dynConstExcited = 0;
  incrementMode = 3;
  Te = 22500.0;
  TeBackup = 22500.0;
  traceCount = 0;
  microwave = 0;
  captureMode = static_cast<int>(CaptureMode::WavefunctionSquare);
}

CKestrelDoc::~CKestrelDoc() {
  // Records hold no pointers into the plug-in, but release everything that
  // came from it before the library goes, so no destructor can run after.
  fitAssignments.clear();
  activeAssignments.clear();
  inactiveAssignments.clear();
  candidateLines.clear();
  nearbyAssignments.clear();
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

void CKestrelDoc::ShowMessage(const std::string &text, std::string_view caption, MessageIcon icon) {
  if (platform_.messages != nullptr) {
    platform_.messages->ShowMessage(text, caption, icon);
  } else {
    // Nobody to show it to: do not lose it.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(caption.size()), caption.data(),
                 text.c_str());
  }
}

}  // namespace kestrel
