#include "cli/session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/command.h"
#include "host/ini_file.h"
#include "io/project_file.h"

namespace kestrel::cli {
namespace {

// The loaded model as the project reader sees it, so that the file can be
// parsed a second time for the list of data files it stores.
class LoadedModel : public ProjectModel {
 public:
  explicit LoadedModel(const ModelHost &model) : model_(model) {}
  int StateCount() override { return model_.StaNum(); }
  int ConstantCount(int type) override { return model_.ConNum(type); }
  int ParameterCount() override { return model_.ParNum(); }
  int BlockQNCount(int type) override { return model_.QNnumG(type); }
  int LabelQNCount(int type) override { return model_.QNnumB(type); }
  int BlockSize(int type, const int *blk) override {
    return model_.BlockSize(type, blk, static_cast<std::size_t>(model_.QNnumG(type)));
  }

 private:
  const ModelHost &model_;
};

void PrintLoadError(const CKestrelDoc &doc) {
  if (!doc.LastLoadError().empty())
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
  if (modelIndex == 1) {
    if (doc_->HasModel()) {
      host.messages.Drop();
      return true;
    }
    host.messages.Flush();
    PrintLoadError(*doc_);
    return false;
  }
  host.messages.Drop();
  doc_->modelIndex = modelIndex;
  if (doc_->ReloadModel() == 0) {
    PrintLoadError(*doc_);
    return false;
  }
  return true;
}

bool Session::Open(const std::string &path) {
  Construct();
  // The project names its own model; what model 1 had to say does not matter.
  host.messages.Drop();
  if (!LoadProject(*doc_, path)) return false;

  storedDataFiles_ = doc_->dataFiles;
  keepStoredDataFiles_ = true;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadedModel model(doc_->model);
  ProjectImage image;
  std::string error;
  if (ParseProject(
          reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
          [&model](const std::string &) { return &model; }, image, error) == ProjectParse::Ok)
    storedDataFiles_ = image.dataFiles;
  return true;
}

bool Session::Save(const std::string &path) {
  if (!keepStoredDataFiles_ || storedDataFiles_ == doc_->dataFiles) return SaveProject(*doc_, path);
  std::fprintf(stderr,
               "kestrel-cli: the project keeps its list of data files, including those that "
               "could not be found; use --data to replace the list\n");
  std::swap(doc_->dataFiles, storedDataFiles_);
  const bool saved = SaveProject(*doc_, path);
  std::swap(doc_->dataFiles, storedDataFiles_);
  return saved;
}

bool SameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace kestrel::cli
