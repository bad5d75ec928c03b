// The kestrel.ini reader and where the file is looked up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/ini_file.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// A scratch folder whose files are written by their path under it.
class TempDir : public test::TempDir {
 public:
  fs::path Path() const { return path(); }
  std::string Write(const std::string &relative, const std::string &content) const {
    const fs::path file = Path() / relative;
    fs::create_directories(file.parent_path());
    test::WriteFile(file.string(), content);
    return file.string();
  }
};

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char *name_;
  std::optional<std::string> old_;
};

TEST(IniReader, ValuesComeBackExactlyAsWritten) {
  TempDir dir;
  const std::string ini = dir.Write("k.ini",
                                    "; comment line\r\n"
                                    "[Models]\r\n"
                                    "lib1=Sym.Rotor&JT(A-E,I=1/2,S=1/2,C3v)\r\n"
                                    "  lib2 =  Asym.Rotor(&spin-rot.)  \r\n"
                                    "lib3=a;b=c\r\n"
                                    "lib1=second occurrence is ignored\r\n"
                                    "[DllLibs]\r\n"
                                    "lib1=/opt/models/symtop jt.so\r\n");
  EXPECT_EQ(ReadIniString(ini, "Models", "lib1"), "Sym.Rotor&JT(A-E,I=1/2,S=1/2,C3v)");
  EXPECT_EQ(ReadIniString(ini, "Models", "lib2"), "Asym.Rotor(&spin-rot.)");
  EXPECT_EQ(ReadIniString(ini, "Models", "lib3"), "a;b=c");
  // Section and key names match regardless of case; values keep theirs.
  EXPECT_EQ(ReadIniString(ini, "models", "LIB2"), "Asym.Rotor(&spin-rot.)");
  EXPECT_EQ(ReadIniString(ini, "DllLibs", "lib1"), "/opt/models/symtop jt.so");
  // A key of another section is not found.
  EXPECT_EQ(ReadIniString(ini, "DllLibs", "lib2", "none"), "none");
  EXPECT_EQ(ReadIniString(ini, "Nothing", "lib1"), "");
  EXPECT_EQ(ReadIniString((dir.Path() / "absent.ini").string(), "Models", "lib1", "dflt"), "dflt");
}

TEST(IniReader, ModelNamesAreCutTo79CharactersLibraryPathsNever) {
  TempDir dir;
  const std::string exact(79, 'x');
  const std::string longer = std::string(79, 'y') + "TAIL";
  const std::string longPath = "/" + std::string(300, 'p') + "/model.so";
  const std::string ini = dir.Write("k.ini", "[Models]\nlib1=" + exact + "\nlib2=" + longer +
                                                 "\n[DllLibs]\nlib1=" + longPath + "\n");
  EXPECT_EQ(ReadIniString(ini, "Models", "lib1"), exact);
  EXPECT_EQ(ReadIniString(ini, "Models", "lib2"), std::string(79, 'y'));
  EXPECT_EQ(ReadIniString(ini, "Models", "lib2", "", kIniWholeValue), longer);
  EXPECT_EQ(ModelLibraryPath(ini, 1), longPath);
}

TEST(IniReader, RelativeLibraryPathsAreTakenFromTheIniFolder) {
  TempDir dir;
  const std::string ini = dir.Write("etc/k.ini",
                                    "[DllLibs]\n"
                                    "lib1=../models/spinrot.so\n"
                                    "lib2=linear.so\n"
                                    "lib3=/opt/kestrel/models/introt.so\n"
                                    "lib4=\n");
  const fs::path etc = dir.Path() / "etc";
  EXPECT_EQ(ModelLibraryPath(ini, 1), (etc / "../models/spinrot.so").string());
  EXPECT_EQ(ModelLibraryPath(ini, 2), (etc / "linear.so").string());
  EXPECT_EQ(ModelLibraryPath(ini, 3), "/opt/kestrel/models/introt.so");
  EXPECT_EQ(ModelLibraryPath(ini, 4), "");
  EXPECT_EQ(ModelLibraryPath(ini, 5), "");

  // An ini named without a folder resolves from the working folder, never
  // through the loader's search of the system's library folders.
  const fs::path cwd = fs::current_path();
  fs::current_path(etc);
  const std::string bare = ModelLibraryPath("k.ini", 2);
  fs::current_path(cwd);
  EXPECT_EQ(bare, "./linear.so");
}

TEST(IniReader, ModelListEndsAtFirstEmptyValue) {
  TempDir dir;
  const std::string ini = dir.Write("k.ini",
                                    "[Models]\n"
                                    "lib1=First(a,b)\n"
                                    "lib2=Second&Third\n"
                                    "lib3=\n"
                                    "lib4=Unreachable\n");
  EXPECT_EQ(ListModelNames(ini), (std::vector<std::string>{"First(a,b)", "Second&Third"}));

  const std::string gap = dir.Write("g.ini", "[Models]\nlib1=One\nlib3=Three\n");
  EXPECT_EQ(ListModelNames(gap), (std::vector<std::string>{"One"}));
  EXPECT_TRUE(ListModelNames((dir.Path() / "absent.ini").string()).empty());
}

TEST(IniLookup, EnvironmentThenUserConfigThenBesideBinary) {
  TempDir dir;
  const std::string xdgIni = dir.Write("xdg/Kestrel/kestrel.ini", "[Models]\n");
  const std::string homeIni = dir.Write("home/.config/Kestrel/kestrel.ini", "[Models]\n");
  const std::string named = (dir.Path() / "named.ini").string();
  // Test binaries live in the build's bin folder, beside the generated file.
  const std::string besideBinary = std::string(KESTREL_BIN_DIR) + "/kestrel.ini";

  {
    // KESTREL_INI wins even over an existing user file, and even when it
    // does not exist (the user asked for that file).
    ScopedEnv env("KESTREL_INI", named);
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.Path() / "xdg").string());
    EXPECT_EQ(LocateKestrelIni(), named);
  }
  {
    ScopedEnv env("KESTREL_INI", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.Path() / "xdg").string());
    ScopedEnv home("HOME", (dir.Path() / "home").string());
    EXPECT_EQ(LocateKestrelIni(), xdgIni);
  }
  {
    // An empty KESTREL_INI counts as unset; without XDG_CONFIG_HOME, ~/.config.
    ScopedEnv env("KESTREL_INI", "");
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", (dir.Path() / "home").string());
    EXPECT_EQ(LocateKestrelIni(), homeIni);
  }
  {
    // A user folder without the file falls through to the binary's folder.
    ScopedEnv env("KESTREL_INI", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.Path() / "empty").string());
    EXPECT_EQ(fs::canonical(fs::path(LocateKestrelIni()).parent_path()),
              fs::canonical(fs::path(besideBinary).parent_path()));
    // A caller whose binary is not Kestrel's (the Python interpreter) names
    // the last folder itself; the user's file still comes first.
    EXPECT_EQ(LocateKestrelIni("/package"), "/package/kestrel.ini");
    ScopedEnv home("HOME", (dir.Path() / "home").string());
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(LocateKestrelIni("/package"), homeIni);
  }
  {
    ScopedEnv env("KESTREL_INI", named);
    SetKestrelIniOverride("/explicit/kestrel.ini");
    EXPECT_EQ(KestrelIniPath(), "/explicit/kestrel.ini");
    SetKestrelIniOverride("");
    EXPECT_EQ(KestrelIniPath(), named);
  }
}

}  // namespace
}  // namespace kestrel
