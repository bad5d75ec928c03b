#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestrel {
namespace {

// Writes all of bytes to fd; the errno of the failure, or 0.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A device or a pipe: rename() would put a regular file in its place (and
// /dev/null would stop being a device), so it is written like any stream.
bool WriteInPlace(const std::string &path, std::string_view bytes, std::string &error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    error = std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string &path, std::string_view bytes, std::string &error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Saving through a symbolic link replaces the file it points to, not the link.
  fs::path target(path);
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return WriteInPlace(target.string(), bytes, error);
  if (exists && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file lives in the same folder so that rename() replaces
  // the old file in one step (a rename across file systems is a copy).
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const auto fail = [&](int err) {
    error = std::strerror(err);
    ::unlink(temp.c_str());
    return false;
  };
  // mkstemp creates the file readable by its owner only; give it the mode
  // of the file it replaces, or the usual mode of a new file.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (const int err = WriteAll(fd, bytes); err != 0) {
    ::close(fd);
    return fail(err);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (::close(fd) != 0) return fail(errno);
  if (std::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; a failure here no longer risks the data.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace kestrel
