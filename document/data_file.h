// Experimental data files: plain text of (frequency, intensity) pairs.
//
// The reading rules are deliberately forgiving, because measured spectra
// come out of many instruments and spreadsheets: any separator works, the
// signs of both numbers are passed over (intensities are magnitudes and
// frequencies are positive), columns after the second are ignored, and a
// line in which a number is missing still yields a point.
//
// The reading rules (data_file.cpp) need nothing but kestrel_base, so the
// data-file fuzzer builds them alone; ReadDataFiles, the document operation
// that fills the experimental traces, lives in traces.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class CKestrelDoc;
class Progress;

// Walks the data lines of a data file held in memory. A line ends at a line
// feed, a carriage return and line feed, or a carriage return alone (files
// from every kind of system and instrument); the last line needs no line
// end. A line is taken whole, however long. Completely empty lines are
// skipped, and so are comment lines, whose first character other than a
// blank or a tab is '#' (instruments and scripts put their settings there);
// a line of blanks is a data line.
class DataLineCursor {
 public:
  explicit DataLineCursor(std::string_view content) : rest_(content) {}

  // Sets `line` to the next data line, without its line end, and returns
  // true; returns false when the content is exhausted.
  bool Next(std::string_view &line);
  // The 1-based number in the file of the line that Next last returned
  // (empty lines counted), for messages that point the user at it.
  std::size_t lineNumber() const { return lineNumber_; }

 private:
  std::string_view rest_;
  std::size_t lineNumber_ = 0;
};

// Number of points in a file's content: its data lines, a header line
// (StartsWithHeader) left out.
std::size_t CountDataLines(std::string_view content);

// The two numbers of one data line.
struct DataPoint {
  double x = 0.0;
  double y = 0.0;
  // Numbers that could not be read (0, 1 or 2); a missing number reads as
  // 0. Each one is reported to the user as "Data file corrupted".
  int missing = 0;
  bool xMissing = false;
  bool yMissing = false;
};

// Reads x and y from one data line in the C locale: x starts at the first
// decimal digit, y at the next digit or decimal point after the text of x.
// A number too large for a double counts as missing rather than becoming
// infinite, which would leave the plot without a usable frequency range.
// A line written with decimal commas ("22400,0000 0,3972": no decimal point
// anywhere, and the first two blank-separated fields are numbers at least
// one of which has a comma between digits) is read with the commas as
// decimal points; "100,3" stays two numbers separated by a comma.
DataPoint ParseDataLine(std::string_view line);

// A data line with a number missing, for the message that names it.
struct DataLineProblem {
  std::size_t line = 0;  // 1-based line number in the file
  bool xMissing = false;
  bool yMissing = false;
};

// Numbers missing in one file that are each reported as "Data file
// corrupted"; beyond this a single message gives the number of the rest.
// A file picked by mistake (a binary, a report) would otherwise hold the
// user in an endless run of modal boxes.
inline constexpr long long kMaxCorruptMessagesPerFile = 10;

// One trace of points in file order (nothing is sorted).
struct DataTrace {
  std::vector<double> x;
  std::vector<double> y;
  // Numbers missing over the whole file (sum of DataPoint::missing).
  long long missing = 0;
  // Data lines that lack a number, and the first kMaxCorruptMessagesPerFile
  // of them in file order.
  long long badLines = 0;
  std::vector<DataLineProblem> problems;
};

// Whether a trace is too little data to keep: no line gives a pair of
// numbers, or most lines do not and more numbers are missing than would be
// reported one by one. Such a file is not a data file (a binary, a report
// picked by mistake) and is refused rather than kept to repeat its messages
// every time the project is opened.
bool MostlyNotNumbers(const DataTrace &trace);

// Whether the first data line of `content` is a header of column names, as
// spreadsheets write above comma-separated columns: it starts (after blanks)
// with a letter or a quote, and the data line after it does not. Such a line
// yields no point. A file whose every line starts with text keeps them all.
bool StartsWithHeader(std::string_view content);

// Parses all data lines of `content` (the header line, if any, left out).
// Counts the lines first so that the arrays are allocated once at their
// final size. Large contents are cut at line ends into pieces that the
// processor's cores parse at once; the result is the same as one pass in
// order, line numbers of problems included.
DataTrace ParseDataText(std::string_view content);

// The same, reporting progress in bytes to `progress` (stage text `stage`)
// and stopping when it asks to: false then, with an empty trace.
bool ParseDataText(std::string_view content, Progress &progress, const std::string &stage,
                   DataTrace &trace);

enum class DataReadOutcome { Read, Unreadable, Cancelled };

// Reads one data file. Returns false, with an empty trace, when the file
// cannot be opened or read; that is not reported here (the caller knows
// whether the user has already been told).
bool ReadDataFile(const std::string &path, DataTrace &trace);
// The same with progress and Cancel (an empty trace when cancelled).
DataReadOutcome ReadDataFile(const std::string &path, DataTrace &trace, Progress &progress);

// Whether a path can be opened for reading as a data file.
bool DataFileReadable(const std::string &path);
// Why a path cannot be read as a data file ("it does not exist", "it is a
// folder", the system's reason), or "" when it can.
std::string DataFileUnreadableReason(const std::string &path);

// Smallest and largest x and y over a set of traces. When no trace has a
// point, the unit square [0, 1] x [0, 1]: the plot and the whole-spectrum
// window read the extents whenever a trace is listed, and a zero-width or
// unset range would make them divide by zero.
struct DataExtents {
  double xMin = 0.0;
  double xMax = 1.0;
  double yMin = 0.0;
  double yMax = 1.0;
};
DataExtents ComputeExtents(const std::vector<DataTrace> &traces);

// Reads every file of doc.dataFiles, in order, into doc.traces and
// doc.pointCounts and sets doc.traceCount to the number of files and the
// four extents over all points (ComputeExtents). A file that cannot be
// opened gives a trace without points and no message. A file that is
// mostly not numbers (MostlyNotNumbers) is reported once and taken out of
// doc.dataFiles. Every missing number of the other files is reported as
// "Data file corrupted" with the file and line. With an empty list,
// traceCount becomes 0, the traces are released and the extents keep their
// values. The modified flag is not touched. Each trace gets its drawing
// summary. Long reads report to the platform's progress sink; when it
// cancels, the document keeps the traces, extents and list it had and the
// result is false.
bool ReadDataFiles(CKestrelDoc &doc);

}  // namespace kestrel
