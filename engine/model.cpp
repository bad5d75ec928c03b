// Finding, loading and binding the model plug-in of a document.
#include <algorithm>

#include "engine/document.h"
#include "engine/ini_file.h"

namespace kestrel {

int CKestrelDoc::LoadModel() {
  const std::string ini = IniPath();
  const std::string key = ModelKey(modelIndex);
  const std::string name = ReadIniString(ini, "Models", key);
  if (name.empty()) {
    lastLoadError_ = "no value for " + key + " in section Models of " + ini;
    ShowMessage("Kestrel.ini file failed", kAppTitle, MessageIcon::Information);
    return 0;
  }
  const std::string path = ModelLibraryPath(ini, modelIndex);

  // Everything is loaded and bound into a fresh table first: until the new
  // library is complete the document keeps its old model untouched.
  ModelLibrary fresh;
  std::string detail;
  switch (OpenModelLibrary(path, fresh, detail)) {
    case LibraryOpenResult::Ok:
      break;
    case LibraryOpenResult::LoadFailed:
      lastLoadError_ =
          path.empty() ? "no library path for " + key + " in section DllLibs of " + ini : detail;
      ShowMessage("LoadLibrary failed", "Loading Model", MessageIcon::Error);
      return 0;
    case LibraryOpenResult::MissingExport:
      lastLoadError_ = "missing export " + detail;
      ShowMessage("The model library '" + path + "' does not export '" + detail + "'.",
                  "Loading Model", MessageIcon::Error);
      return 0;
  }
  const char *display = fresh.Name();
  modelName = display != nullptr ? display : "";
  // Only now, with every entry point of the new model bound, the old
  // library goes.
  ModelLibrary old = model;
  model = fresh;
  CloseModelLibrary(old);
  lastLoadError_.clear();
  return 1;
}

int CKestrelDoc::ReloadModel() {
  if (LoadModel() == 0) return 0;
  InitialiseModelVectors();
  return 1;
}

void CKestrelDoc::InitialiseModelVectors() {
  // Counts are taken as the plug-in gives them; a negative one (outside the
  // contract) gives an empty vector rather than a huge allocation.
  const auto count = [](int n) { return static_cast<std::size_t>(std::max(n, 0)); };
  const std::size_t nP = count(model.ParNum());
  const std::size_t nG = count(model.ConNum(groundType));
  const std::size_t nE = count(model.ConNum(excitedType));
  params.assign(nP, 0.0);
  groundConst.assign(nG, 0.0);
  groundConstBackup.assign(nG, 0.0);
  excitedConst.assign(nE, 0.0);
  excitedConstBackup.assign(nE, 0.0);
  fitFlags.assign(nG + nE + 1, 0);
  fitFlags.back() = 1;  // the Te flag
  model.InitPa(params.data());
  model.InitCo(excitedType, excitedConst.data());
  model.InitCo(groundType, groundConst.data());
  model.InitCo(excitedType, excitedConstBackup.data());
  model.InitCo(groundType, groundConstBackup.data());
}

bool CKestrelDoc::VectorsMatchModel() const {
  const int types = model.StaNum();
  if (groundType < 0 || groundType >= types || excitedType < 0 || excitedType >= types)
    return false;
  const auto count = [](int n) { return static_cast<std::size_t>(std::max(n, 0)); };
  const std::size_t nG = count(model.ConNum(groundType));
  const std::size_t nE = count(model.ConNum(excitedType));
  return params.size() == count(model.ParNum()) && groundConst.size() == nG &&
         excitedConst.size() == nE && fitFlags.size() == nG + nE + 1;
}

}  // namespace kestrel
