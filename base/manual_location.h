// Where the manual is: the HTML pages that the build renders from docs/ and
// installs with the program. The build puts them at the same place relative
// to its bin/ folder as the installation does relative to its bin/ folder,
// so one rule finds them beside either executable.
#pragma once

#include <filesystem>
#include <string>

namespace kestrel {

// The manual's folder relative to the folder that holds the executables.
inline constexpr const char *kManualFromBinaries = "../share/doc/kestrel/html";

// The path of this process's executable, or an empty path where the system
// cannot tell.
std::filesystem::path CurrentExecutable();

// The manual's index.html for the executable at `executable`, or an empty
// path when it is not there (docs not built, or pandoc missing at build
// time). The result is made lexically normal, so that it reads as a path a
// person can type.
std::filesystem::path FindManual(const std::filesystem::path &executable);

// One sentence for a help text: where the manual is, or that it was not
// built and how to build it.
std::string ManualHelpLine(const std::filesystem::path &executable);

}  // namespace kestrel
