#include "base/background_writer.h"

#include <system_error>
#include <utility>

namespace kestrel {
namespace {

// Pieces waiting for the writer thread: enough to ride out an uneven disk,
// few enough that a slow one holds the formatting back instead of memory.
constexpr std::size_t kMaxQueued = 4;

}  // namespace

BackgroundWriter::BackgroundWriter(OutputFile &file) : file_(file) {
  filling_.reserve(kPieceBytes);
  // Room for every buffer that can ever come back, so that the writer
  // thread never allocates.
  spare_.reserve(kMaxQueued + 2);
}

BackgroundWriter::~BackgroundWriter() { Stop(); }

void BackgroundWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWriter::Put(std::string_view bytes) {
  filling_.append(bytes);
  if (filling_.size() >= kPieceBytes) HandOver();
  return !failed_;
}

void BackgroundWriter::HandOver() {
  std::string next;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || failed_; });
    if (failed_) {
      filling_.clear();
      return;
    }
    queue_.push_back(std::move(filling_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  if (!thread_.joinable() && !inline_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
      inline_ = true;  // out of threads: slower, but the file is still written
    }
  }
  if (inline_) WriteQueued();
  filling_ = std::move(next);
  filling_.clear();
  filling_.reserve(kPieceBytes);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    std::string piece = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const bool ok = file_.Write(piece);
    piece.clear();
    lock.lock();
    if (!ok) {
      failed_ = true;
      queue_.clear();
    } else if (spare_.size() < spare_.capacity()) {
      spare_.push_back(std::move(piece));
    }
    changed_.notify_all();
  }
}

void BackgroundWriter::WriteQueued() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string &piece : queue_)
    if (!failed_ && !file_.Write(piece)) failed_ = true;
  queue_.clear();
}

bool BackgroundWriter::Finish() {
  if (inline_ || !thread_.joinable()) {
    // No thread was needed (everything fit in one piece) or none could be
    // had: what is left is written here.
    if (!filling_.empty() && !failed_ && !file_.Write(filling_)) failed_ = true;
    filling_.clear();
    return !failed_;
  }
  if (!filling_.empty()) HandOver();
  Stop();
  return !failed_;
}

}  // namespace kestrel
