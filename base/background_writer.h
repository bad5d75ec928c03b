// Writing a large file while it is still being formatted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_format.h"

namespace kestrel {

// A sink that gathers bytes into pieces of a quarter megabyte and has a second
// thread write each full piece to an OutputFile, so that the system's copy
// of one piece into the file overlaps the formatting of the next, and a
// file of any size costs a few pieces of memory. Output smaller than one
// piece is written by the caller's thread in Finish, with no thread at all.
class BackgroundWriter final : public ByteSink {
 public:
  explicit BackgroundWriter(OutputFile &file);
  // Waits for the thread to write what was handed to it, and drops the
  // piece still being filled; after a failure or an exception the caller
  // does not commit the file, so none of it is kept.
  ~BackgroundWriter() override;
  BackgroundWriter(const BackgroundWriter &) = delete;
  BackgroundWriter &operator=(const BackgroundWriter &) = delete;

  bool Put(std::string_view bytes) override;
  // Writes what is left and waits for the thread; false if any write
  // failed (the file's Commit then gives the reason).
  bool Finish();

  static constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

 private:
  void HandOver();
  void Run();
  void WriteQueued();
  void Stop();

  OutputFile &file_;
  std::string filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  bool stopping_ = false;
  // Read by Put without the lock; set by the writer thread under it.
  std::atomic<bool> failed_{false};
  // No thread could be started: pieces are written by the caller.
  bool inline_ = false;
  std::thread thread_;
};

}  // namespace kestrel
