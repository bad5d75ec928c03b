#include "document/data_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/c_locale.h"
#include "base/platform.h"
#include "base/text_format.h"

namespace kestrel {

namespace {

bool IsComment(std::string_view line) {
  for (const char c : line) {
    if (c == ' ' || c == '\t') continue;
    return c == '#';
  }
  return false;
}

}  // namespace

bool DataLineCursor::Next(std::string_view &line) {
  while (!rest_.empty()) {
    size_t end = 0;
    const size_t size = rest_.size();
    const char *p = rest_.data();
    while (end < size && p[end] != '\n' && p[end] != '\r') ++end;
    const std::string_view text = rest_.substr(0, end);
    size_t next = end;
    if (next < rest_.size()) {
      // "\r\n" is one line end; a lone "\r" (old Macintosh files, some
      // instruments) ends a line as well.
      next += rest_[next] == '\r' && next + 1 < rest_.size() && rest_[next + 1] == '\n' ? 2 : 1;
    }
    rest_.remove_prefix(next);
    ++lineNumber_;
    if (text.empty() || IsComment(text)) continue;
    line = text;
    return true;
  }
  return false;
}

size_t CountDataLines(std::string_view content) {
  DataLineCursor cursor(content);
  std::string_view line;
  size_t n = 0;
  while (cursor.Next(line)) ++n;
  return n > 0 && StartsWithHeader(content) ? n - 1 : n;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number that starts at text[pos] (a digit or a decimal point).
// Returns false when the text there is no number (a lone ".") or when its
// magnitude is beyond a double; value is then 0.
bool ReadNumber(std::string_view text, size_t pos, double &value) {
  value = 0.0;
  const char *first = text.data() + pos;
  const char *last = text.data() + text.size();
  // from_chars never looks at the locale and, unlike strtod, reads no
  // hexadecimal, "inf" or "nan": exactly digits, point, fraction, exponent.
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc()) return true;
  if (result.ec != std::errc::result_out_of_range) {
    value = 0.0;
    return true;  // a lone decimal point: a number was there to read, it is 0
  }
  // Out of range: tell an underflow (which is simply 0) from an overflow by
  // converting a bounded copy in the C locale.
  const std::string copy(first, static_cast<size_t>(result.ptr - first));
  const double v =
      CLocale() ? strtod_l(copy.c_str(), nullptr, CLocale()) : std::strtod(copy.c_str(), nullptr);
  value = 0.0;
  return std::abs(v) < 1.0;
}

}  // namespace

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A field such as "22400,0000" or "-0,3972e-3": digits, one comma, digits,
// an optional exponent. Sets hasComma when the comma is there.
bool IsNumberField(std::string_view f, bool &hasComma) {
  size_t i = 0;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < f.size() && IsDigit(f[i])) ++i;
  if (i == intStart) return false;
  hasComma = false;
  if (i < f.size() && f[i] == ',') {
    ++i;
    const size_t fracStart = i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == fracStart) return false;
    hasComma = true;
  }
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == expStart) return false;
  }
  return i == f.size();
}

// Whether the line is written with decimal commas: no decimal point, and its
// first two blank-separated fields are numbers, one at least with a comma
// between digits. Only then is the comma certainly not a separator.
bool UsesDecimalCommas(std::string_view line) {
  if (line.find('.') != std::string_view::npos) return false;
  bool anyComma = false;
  size_t pos = 0;
  for (int field = 0; field < 2; ++field) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    if (start == pos) return false;
    bool comma = false;
    if (!IsNumberField(line.substr(start, pos - start), comma)) return false;
    anyComma = anyComma || comma;
  }
  return anyComma;
}

