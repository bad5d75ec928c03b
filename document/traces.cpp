// The document's experimental traces, read from its data files.
#include <algorithm>
#include <utility>

#include "base/text_format.h"
#include "document/data_file.h"
#include "document/document.h"

namespace kestrel {

// Returns false only on cancel, with the document unchanged; otherwise replaces dataFiles with the
// files kept, traces with their data, and the exp extents with those of all kept traces.
bool ReadDataFiles(CKestrelDoc &doc) {
  if (doc.dataFiles.empty()) {
    doc.traces.clear();
    return true;
  }
  // Everything is read aside first: a cancel leaves the document as it was.
  std::vector<DataTrace> read;
  std::vector<std::string> kept;
  read.reserve(doc.dataFiles.size());
  {
    Progress progress(doc.platform().progress);
    for (const std::string &path : doc.dataFiles) {
      DataTrace trace;
      // A cancel returns before anything of the document is touched; every other outcome keeps the
      // trace for the checks below.
      if (ReadDataFile(path, trace, progress) == DataReadOutcome::Cancelled) return false;
      read.push_back(std::move(trace));
    }
  }
  std::vector<DataTrace> accepted;
  for (std::size_t f = 0; f < read.size(); ++f) {
    const std::string &path = doc.dataFiles[f];
    DataTrace &trace = read[f];
    // A rejected file also drops out of dataFiles, since kept only ever gets the accepted paths.
    if (MostlyNotNumbers(trace)) {
      doc.ShowMessage(Format("Data file corrupted\n'%s' is not a data file: %lld of its %zu lines "
                             "hold no pair of numbers. It was left out.",
                             path.c_str(), trace.badLines, trace.x.size()),
                      kAppTitle, MessageIcon::None);
      continue;
    }
    // One message for each number not found, saying where.
    long long shown = 0;
    for (const DataLineProblem &p : trace.problems) {
      const char *which[2] = {p.xMissing ? "first" : nullptr, p.yMissing ? "second" : nullptr};
      for (const char *number : which) {
        // At most kMaxCorruptMessagesPerFile messages per file; a line lacking both numbers gives
        // two of them.
        if (number == nullptr || shown == kMaxCorruptMessagesPerFile) continue;
        doc.ShowMessage(Format("Data file corrupted\nLine %zu of '%s' has no %s number.", p.line,
                               path.c_str(), number),
                        kAppTitle, MessageIcon::None);
        ++shown;
      }
    }
    // The rest are summed into one message: with 20 shown and 30 missing, it counts 10 more.
    if (trace.missing > shown)
      doc.ShowMessage(Format("Data file corrupted\n%lld more numbers are missing in '%s'.",
                             trace.missing - shown, path.c_str()),
                      kAppTitle, MessageIcon::None);
    accepted.push_back(std::move(trace));
    kept.push_back(path);
  }
  doc.dataFiles = std::move(kept);
  const DataExtents e = ComputeExtents(accepted);
  // Each summary is built only after x and y sit in their final vectors, since BuiltFor compares
  // storage addresses.
  doc.traces.assign(accepted.size(), ExpSpectrum());
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    ExpSpectrum &t = doc.traces[i];
    t.x = std::move(accepted[i].x);
    t.y = std::move(accepted[i].y);
    t.summary.Build(t.x, t.y);
  }
  doc.expXMin = e.xMin;
  doc.expXMax = e.xMax;
  doc.expYMin = e.yMin;
  doc.expYMax = e.yMax;
  return true;
}

bool CKestrelDoc::ReadDataFiles() {
  // Qualified: inside the member an unqualified name finds the member itself.
  return ::kestrel::ReadDataFiles(*this);
}

}  // namespace kestrel
