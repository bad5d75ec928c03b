#include "base/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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

// Refuses an existing file that the user may not write (see the header).
bool MayWrite(const std::string &path, const struct stat &st, std::string &error) {
  if (::access(path.c_str(), W_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    error = std::strerror(EACCES);
    return false;
  }
  return true;
}

// Once this much more has been written, the disk is asked to start on it,
// so that the flush at the end waits for the last piece only.
constexpr off_t kEarlyFlushBytes = off_t{2} << 20;

// The names of the temporary files now being written, kept where a signal
// handler can read them: fixed arrays, and a lock-free flag that is set
// only once the name is complete.
struct PendingFile {
  std::atomic<bool> taken{false};
  std::atomic<bool> named{false};
  char name[PATH_MAX];
};
constexpr int kPendingFiles = 8;
PendingFile g_pending[kPendingFiles];
static_assert(std::atomic<bool>::is_always_lock_free);

// The slot now holding name, or -1 when there is none free (the file is
// then written all the same, only not removed by a signal).
int RememberPending(const std::string &name) {
  if (name.size() >= sizeof(PendingFile::name)) return -1;
  for (int i = 0; i < kPendingFiles; ++i) {
    bool free = false;
    if (!g_pending[i].taken.compare_exchange_strong(free, true)) continue;
    std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
    g_pending[i].named.store(true);
    return i;
  }
  return -1;
}

// While it lives, SIGINT, SIGTERM and SIGHUP wait for this thread; one that
// comes meanwhile is delivered when it ends.
class BlockEndingSignals {
 public:
  BlockEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    blocked_ = pthread_sigmask(SIG_BLOCK, &ending, &previous_) == 0;
  }
  ~BlockEndingSignals() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  BlockEndingSignals(const BlockEndingSignals &) = delete;
  BlockEndingSignals &operator=(const BlockEndingSignals &) = delete;

 private:
  sigset_t previous_;
  bool blocked_ = false;
};

void ForgetPending(int &slot) {
  if (slot < 0) return;
  g_pending[slot].named.store(false);
  g_pending[slot].taken.store(false);
  slot = -1;
}

}  // namespace

void RemoveTemporaryFilesNow() noexcept {
  for (PendingFile &file : g_pending)
    if (file.named.load()) ::unlink(file.name);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  ForgetPending(pendingSlot_);
  temp_.clear();
}

// A device or a pipe: rename() would put a regular file in its place (and
// /dev/null would stop being a device), so it is written like any stream.
bool OutputFile::OpenInPlace(const std::string &path, std::string &error) {
  // No O_CREAT: the path was a device or pipe a moment ago, and if it has
  // gone, creating a regular file in its place is not what was asked.
  fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  ownsFd_ = true;
  return true;
}

bool OutputFile::Open(const std::string &path, std::string &error) {
  namespace fs = std::filesystem;
  Discard();
  failure_ = 0;
  written_ = flushStarted_ = 0;
  std::error_code ec;
  // Saving through a symbolic link replaces the file it points to, not the
  // link; a link to a file not yet there creates that file.
  fs::path target(path);
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) {
      target = resolved;
    } else if (const fs::path to = fs::read_symlink(target, ec); !ec) {
      target = to.is_absolute() ? to : target.parent_path() / to;
    }
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (exists && !MayWrite(target.string(), st, error)) return false;
  if (exists && !S_ISREG(st.st_mode)) return OpenInPlace(target.string(), error);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file lives in the same folder so that rename() replaces
  // the old file in one step (a rename across file systems is a copy).
  std::string name = target.filename().string();
  name.insert(0, 1, '.');
  name += ".XXXXXX";
  std::string temp = (folder / name).string();
  // The signals that end a program are held back from this thread until the
  // new file is remembered: an end in between would leave it behind.
  BlockEndingSignals holdSignals;
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const int err = errno;
    error = std::strerror(err);
    // The file itself may be writable while its folder is not; say which.
    if (err == EACCES || err == EPERM)
      error += " (the folder " + folder.string() + " is not writable)";
    return false;
  }
  fd_ = fd;
  ownsFd_ = true;
  temp_ = std::move(temp);
  pendingSlot_ = RememberPending(temp_);
  target_ = target.string();
  folder_ = folder.string();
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
  if (::fchmod(fd_, mode) != 0) {
    error = std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::OpenOutput(const std::string &path, std::string &error) {
  if (path != kStandardOutputName) return Open(path, error);
  Discard();
  failure_ = 0;
  written_ = flushStarted_ = 0;
  // Whatever standard output is (a terminal, a pipe, a file the shell
  // opened, perhaps for appending), it is written as it stands, after
  // anything already printed through stdio.
  std::fflush(stdout);
  fd_ = STDOUT_FILENO;
  ownsFd_ = false;
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0 && failure_ == 0) failure_ = EBADF;
  if (failure_ != 0) return false;
  failure_ = WriteAll(fd_, bytes);
  if (failure_ != 0) return false;
  written_ += static_cast<off_t>(bytes.size());
  if (!temp_.empty() && written_ - flushStarted_ >= kEarlyFlushBytes) {
    // Only a hint: the fsync of Commit is what makes the data safe.
    ::sync_file_range(fd_, flushStarted_, written_ - flushStarted_, SYNC_FILE_RANGE_WRITE);
    flushStarted_ = written_;
  }
  return true;
}

bool OutputFile::Commit(std::string &error) {
  if (fd_ < 0 && failure_ == 0) failure_ = EBADF;
  const auto fail = [&](int err) {
    error = std::strerror(err);
    Discard();
    return false;
  };
  if (failure_ != 0) return fail(failure_);
  if (temp_.empty()) {  // standard output or a device
    const int fd = fd_;
    const bool owned = ownsFd_;
    fd_ = -1;
    if (owned && ::close(fd) != 0) return fail(errno);
    return true;
  }
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(errno);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  ForgetPending(pendingSlot_);
  temp_.clear();
  // Make the rename itself durable; a failure here no longer risks the data.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes, std::string &error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  file.Write(bytes);
  return file.Commit(error);
}

bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error) {
  OutputFile file;
  if (!file.OpenOutput(path, error)) return false;
  file.Write(bytes);
  return file.Commit(error);
}

std::string OutputFileName(const std::string &path) {
  return path == kStandardOutputName ? "standard output" : path;
}

}  // namespace kestrel
