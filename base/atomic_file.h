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
// On failure the temporary file is removed and error holds the system's
// reason.
[[nodiscard]] bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                                       std::string &error);

}  // namespace kestrel