DataPoint ParsePointText(std::string_view line) {
  DataPoint point;
  size_t pos = 0;
  // x: whatever precedes the first digit (a sign, a point, text) is passed over.
  while (pos < line.size() && !IsDigit(line[pos])) ++pos;
  if (pos == line.size()) {
    // No first number, hence no second one either.
    point.missing = 2;
    point.xMissing = point.yMissing = true;
    return point;
  }
  if (!ReadNumber(line, pos, point.x)) point.xMissing = true;
  // Pass over the text of x, then anything up to the next digit or point.
  while (pos < line.size() && (IsDigit(line[pos]) || line[pos] == '.' || line[pos] == 'e' ||
                               line[pos] == 'E' || line[pos] == '+' || line[pos] == '-'))
    ++pos;
  while (pos < line.size() && !IsDigit(line[pos]) && line[pos] != '.') ++pos;
  if (pos == line.size())
    point.yMissing = true;
  else if (!ReadNumber(line, pos, point.y))
    point.yMissing = true;
  point.missing = int(point.xMissing) + int(point.yMissing);
  return point;
}

}  // namespace

DataPoint ParseDataLine(std::string_view line) {
  if (!UsesDecimalCommas(line)) return ParsePointText(line);
  std::string pointed(line);
  for (char &c : pointed)
    if (c == ',') c = '.';
  return ParsePointText(pointed);
}

bool MostlyNotNumbers(const DataTrace &trace) {
  const auto lines = static_cast<long long>(trace.x.size());
  if (lines == 0) return false;
  if (trace.badLines == lines) return true;
  return 2 * trace.badLines > lines && trace.missing > kMaxCorruptMessagesPerFile;
}

namespace {

bool StartsWithText(std::string_view line) {
  for (const char c : line) {
    if (c == ' ' || c == '\t') continue;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '"' || c == '\'';
  }
  return false;
}

// Below this size a file is parsed in one piece: threads would cost more
// than they save.
constexpr size_t kParallelBytes = size_t{1} << 22;
// Work between two looks at the cancel flag and two progress reports.
constexpr size_t kBlockBytes = size_t{1} << 20;

// One piece of a content, cut at a line end, and what parsing it gave.
struct Piece {
  std::string_view text;
  bool skipHeader = false;
  size_t points = 0;      // data lines (the header left out), from the count
  size_t firstPoint = 0;  // index of its first point in the whole trace
  size_t lines = 0;       // every line of the piece, empty ones included
  long long missing = 0;
  long long badLines = 0;
  std::vector<DataLineProblem> problems;  // line numbers within the piece
};

// Pieces of roughly equal size, each ending just after a line feed, so that
// every line lies whole in one piece (a "\r\n" is never split).
std::vector<Piece> CutIntoPieces(std::string_view content, size_t count) {
  std::vector<Piece> pieces;
  size_t begin = 0;
  for (size_t i = 1; i < count && begin < content.size(); ++i) {
    size_t cut = std::max(begin, content.size() / count * i);
    const size_t lf = content.find('\n', cut);
    if (lf == std::string_view::npos) break;
    cut = lf + 1;
    pieces.emplace_back().text = content.substr(begin, cut - begin);
    begin = cut;
  }
  if (begin < content.size() || pieces.empty()) pieces.emplace_back().text = content.substr(begin);
  return pieces;
}

// Counts the data lines of a piece, in blocks, adding the bytes walked to
// `done`; stops early when `stop` is set.
// Reports the bytes of a piece that a pass has gone through, a block at a
// time, and tells the pass when it is asked to stop.
class BlockProgress {
 public:
  BlockProgress(std::string_view text, std::atomic<size_t> &done, const std::atomic<bool> &stop)
      : mark_(text.data()), end_(text.data() + text.size()), done_(done), stop_(stop) {}
  // The pass has reached at; false: stop.
  bool Reached(const char *at) {
    if (static_cast<size_t>(at - mark_) < kBlockBytes) return true;
    done_ += static_cast<size_t>(at - mark_);
    mark_ = at;
    return !stop_.load(std::memory_order_relaxed);
  }
  void Finish() { done_ += static_cast<size_t>(end_ - mark_); }

