/*
 * Finds the manual's index.html relative to the executable's folder and turns the outcome into a
 * help sentence; each step returns an empty path when something fails.
 */
#include "base/manual_location.h"

#include <system_error>

namespace kestrel {

std::filesystem::path CurrentExecutable() {
  std::error_code ec;
  // On Linux, /proc/self/exe is a symlink to the running binary; any error reading it gives an
  // empty path.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe;
}

std::filesystem::path FindManual(const std::filesystem::path &executable) {
  if (executable.empty()) return {};
  std::error_code ec;
  // A relative name (argv[0] as typed) is taken from the working folder.
  const std::filesystem::path absolute = std::filesystem::absolute(executable, ec);
  if (ec) return {};
  // lexically_normal folds the "..": /opt/k/bin/kestrel gives
  // /opt/k/share/doc/kestrel/html/index.html.
  const std::filesystem::path index =
      (absolute.parent_path() / kManualFromBinaries / "index.html").lexically_normal();
  if (!std::filesystem::is_regular_file(index, ec)) return {};
  return index;
}

std::string ManualHelpLine(const std::filesystem::path &executable) {
  const std::filesystem::path index = FindManual(executable);
  if (index.empty()) {
    return "The manual was not built with this program (it needs pandoc; build the target "
           "'docs').";
  }
  return "The manual: " + index.string();
}

}  // namespace kestrel
