// A locale whose decimal separator is a comma, for checking that the text
// files do not follow the user's locale. Uses an installed German locale
// when there is one, else compiles one with localedef into a temporary
// folder; empty when neither works (the test then skips).
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrel::test {

inline std::string CommaLocaleName() {
  static const std::string name = [] {
    for (const char *candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, candidate)) {
        std::setlocale(LC_NUMERIC, "C");
        return std::string(candidate);
      }
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "kestrel-io-test-locales";
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return std::string();
    std::setlocale(LC_NUMERIC, "C");
    return std::string("de_DE.UTF-8");
  }();
  return name;
}

// Switches the process to the comma locale for the scope's lifetime.
class CommaLocaleScope {
 public:
  CommaLocaleScope() {
    const std::string name = CommaLocaleName();
    active_ = !name.empty() && std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~CommaLocaleScope() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace kestrel::test
