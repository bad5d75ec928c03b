#include "python/project.h"

#include <utility>

#include "app/model_switch.h"
#include "app/open_project.h"
#include "io/project_file.h"

namespace kestrel::python {
namespace {

// How often the calculating thread looks at Python's signals and calls the
// progress callback: often enough that Ctrl-C feels immediate, rarely
// enough that taking the GIL costs nothing measurable.
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

// Adds the loader's own words for a failed load unless a message said them.
void AddLoadError(const CKestrelDoc &doc, RecordingMessages &messages) {
  const std::string &error = doc.LastLoadError();
  if (error.empty()) return;
  for (const auto &m : messages.messages)
    if (m.text.find(error) != std::string::npos) return;
  messages.ShowMessage(error, kAppTitle, MessageIcon::Error);
}

// A message as kestrel-cli prints it after its "kestrel-cli: ": the caption,
// ": ", and the text on one line (message boxes break lines with CR LF).
std::string OneLine(const RecordedMessage &m) {
  std::string line = m.caption + ": " + m.text;
  for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " ");
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

Errors &errors() {
  static Errors *e = new Errors();  // kept for the life of the process, like the module
  return *e;
}

void PythonProgress::Arm(py::object callback) {
  owner_ = std::this_thread::get_id();
  stop_ = false;
  error_.reset();
  callback_ = callback.is_none() ? py::object() : std::move(callback);
  stage_.clear();
  total_ = 0;
  lastCheck_ = std::chrono::steady_clock::now();
}

void PythonProgress::Disarm() {
  callback_ = py::object();
  if (error_) {
    py::error_already_set e = std::move(*error_);
    error_.reset();
    throw e;
  }
}

void PythonProgress::Begin(std::string_view stage, long long total) {
  if (std::this_thread::get_id() != owner_) return;
  stage_ = std::string(stage);
  total_ = total;
  // A callback hears of every stage at its start.
  if (callback_) {
    lastCheck_ = {};
    Check(0);
  }
}

bool PythonProgress::Step(long long done) {
  if (stop_) return false;
  if (std::this_thread::get_id() != owner_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastCheck_ < kCheckInterval) return true;
  lastCheck_ = now;
  return Check(done);
}

bool PythonProgress::Check(long long done) {
  py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (callback_) callback_(stage_, done, total_);
  } catch (py::error_already_set &e) {
    error_.emplace(std::move(e));
    stop_ = true;
    return false;
  }
  return true;
}

Project::Project(const std::string &ini) : ini_(ini) {
  Platform platform{&messages_, &settings_, &progress};
  doc_ = std::make_unique<CKestrelDoc>(platform, ini_);
}

std::unique_ptr<Project> Project::New(const std::string &ini, int model) {
  std::unique_ptr<Project> p(new Project(ini));
  CKestrelDoc &doc = p->doc();
  if (model == 1) {
    if (!doc.HasModel()) {
      AddLoadError(doc, p->messages_);
      p->Fail(errors().model, "Model 1 cannot be loaded.");
    }
  } else {
    // The document starts with model 1; what it said about that does not matter.
    p->messages_.Clear();
    if (app::SwitchModel(doc, model) == app::ModelSwitch::Failed) {
      AddLoadError(doc, p->messages_);
      p->Fail(errors().model, "Model " + std::to_string(model) + " cannot be loaded.");
    }
  }
  p->storedDataFiles_ = doc.dataFiles;
  p->WarnMessages();
  return p;
}

std::unique_ptr<Project> Project::Open(const std::string &ini, const std::string &path) {
  std::unique_ptr<Project> p(new Project(ini));
  // The project names its own model; what model 1 had to say does not matter.
  p->messages_.Clear();
  const app::OpenedProject opened = app::OpenProject(p->doc(), path);
  if (!opened.ok) {
    const std::string loadError = p->doc().LastLoadError();
    bool modelMissing = !loadError.empty();
    for (const auto &m : p->messages_.messages)
      if (m.caption == "EXCEPTION") modelMissing = true;
    AddLoadError(p->doc(), p->messages_);
    p->Fail(modelMissing ? errors().model : errors().project,
            "The project '" + path + "' cannot be opened.");
  }
  p->path_ = path;
  p->storedDataFiles_ = opened.report.storedDataFiles;
  p->opened_ = true;
  // Data files that could not be found, records left out: notices.
  p->WarnMessages();
  return p;
}

void Project::Save(const std::string &path) {
  const std::string target = path.empty() ? path_ : path;
  if (target.empty())
    throw py::value_error("The project has no file yet: give save() the path to write.");
  CKestrelDoc &doc = *doc_;
  // Data files that could not be found when the project was read stay in
  // the saved list.
  const bool keep = opened_ && storedDataFiles_ != doc.dataFiles;
  if (keep) std::swap(doc.dataFiles, storedDataFiles_);
  const bool saved = SaveProject(doc, target);
  if (keep) std::swap(doc.dataFiles, storedDataFiles_);
  if (!saved) Fail(errors().project, "The project could not be saved to '" + target + "'.");
  path_ = target;
  WarnMessages();
}

void Project::EnsureCalculated(py::object callback, bool force) {
  if (current_ && !force) return;
  progress.Arm(std::move(callback));
  const bool ok = WithoutGil([&] { return doc_->Calculate(); });
  try {
    progress.Disarm();
  } catch (py::error_already_set &) {
    // Stopped: the document keeps its levels and lines, and its messages.
    messages_.Clear();
    throw;
  }
  if (!ok) {
    if (doc_->CalculationWasCancelled()) {
      // Stopped from outside Python's view (no exception was caught): as Ctrl-C.
      messages_.Clear();
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    }
    Fail(errors().calculation, "The calculation was refused.");
  }
  current_ = true;
}

void Project::CheckIdle() const {
  if (!busy_) return;
  PyErr_SetString(errors().base.ptr(), "The project is busy with a calculation in another thread.");
  throw py::error_already_set();
}

std::vector<Message> Project::TakeMessages() {
  std::vector<Message> out;
  for (const auto &m : messages_.messages) out.push_back({OneLine(m), m.icon});
  for (const auto &q : messages_.questions)
    out.push_back({OneLine(q) + " (answered no: not interactive)", q.icon});
  messages_.Clear();
  return out;
}

void Project::WarnMessages() {
  for (const Message &m : TakeMessages())
    if (PyErr_WarnEx(errors().warning.ptr(), m.text.c_str(), 2) != 0) throw py::error_already_set();
}

void Project::Raise(py::handle type, const std::string &text) {
  messages_.Clear();
  PyErr_SetString(type.ptr(), text.c_str());
  throw py::error_already_set();
}

void Project::Fail(py::handle type, const std::string &text) {
  std::string message;
  for (const Message &m : TakeMessages()) message += (message.empty() ? "" : "\n") + m.text;
  if (message.empty()) message = text;
  PyErr_SetString(type.ptr(), message.c_str());
  throw py::error_already_set();
}

}  // namespace kestrel::python
