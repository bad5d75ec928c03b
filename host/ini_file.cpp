/*
 * Reads an ini-style file line by line and builds on that reader to find model library paths, list
 * the model names and locate kestrel.ini itself. ReadIniString returns the first matching key
 * inside a matching section and cuts every result, the fallback included, to the caller's buffer
 * size. KestrelIniPath uses the process-wide override while one is set, and LocateKestrelIni
 * otherwise.
 */
#include "host/ini_file.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrel {
namespace {

std::string_view Trim(std::string_view s) {
  // '\r' is blank too: the file may come from a system with CR LF line ends.
  const char *blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsRegularFile(const std::string &path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string g_override;

}  // namespace

std::string ReadIniString(const std::string &path, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t bufferSize) {
  // With bufferSize 80, keep is 79; kIniWholeValue (0) maps to npos, so substr keeps the whole
  // value; a bufferSize of 1 keeps nothing.
  const std::size_t keep = bufferSize == kIniWholeValue ? std::string_view::npos : bufferSize - 1;
  auto cut = [keep](std::string_view v) { return std::string(v.substr(0, keep)); };
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives the fallback, cut like any other value.
  if (!in) return cut(fallback);
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text = Trim(line);
    // A line whose first non-blank character is ';' is a comment.
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      const auto close = text.find(']');
      // A header without ']' leaves inSection false, so the keys under it are ignored until the
      // next valid header; the name is trimmed, so "[ Models ]" matches too.
      inSection =
          close != std::string_view::npos && EqualNoCase(Trim(text.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (!EqualNoCase(Trim(text.substr(0, eq)), key)) continue;
    // The first occurrence of a key wins; the value is everything after the
    // first '=' (names may contain '=' themselves, e.g. "I=1/2").
    return cut(Trim(text.substr(eq + 1)));
  }
  return cut(fallback);
}

std::string ModelKey(int n) { return "lib" + std::to_string(n); }

std::string ModelLibraryPath(const std::string &iniPath, int n) {
  const std::string value = ReadIniString(iniPath, "DllLibs", ModelKey(n), "", kIniWholeValue);
  if (value.empty()) return value;
  std::filesystem::path library(value);
  // A relative value is joined to the ini file's folder; for an ini path without a folder,
  // parent_path is empty and the value stays as it is.
  if (library.is_relative()) library = std::filesystem::path(iniPath).parent_path() / library;
  std::string resolved = library.string();
  // dlopen takes a name without '/' as a request to search the system's
  // library folders; a model is only ever loaded from the place named.
  if (resolved.find('/') == std::string::npos) resolved = "./" + resolved;
  return resolved;
}

std::string LocateKestrelIni(const std::string &fallbackFolder) {
  // An empty KESTREL_INI counts as unset.
  if (const char *env = std::getenv("KESTREL_INI"); env != nullptr && *env != '\0') return env;

  std::string configDir;
  if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    configDir = xdg;
  } else if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    configDir = std::string(home) + "/.config";
  }
  if (!configDir.empty()) {
    const std::string user = configDir + "/Kestrel/kestrel.ini";
    if (IsRegularFile(user)) return user;
  }

  // This path is returned without any check that the file exists there.
  if (!fallbackFolder.empty())
    return (std::filesystem::path(fallbackFolder) / "kestrel.ini").string();
  std::error_code ec;
  // On Linux, /proc/self/exe links to the running binary; when it cannot be read, a bare name
  // resolved against the working directory is the last resort.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return (exe.parent_path() / "kestrel.ini").string();
  return "kestrel.ini";
}

void SetKestrelIniOverride(std::string path) { g_override = std::move(path); }

std::string KestrelIniPath() { return g_override.empty() ? LocateKestrelIni() : g_override; }

std::vector<std::string> ListModelNames(const std::string &iniPath) {
  std::vector<std::string> names;
  // The first empty or missing name ends the list, so every model after a gap in the numbering
  // stays hidden.
  for (int n = 1;; ++n) {
    std::string name = ReadIniString(iniPath, "Models", ModelKey(n));
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kestrel
