// Shared by the tests that run kestrel-cli as a program: a scratch folder,
// whole-file reads and writes, CR LF lines, and a shell command's status
// and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../support/temp_dir.h"

namespace kestrel::cli_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path &p) { return test::ReadFile(p.string()); }

inline void WriteBytes(const fs::path &p, const std::string &bytes) {
  test::WriteFile(p.string(), bytes);
}

inline bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Splits on CR LF, checking that no line ends otherwise.
inline std::vector<std::string> CrlfLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A path quoted for the shell (test paths hold no single quote).
inline std::string Q(const fs::path &p) { return "'" + p.string() + "'"; }

// A fresh folder named prefix-XXXXXX in parent, removed with everything in
// it when this goes; path() is empty when it could not be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string &prefix,
                      const fs::path &parent = fs::temp_directory_path()) {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const fs::path &path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  fs::path path_;
};

// Runs command through the shell with its standard output and error sent
// to files in dir, then after (more shell text, run in the same shell);
// the exit status (-1 when the shell did not exit) and both outputs.
inline Result RunShell(const std::string &command, const fs::path &dir,
                       const std::string &after = "") {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const std::string line = command + " >" + Q(out) + " 2>" + Q(err) + after;
  const int raw = std::system(line.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace kestrel::cli_test
