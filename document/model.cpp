// Finding, loading and binding the model plug-in of a document.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/text_format.h"
#include "document/document.h"
#include "host/ini_file.h"

namespace kestrel {
namespace {

// Why model n cannot be found in the model list at ini, naming the file.
std::string ModelListProblem(const std::string &ini, int n) {
  // Opening the file separates an unreadable list from a readable one without this entry; errno is
  // read right after the failed fopen.
  if (std::FILE *file = std::fopen(ini.c_str(), "r")) {
    std::fclose(file);
  } else {
    return Format("%s could not be read (%s).", ini.c_str(), std::strerror(errno));
  }
  const std::size_t listed = ListModelNames(ini).size();
  // Example: with three models listed and n = 5, the message says "models 1 to 3 only".
  const std::string models = listed == 0 ? std::string("no model at all")
                                         : Format("models 1 to %d only", static_cast<int>(listed));
  return Format("there is no model %d in %s (key %s of section Models); it lists %s.", n,
                ini.c_str(), ModelKey(n).c_str(), models.c_str());
}

}  // namespace

bool CKestrelDoc::OpenListedModel(const ModelEntry &entry, ModelHost &out) {
  std::string detail;
  switch (out.Open(entry.library, detail)) {
    case LibraryOpenResult::Ok:
      return true;
    case LibraryOpenResult::LoadFailed:
      // An empty library path gets a message naming the key and section, in place of the loader's
      // detail.
      lastLoadError_ = entry.library.empty() ? "no library path for " + ModelKey(entry.index) +
                                                   " in section DllLibs of " + IniPath()
                                             : detail;
      ShowMessage("LoadLibrary failed", "Loading Model", MessageIcon::Error);
      return false;
    case LibraryOpenResult::MissingExport:
      lastLoadError_ = "missing export " + detail;
      ShowMessage("The model library '" + entry.library + "' does not export '" + detail + "'.",
                  "Loading Model", MessageIcon::Error);
      return false;
  }
  // Reached only for a result outside the three cases above, which counts as failure.
  return false;
}

int CKestrelDoc::LoadModel() {
  const std::string ini = IniPath();
  const std::optional<ModelEntry> entry = FindModel(ini, modelIndex);
  // The current model stays in place; only the error text and message change.
  if (!entry) {
    lastLoadError_ = ModelListProblem(ini, modelIndex);
    ShowMessage("Kestrel.ini file failed: " + lastLoadError_, kAppTitle, MessageIcon::Information);
    return 0;
  }
  // Everything is loaded and bound into a fresh host first: until the new
  // library is complete the document keeps its old model untouched.
  ModelHost fresh;
  if (!OpenListedModel(*entry, fresh)) return 0;
  modelName = fresh.Name();
  // Only now, with every entry point of the new model bound, the old
  // library goes.
  model = std::move(fresh);
  lastLoadError_.clear();
  return 1;
}

bool CKestrelDoc::AdoptProject(ModelHost &fresh, int index, const ProjectState &state) {
  // What a failure puts back.
  const ProjectState before = *this;
  const int indexBefore = modelIndex;
  std::swap(model, fresh);
  static_cast<ProjectState &>(*this) = state;
  modelIndex = index;
  // Checked after adopting, since the check reads both the new model's counts and the new
  // project's vectors.
  if (!VectorsMatchModel()) {
    std::swap(model, fresh);
    static_cast<ProjectState &>(*this) = before;
    modelIndex = indexBefore;
    ShowMessage(Format("The model library of '%s' changed while the project was read.",
                       state.modelName.c_str()),
                kAppTitle, MessageIcon::Error);
    return false;
  }
  // Setting the undo point to the loaded values means CanUndoConstants reports nothing right after
  // opening.
  groundConstBackup = groundConst;
  excitedConstBackup = excitedConst;
  TeBackup = Te;
  return true;
}

int CKestrelDoc::ReloadModel() {
  // After a successful load the vectors are reset to the new model's defaults, since its constant
  // counts may differ from the old ones.
  if (LoadModel() == 0) return 0;
  InitialiseModelVectors();
  return 1;
}

void CKestrelDoc::InitialiseModelVectors() {
  params = model.DefaultParameters();
  groundConst = model.DefaultConstants(groundType);
  groundConstBackup = groundConst;
  excitedConst = model.DefaultConstants(excitedType);
  excitedConstBackup = excitedConst;
  // Layout: ground constants, then excited constants, then Te; with 3 ground and 2 excited
  // constants there are 6 flags, and only the last, Te's, starts set.
  fitFlags.assign(groundConst.size() + excitedConst.size() + 1, 0);
  fitFlags.back() = 1;  // the Te flag
}

bool CKestrelDoc::VectorsMatchModel() const {
  // Both state types must exist before their constant counts are asked for.
  if (!model.HasStateType(groundType) || !model.HasStateType(excitedType)) return false;
  const auto nG = static_cast<std::size_t>(model.ConNum(groundType));
  const auto nE = static_cast<std::size_t>(model.ConNum(excitedType));
  return params.size() == static_cast<std::size_t>(model.ParNum()) && groundConst.size() == nG &&
         excitedConst.size() == nE && fitFlags.size() == nG + nE + 1;
}

}  // namespace kestrel
