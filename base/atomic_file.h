// Writing a whole file so that it is either replaced completely or not at
// all: the one way Kestrel writes the files a user keeps (projects and
// exports).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kestrel {

// The output name that means standard output in the command-line tool.
inline constexpr std::string_view kStandardOutputName = "-";

// A file written in pieces and replaced whole when committed, so that a
// large export need not be held in memory before it is written.
//
// A regular file is written through a temporary file in the same folder,
// flushed to disk and renamed over the old file, so a failed or refused
// write never leaves the user's previous file empty or cut short. The new
// file keeps the permissions of the file it replaces (a new one gets the
// usual 0666 less the umask); a symbolic link is followed and its target
// replaced, so the link stays. A path that names something other than a
// regular file (a device, a pipe) cannot be replaced by a rename and is
// written in place.
//
// A file the user may not write is refused, never replaced: the rename
// needs only the folder's permission, and root may write anything, so the
// file's own permission is checked first. For everyone access(2) must
// allow writing; for root, in addition, some write bit must be set (a file
// made read-only with chmod a-w stays untouched even for root).
//
// Until Commit succeeds nothing is changed; a file destroyed without a
// successful Commit removes its temporary file. Errors hold the system's
// reason (strerror).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Opens path as a file to replace.
  [[nodiscard]] bool Open(const std::string &path, std::string &error);
  // Opens path as an output of the command-line tool: "-" is the process's
  // standard output, written as a stream after anything already printed
  // through stdio; any other path as Open.
  [[nodiscard]] bool OpenOutput(const std::string &path, std::string &error);

  // Appends bytes. After the first failure later writes are skipped and
  // Commit reports that failure.
  bool Write(std::string_view bytes);

  // Makes the written bytes the file's content.
  [[nodiscard]] bool Commit(std::string &error);

 private:
  bool OpenInPlace(const std::string &path, std::string &error);
  void Discard();

  int fd_ = -1;
  int pendingSlot_ = -1;  // where RemoveTemporaryFilesNow finds temp_
  bool ownsFd_ = false;   // standard output stays open
  int failure_ = 0;       // errno of the first failed write
  std::string temp_;      // empty unless the file is replaced by a rename
  std::string target_;
  std::string folder_;
  off_t written_ = 0;
  off_t flushStarted_ = 0;
};

// Deletes the temporary files of every OutputFile not yet committed or
// discarded. Safe in a signal handler, for a program that a signal is about
// to end: the user's files stay as they were, with no half-written copy
// beside them.
void RemoveTemporaryFilesNow() noexcept;

// Writes bytes to path as OutputFile::Open and Commit do.
[[nodiscard]] bool WriteFileAtomically(const std::string &path, std::string_view bytes,
                                       std::string &error);

// Writes an output file: "-" is the process's standard output, any other
// path as WriteFileAtomically writes it.
[[nodiscard]] bool WriteOutputFile(const std::string &path, std::string_view bytes,
                                   std::string &error);

// How a path appears in a message: "standard output" for "-".
std::string OutputFileName(const std::string &path);

}  // namespace kestrel
