// The document of one batch job: the platform that prints its messages, the
// kestrel.ini in use, and the project file it was opened from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "document/document.h"
#include "io/project_file.h"

namespace kestrel::cli {

class Session {
 public:
  // ini: the --ini file; empty means KESTREL_INI or the usual lookup.
  explicit Session(const std::string &ini);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // A new document for model N of kestrel.ini. False, with the reason on
  // standard error, when the model cannot be loaded.
  bool New(int modelIndex);
  // Opens a project file. False, with the reason on standard error, when it
  // cannot be read, is damaged or names a model that cannot be loaded.
  bool Open(const std::string &path);

  // Saves the document. A data file that could not be opened when the
  // project was read stays in the saved list: a batch job changes what it
  // was asked to change, and a drive that is not mounted today must not cost
  // the project its data files. ReplaceDataFiles ends that, for --data.
  bool Save(const std::string &path);
  void ReplaceDataFiles() { keepStoredDataFiles_ = false; }

  CKestrelDoc &doc() { return *doc_; }
  // What opening the project found out (empty for a new document).
  const ProjectLoadReport &opened() const { return opened_; }
  CliPlatform host;

 private:
  // A fresh document with model 1 loaded, the loader's words about model 1
  // held back (the caller may want another model).
  void Construct();

  std::string ini_;
  std::unique_ptr<CKestrelDoc> doc_;
  ProjectLoadReport opened_;
  std::vector<std::string> storedDataFiles_;
  bool keepStoredDataFiles_ = false;
};

// True when both paths name one existing file (an export must never be
// written over the project it comes from).
bool SameFile(const std::string &a, const std::string &b);

}  // namespace kestrel::cli