 private:
  const char *mark_;
  const char *end_;
  std::atomic<size_t> &done_;
  const std::atomic<bool> &stop_;
};

void CountPiece(Piece &piece, std::atomic<size_t> &done, const std::atomic<bool> &stop) {
  DataLineCursor cursor(piece.text);
  BlockProgress progress(piece.text, done, stop);
  std::string_view line;
  size_t n = 0;
  while (cursor.Next(line)) {
    ++n;
    if (!progress.Reached(line.data())) return;
  }
  progress.Finish();
  piece.points = n;
}

// Parses the data lines of a piece into x and y from index firstPoint on.
void ParsePiece(Piece &piece, double *x, double *y, std::atomic<size_t> &done,
                const std::atomic<bool> &stop) {
  DataLineCursor cursor(piece.text);
  std::string_view line;
  size_t k = piece.firstPoint;
  bool header = piece.skipHeader;
  BlockProgress progress(piece.text, done, stop);
  while (cursor.Next(line)) {
    if (header) {
      header = false;
      continue;
    }
    const DataPoint point = ParseDataLine(line);
    x[k] = point.x;
    y[k] = point.y;
    ++k;
    if (point.missing != 0) {
      piece.missing += point.missing;
      ++piece.badLines;
      if (piece.problems.size() < static_cast<size_t>(kMaxCorruptMessagesPerFile))
        piece.problems.push_back({cursor.lineNumber(), point.xMissing, point.yMissing});
    }
    if (!progress.Reached(line.data())) return;
  }
  progress.Finish();
  // Every line of the piece, for the numbering of the pieces after it. A
  // piece other than the last ends with a line feed, so this counts it all.
  piece.lines = cursor.lineNumber();
}

// Runs work(piece) for every piece, on a thread each when there are several,
// while the calling thread reports the bytes done to `progress` and raises
// `stop` when it asks to. Returns false when cancelled.
template <typename Work>
bool RunOnPieces(std::vector<Piece> &pieces, Work work, Progress *progress,
                 std::atomic<size_t> &done, std::atomic<bool> &stop) {
  if (pieces.size() == 1 && progress == nullptr) {
    work(pieces[0]);
    return true;
  }
  std::mutex mutex;
  std::condition_variable finished;
  size_t running = pieces.size();
  std::vector<std::thread> threads;
  threads.reserve(pieces.size());
  for (Piece &piece : pieces)
    threads.emplace_back([&, p = &piece] {
      work(*p);
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_one();
    });
  // A first look at once, so that a cancel given already stops the work
  // at its first block.
  if (progress != nullptr && !progress->Step(static_cast<long long>(done.load()))) stop = true;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running != 0) {
      finished.wait_for(lock, std::chrono::milliseconds(40));
      if (progress == nullptr || stop) continue;
      lock.unlock();
      const bool go = progress->Step(static_cast<long long>(done.load()));
      lock.lock();
      if (!go) stop = true;
    }
  }
  for (std::thread &t : threads) t.join();
  return !stop;
}

bool ParseContent(std::string_view content, Progress *progress, DataTrace &trace) {
  trace = DataTrace();
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t count = content.size() < kParallelBytes ? 1 : std::min<size_t>(cores, 8);
  std::vector<Piece> pieces = CutIntoPieces(content, count);
  // Progress runs over both passes, counting and parsing: 2 x the bytes.
  std::atomic<size_t> done{0};
  std::atomic<bool> stop{false};
  if (!RunOnPieces(
          pieces, [&](Piece &p) { CountPiece(p, done, stop); }, progress, done, stop))
    return false;
  // The header is the first data line of the first piece that has any.
  if (StartsWithHeader(content)) {
    for (Piece &p : pieces) {
      if (p.points == 0) continue;
      p.skipHeader = true;
      --p.points;
      break;
    }
  }
  size_t points = 0;
  for (Piece &p : pieces) {
    p.firstPoint = points;
    points += p.points;
  }
  trace.x.resize(points);
  trace.y.resize(points);
  double *x = trace.x.data();
  double *y = trace.y.data();
  if (!RunOnPieces(
          pieces, [&](Piece &p) { ParsePiece(p, x, y, done, stop); }, progress, done, stop)) {
    trace = DataTrace();
    return false;
  }
  size_t linesBefore = 0;
  for (const Piece &p : pieces) {
    trace.missing += p.missing;
    trace.badLines += p.badLines;
    for (const DataLineProblem &problem : p.problems) {
      if (trace.problems.size() == static_cast<size_t>(kMaxCorruptMessagesPerFile)) break;
      DataLineProblem numbered = problem;
      numbered.line += linesBefore;
      trace.problems.push_back(numbered);
    }
    linesBefore += p.lines;
  }
  return true;
}

}  // namespace

