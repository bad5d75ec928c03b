// Writing a whole file so that it is either replaced completely or not at
// all: the one way Kestrel writes the files a user keeps (projects and
// exports).
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Writes bytes to path through a temporary file in the same folder, flushed
// to disk and renamed over the old file, so a failed or refused write never
// leaves the user's previous file empty or cut short. The new file keeps the
// permissions of the file it replaces (a new one gets the usual 0666 less
// the umask); a symbolic link is followed and its target replaced, so the
// link stays. A path that names something other than a regular file (a
// device, a pipe) cannot be replaced by a rename and is written in place.
//
// A file the user may not write is refused, never replaced: the rename
// needs only the folder's permission, and root may write anything, so the
// file's own permission is checked first. For everyone access(2) must
// allow writing; for root, in addition, some write bit must be set (a file
// made read-only with chmod a-w stays untouched even for root).
//
// On failure nothing is changed, the temporary file is removed and error
// holds the system's reason (strerror).
[[nodiscard]] bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                                       std::string &error);

// The output name that means standard output in the command-line tool.
inline constexpr std::string_view kStandardOutputName = "-";

// Writes an output file: "-" is the process's standard output, written as
// a stream; any other path as WriteFileAtomically writes it.
[[nodiscard]] bool WriteOutputFile(const std::string &path, std::string_view bytes,
                                   std::string &error);

// How a path appears in a message: "standard output" for "-".
std::string OutputFileName(const std::string &path);

}  // namespace kestrel
