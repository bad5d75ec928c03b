// The build's model list read from a copy of the build that lies deeper
// than any cut of a library path could survive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "host/ini_file.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The build's kestrel.ini and every model library, copied as they lie into a
// folder far deeper than any value cut could survive, still load: the ini
// names them relative to itself.
TEST(IniReader, BuiltModelsLoadFromADeepCopyOfTheBuild) {
  test::TempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() <= 200) deep /= "a-folder-name-of-some-length";
  const fs::path builtIni(KESTREL_BUILD_INI), builtModels(KESTREL_PLUGIN_DIR);
  const fs::path ini = deep / builtIni.parent_path().filename() / "kestrel.ini";
  fs::create_directories(ini.parent_path());
  fs::copy_file(builtIni, ini);
  const fs::path models = deep / builtModels.filename();
  fs::create_directories(models);
  for (const auto &entry : fs::directory_iterator(builtModels))
    if (entry.path().extension() == ".so") fs::copy_file(entry.path(), models / entry.path().filename());

  const std::vector<std::string> names = ListModelNames(ini.string());
  ASSERT_GE(names.size(), 6u);
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), ini.string());
  for (std::size_t n = 1; n <= names.size(); ++n) {
    SCOPED_TRACE(names[n - 1]);
    const std::string library = ModelLibraryPath(ini.string(), static_cast<int>(n));
    EXPECT_GT(library.size(), 200u);
    EXPECT_EQ(fs::canonical(fs::path(library).parent_path()), fs::canonical(models));
    doc.modelIndex = static_cast<int>(n);
    doc.groundType = doc.excitedType = 0;
    ASSERT_EQ(doc.ReloadModel(), 1) << doc.LastLoadError();
    EXPECT_EQ(doc.modelName, names[n - 1]);
    EXPECT_FALSE(doc.params.empty());
  }
  EXPECT_TRUE(host.messages.messages.empty());
}

}  // namespace
}  // namespace kestrel