bool StartsWithHeader(std::string_view content) {
  DataLineCursor cursor(content);
  std::string_view first, second;
  if (!cursor.Next(first) || !StartsWithText(first)) return false;
  return cursor.Next(second) && !StartsWithText(second);
}

DataTrace ParseDataText(std::string_view content) {
  DataTrace trace;
  ParseContent(content, nullptr, trace);
  return trace;
}

bool ParseDataText(std::string_view content, Progress &progress, const std::string &stage,
                   DataTrace &trace) {
  progress.Begin(stage, static_cast<long long>(2 * content.size()));
  return ParseContent(content, &progress, trace);
}

namespace {

// The bytes of a file: mapped when it can be (no copy of a file of hundreds
// of megabytes), read into memory otherwise.
class FileBytes {
 public:
  ~FileBytes() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  bool Open(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    if (ok && S_ISREG(info.st_mode) && info.st_size > 0) {
      size_ = static_cast<size_t>(info.st_size);
      void *map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        ::madvise(map_, size_, MADV_SEQUENTIAL);
        ::close(fd);
        return true;
      }
    }
    // Not mappable (an empty file, a special file): read it.
    char buffer[65536];
    ssize_t n;
    while (ok && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      copy_.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
  }
  std::string_view view() const {
    return map_ != nullptr ? std::string_view(static_cast<const char *>(map_), size_)
                           : std::string_view(copy_);
  }

 private:
  void *map_ = nullptr;
  size_t size_ = 0;
  std::string copy_;
};

DataReadOutcome ReadFile(const std::string &path, DataTrace &trace, Progress *progress) {
  trace = DataTrace();
  try {
    FileBytes bytes;
    if (!bytes.Open(path)) return DataReadOutcome::Unreadable;
    if (progress == nullptr) {
      trace = ParseDataText(bytes.view());
      return DataReadOutcome::Read;
    }
    const std::string stage = "Reading the data file '" + path + "'";
    return ParseDataText(bytes.view(), *progress, stage, trace) ? DataReadOutcome::Read
                                                                : DataReadOutcome::Cancelled;
  } catch (const std::bad_alloc &) {
    // A file too large for memory reads like one that cannot be opened.
    trace = DataTrace();
    return DataReadOutcome::Unreadable;
  }
}

}  // namespace

bool ReadDataFile(const std::string &path, DataTrace &trace) {
  return ReadFile(path, trace, nullptr) == DataReadOutcome::Read;
}

DataReadOutcome ReadDataFile(const std::string &path, DataTrace &trace, Progress &progress) {
  return ReadFile(path, trace, &progress);
}

bool DataFileReadable(const std::string &path) { return DataFileUnreadableReason(path).empty(); }

std::string DataFileUnreadableReason(const std::string &path) {
  // A folder opens for reading on POSIX but yields no data, and a pipe or
  // device may block the reader: only a regular file (or a link to one)
  // counts as found.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "it does not exist" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  return {};
}

DataExtents ComputeExtents(const std::vector<DataTrace> &traces) {
  DataExtents e;
  bool any = false;
  for (const DataTrace &t : traces) {
    for (size_t i = 0; i < t.x.size(); ++i) {
      if (!any) {
        e.xMin = e.xMax = t.x[i];
        e.yMin = e.yMax = t.y[i];
        any = true;
        continue;
      }
      e.xMin = std::min(e.xMin, t.x[i]);
      e.xMax = std::max(e.xMax, t.x[i]);
      e.yMin = std::min(e.yMin, t.y[i]);
      e.yMax = std::max(e.yMax, t.y[i]);
    }
  }
  return e;
}

}  // namespace kestrel
