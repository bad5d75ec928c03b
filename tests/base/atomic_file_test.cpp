// The one writer of the files a user keeps: a file is replaced whole or not
// at all, keeps its permissions and its links, and a device is written in
// place rather than replaced.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "base/background_writer.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrel-base-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  static std::string Read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Files of the folder other than the listed ones: leftovers of a write.
  int Others(std::initializer_list<std::string> names) const {
    int n = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
      bool listed = false;
      for (const auto &name : names) listed = listed || entry.path().filename() == name;
      if (!listed) ++n;
    }
    return n;
  }
};

TEST_F(AtomicFileTest, NewAndReplacedFilesHoldExactlyTheBytes) {
  const fs::path p = dir / "a.kst";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(p.string(), std::string("new\0bytes", 9), error)) << error;
  EXPECT_EQ(Read(p), std::string("new\0bytes", 9));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode of an ordinary new file";

  ::chmod(p.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(p.string(), "second", error)) << error;
  EXPECT_EQ(Read(p), "second");
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
  EXPECT_EQ(Others({"a.kst"}), 0) << "no temporary file is left behind";
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheReplacedTarget) {
  const fs::path target = dir / "target.dat", link = dir / "link.dat";
  Write(target, "old");
  fs::create_symlink(target, link);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(link.string(), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), "new");
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  std::string error;
  EXPECT_FALSE(WriteFileAtomically((dir / "no/such/folder/x").string(), "x", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteFileAtomically(dir.string(), "x", error)) << "a folder is not replaced";
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir));

  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  const fs::path p = dir / "kept.dat";
  Write(p, "previous");
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
  error.clear();
  EXPECT_FALSE(WriteFileAtomically(p.string(), "new", error));
  EXPECT_FALSE(error.empty());
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Read(p), "previous");
  EXPECT_EQ(Others({"kept.dat"}), 0);
}

TEST_F(AtomicFileTest, DevicesAreWrittenInPlaceNotReplaced) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("/dev/null", "discarded", error)) << error;
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still a device";
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(WriteFileAtomically("/dev/full", "no room", error));
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// The file's own permission decides, for root as well: the rename needs
// only the folder's, and root could write the file anyway. A refused file
// keeps its bytes and its mode.
TEST_F(AtomicFileTest, FilesWithoutWritePermissionAreRefused) {
  const bool root = geteuid() == 0;
  const struct {
    mode_t mode;
    bool written;
  } cases[] = {
      {0444, false},
      {0400, false},
      {0000, false},
      {0555, false},
      {0644, true},
      {0200, true},
      // Only group or others may write: root may, the owner may not.
      {0424, root},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    const fs::path p = dir / "file.dat";
    Write(p, "previous");
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    std::string error;
    EXPECT_EQ(WriteFileAtomically(p.string(), "new", error), c.written) << error;
    EXPECT_EQ(Read(p), c.written ? "new" : "previous");
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (!c.written) {
      EXPECT_EQ(error, "Permission denied");
    }
    EXPECT_EQ(Others({"file.dat"}), 0);
    ::chmod(p.c_str(), 0600);
    fs::remove(p);
  }
}

TEST_F(AtomicFileTest, ALinkToAMissingFileCreatesTheFile) {
  const fs::path link = dir / "link.dat";
  fs::create_symlink("target.dat", link);  // relative, as ln -s makes them
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(link.string(), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(dir / "target.dat"), "new");
}

