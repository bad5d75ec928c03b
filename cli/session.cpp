/*
 * Builds the document of one batch job, opens or creates it, and saves it. Construct makes a fresh
 * document with model 1 loaded and the loader's messages held back; New and Open then drop those
 * messages or flush them, depending on whether they still matter. Open remembers the list of data
 * files the project stored. Save writes that stored list instead of the document's own until
 * ReplaceDataFiles is called, and puts the document's list back afterwards.
 */
#include "cli/session.h"

#include <cstdio>
#include <filesystem>

#include "app/model_switch.h"
#include "app/open_project.h"
#include "cli/command.h"
#include "host/ini_file.h"
#include "io/project_file.h"

namespace kestrel::cli {
namespace {

// Prints the document's last load error only when the held messages have not already said it, so a
// reason appears once and not twice.
void PrintLoadError(const CKestrelDoc &doc, const StderrMessages &messages) {
  if (!doc.LastLoadError().empty() && !messages.Said(doc.LastLoadError()))
    std::fprintf(stderr, "kestrel-cli: %s\n", doc.LastLoadError().c_str());
}

}  // namespace

void Command::AddIniOption(std::string &ini) {
  sub_->add_option("--ini", ini, "kestrel.ini to read the model list from (default: $KESTREL_INI)")
      ->check(CLI::ExistingFile);
}

Session::Session(const std::string &ini) : ini_(ini) {
  if (!ini_.empty()) SetKestrelIniOverride(ini_);
}

Session::~Session() = default;

void Session::Construct() {
  host.messages.holding = true;
  doc_ = std::make_unique<CKestrelDoc>(host.platform(), ini_);
}

bool Session::New(int modelIndex) {
  Construct();
  // Model 1 is the one Construct already loaded, so nothing is switched: its held messages are
  // dropped on success and shown only when it failed to load.
  if (modelIndex == 1) {
    if (doc_->HasModel()) {
      host.messages.Drop();
      return true;
    }
    host.messages.Flush();
    PrintLoadError(*doc_, host.messages);
    return false;
  }
  // For any other model, what model 1 said is dropped first; only SwitchModel's own failure reason
  // reaches standard error.
  host.messages.Drop();
  if (app::SwitchModel(*doc_, modelIndex) == app::ModelSwitch::Failed) {
    PrintLoadError(*doc_, host.messages);
    return false;
  }
  return true;
}

bool Session::Open(const std::string &path) {
  Construct();
  // The project names its own model; what model 1 had to say does not matter.
  host.messages.Drop();
  const app::OpenedProject opened = app::OpenProject(*doc_, path);
  if (!opened.ok) return false;
  opened_ = opened.report;
  storedDataFiles_ = opened.report.storedDataFiles;
  keepStoredDataFiles_ = true;
  return true;
}

bool Session::Save(const std::string &path) {
  // The document's list is written as it is when no project was opened, when --data replaced the
  // list, or when every stored file was found and the two lists are equal.
  if (!keepStoredDataFiles_ || storedDataFiles_ == doc_->dataFiles) return SaveProject(*doc_, path);
  std::fprintf(stderr,
               "kestrel-cli: the project keeps its list of data files, including those that "
               "could not be found; use --data to replace the list\n");
  // The stored list is swapped in for the save and swapped back after it, so the document keeps
  // its own list whatever SaveProject returns.
  std::swap(doc_->dataFiles, storedDataFiles_);
  const bool saved = SaveProject(*doc_, path);
  std::swap(doc_->dataFiles, storedDataFiles_);
  return saved;
}

bool SameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  // The error code keeps equivalent from throwing; a path that does not exist yet sets it, and
  // counts as not the same file.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace kestrel::cli
