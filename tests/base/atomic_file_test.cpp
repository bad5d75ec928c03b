// The one writer of the files a user keeps: a file is replaced whole or not
// at all, keeps its permissions and its links, and a device is written in
// place rather than replaced.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
}  // namespace kestrel