// A named pipe is written into, not replaced by a regular file; the reader
// at the other end gets every byte.
TEST_F(AtomicFileTest, APipeIsWrittenInPlace) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string bytes(200000, 'x');  // more than a pipe holds at once
  bytes += "end";
  auto reader = std::async(std::launch::async, [&] { return Read(fifo); });
  std::string error;
  EXPECT_TRUE(WriteFileAtomically(fifo.string(), bytes, error)) << error;
  EXPECT_EQ(reader.get(), bytes);
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file written in pieces is the old file until the commit, and stays the
// old file when the writing stops without one (an exception, a refusal).
TEST_F(AtomicFileTest, PiecesReplaceTheFileOnlyAtTheCommit) {
  const fs::path p = dir / "sticks.dat";
  Write(p, "previous");
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(p.string(), error)) << error;
    EXPECT_TRUE(file.Write("half"));
    EXPECT_EQ(Read(p), "previous");
    EXPECT_EQ(Others({"sticks.dat"}), 1) << "the temporary file";
  }  // no commit
  EXPECT_EQ(Read(p), "previous");
  EXPECT_EQ(Others({"sticks.dat"}), 0);

  OutputFile file;
  ASSERT_TRUE(file.Open(p.string(), error)) << error;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {  // past the early-flush step several times
    const std::string piece(4096 + i % 7, static_cast<char>('a' + i % 26));
    EXPECT_TRUE(file.Write(piece));
    expected += piece;
  }
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Read(p), expected);
  EXPECT_EQ(Others({"sticks.dat"}), 0);
}

// What a signal handler does before the program ends: the temporary files
// of files still being written go, committed and other files stay.
TEST_F(AtomicFileTest, ASignalRemovesOnlyTheFilesBeingWritten) {
  const fs::path kept = dir / "kept.dat", done = dir / "done.dat";
  Write(kept, "previous");
  std::string error;
  OutputFile committed;
  ASSERT_TRUE(committed.Open(done.string(), error)) << error;
  committed.Write("new");
  ASSERT_TRUE(committed.Commit(error)) << error;
  OutputFile first, second;
  ASSERT_TRUE(first.Open(kept.string(), error)) << error;
  ASSERT_TRUE(second.Open((dir / "fresh.dat").string(), error)) << error;
  first.Write("half");
  EXPECT_EQ(Others({"kept.dat", "done.dat"}), 2) << "the two temporary files";
  RemoveTemporaryFilesNow();
  EXPECT_EQ(Others({"kept.dat", "done.dat"}), 0);
  EXPECT_EQ(Read(kept), "previous");
  EXPECT_EQ(Read(done), "new");
}

// The background writer hands every byte over in order, whether the output
// fits one piece (no thread) or takes many, and a failed write shows in
// Finish and in the file's Commit.
TEST_F(AtomicFileTest, BackgroundWriterKeepsEveryByteInOrder) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{100}, BackgroundWriter::kPieceBytes * 9 + 12345}) {
    SCOPED_TRACE(size);
    const fs::path p = dir / "big.dat";
    std::string expected;
    expected.reserve(size);
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.Open(p.string(), error)) << error;
    {
      BackgroundWriter sink(file);
      for (std::size_t i = 0; expected.size() < size; ++i) {
        std::string line = std::to_string(i * 2654435761u) + "\r\n";
        line.resize(std::min(line.size(), size - expected.size()));
        EXPECT_TRUE(sink.Put(line));
        expected += line;
      }
      EXPECT_TRUE(sink.Finish());
    }
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_TRUE(Read(p) == expected) << "content differs";
  }

  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
  std::string error;
  OutputFile full;
  ASSERT_TRUE(full.Open("/dev/full", error)) << error;
  {
    BackgroundWriter sink(full);
    const std::string block(BackgroundWriter::kPieceBytes, 'x');
    for (int i = 0; i < 8; ++i) sink.Put(block);
    EXPECT_FALSE(sink.Finish());
  }
  EXPECT_FALSE(full.Commit(error));
  EXPECT_EQ(error, std::strerror(ENOSPC));
}

// "-" is standard output, written as it stands (here a file opened for
// appending, as a shell's >> opens it); any other name is a file.
TEST_F(AtomicFileTest, DashIsStandardOutput) {
  const fs::path captured = dir / "stdout.txt";
  Write(captured, "before;");
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int fd = ::open(captured.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  std::string error;
  const bool ok = WriteOutputFile("-", "exported", error);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(Read(captured), "before;exported");
  EXPECT_EQ(OutputFileName("-"), "standard output");

  const fs::path named = dir / "named.dat";
  ASSERT_TRUE(WriteOutputFile(named.string(), "file", error)) << error;
  EXPECT_EQ(Read(named), "file");
  EXPECT_EQ(OutputFileName(named.string()), named.string());
}

}  // namespace
}  // namespace kestrel
