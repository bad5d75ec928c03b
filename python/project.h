// The document behind a kestrel.Project: one CKestrelDoc with the platform
// it talks to, and the rules every call from Python follows.
//
// What the document says during a call is collected; a call that fails
// raises a kestrel exception carrying those messages, one that succeeds
// passes them on as warnings. Long calculations run without the GIL; Ctrl-C
// (or an exception from a progress callback) stops them at the next
// progress step, and the document keeps what it had.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::python {

namespace py = pybind11;

// Progress of a calculation, checked against Python's signals and the
// caller's callback on the thread that started it; other threads (the
// second block builder) only learn that the work is to stop.
class PythonProgress : public ProgressSink {
 public:
  // Arms the sink for one calculation, on the calling thread, which holds
  // the GIL now and will release it for the work.
  void Arm(py::object callback);
  // After the work, with the GIL held again: rethrows what stopped it.
  void Disarm();

  void Begin(std::string_view stage, long long total) override;
  bool Step(long long done) override;
  void End() override {}

 private:
  bool Check(long long done);

  std::thread::id owner_;
  std::atomic<bool> stop_{false};
  std::optional<py::error_already_set> error_;
  py::object callback_;
  std::string stage_;
  long long total_ = 0;
  std::chrono::steady_clock::time_point lastCheck_;
};

struct Message {
  std::string text;  // one line: "caption: text", as kestrel-cli prints it
  MessageIcon icon;
};

class Project {
 public:
  // A document of model `model` (the N of "libN") of the kestrel.ini at ini.
  static std::unique_ptr<Project> New(const std::string &ini, int model);
  // A project file.
  static std::unique_ptr<Project> Open(const std::string &ini, const std::string &path);

  CKestrelDoc &doc() { return *doc_; }
  const std::string &path() const { return path_; }
  const std::string &ini() const { return ini_; }

  // Saves to path, or to the file the project came from when path is empty;
  // path becomes the project's file.
  void Save(const std::string &path);

  // A calculation unless the results are current; `force` calculates anyway.
  void EnsureCalculated(py::object progress, bool force = false);
  // The results no longer belong to the values (an edit discarded them).
  void Invalidate() { current_ = false; }
  bool current() const { return current_; }

  // Runs work with the GIL released; the project counts as busy meanwhile.
  template <typename Work>
  auto WithoutGil(Work &&work) {
    struct Busy {
      std::atomic<bool> &flag;
      explicit Busy(std::atomic<bool> &f) : flag(f) { flag = true; }
      ~Busy() { flag = false; }
    } busy(busy_);
    py::gil_scoped_release release;
    return work();
  }
  // Raises when another thread works on the project (its GIL is released).
  void CheckIdle() const;

  // The messages said since the last call of Take (and forgets them).
  std::vector<Message> TakeMessages();
  // Passes the collected messages on as kestrel.KestrelWarning.
  void WarnMessages();
  // Raises `type` with the collected messages, or with text when nothing
  // was said.
  [[noreturn]] void Fail(py::handle type, const std::string &text);
  // Raises `type` with text; the collected messages are dropped.
  [[noreturn]] void Raise(py::handle type, const std::string &text);

  PythonProgress progress;

 private:
  Project(const std::string &ini);
  std::string ini_;
  std::string path_;
  RecordingMessages messages_;
  MemorySettings settings_;
  std::unique_ptr<CKestrelDoc> doc_;
  // The data files the project file listed, kept on save (a drive that is
  // not mounted today must not cost the project its data files).
  std::vector<std::string> storedDataFiles_;
  bool opened_ = false;
  bool current_ = false;
  std::atomic<bool> busy_{false};
};

// The exception types of the module (set when the module is created).
struct Errors {
  py::object base, model, project, value, calculation, assignment, fit, warning;
};
Errors &errors();

}  // namespace kestrel::python
