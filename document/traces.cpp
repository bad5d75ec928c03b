// The document's experimental traces, read from its data files.
#include <algorithm>
#include <utility>

#include "base/text_format.h"
#include "document/data_file.h"
#include "document/document.h"

namespace kestrel {

void ReadDataFiles(CKestrelDoc &doc) {
  if (doc.dataFiles.empty()) {
    doc.traceCount = 0;
    doc.traces.clear();
    doc.pointCounts.clear();
    return;
  }
  std::vector<DataTrace> read(doc.dataFiles.size());
  for (std::size_t i = 0; i < doc.dataFiles.size(); ++i) {
    ReadDataFile(doc.dataFiles[i], read[i]);
    const long long shown = std::min(read[i].missing, kMaxCorruptMessagesPerFile);
    for (long long k = 0; k < shown; ++k)
      doc.ShowMessage("Data file corrupted", kAppTitle, MessageIcon::None);
    if (read[i].missing > shown)
      doc.ShowMessage(Format("Data file corrupted\n%lld more numbers are missing in '%s'.",
                             read[i].missing - shown, doc.dataFiles[i].c_str()),
                      kAppTitle, MessageIcon::None);
  }
  const DataExtents e = ComputeExtents(read);
  doc.traces.assign(read.size(), ExpSpectrum());
  doc.pointCounts.assign(read.size(), 0);
  for (std::size_t i = 0; i < read.size(); ++i) {
    doc.pointCounts[i] = static_cast<int>(read[i].x.size());
    doc.traces[i].x = std::move(read[i].x);
    doc.traces[i].y = std::move(read[i].y);
  }
  doc.traceCount = static_cast<int>(read.size());
  doc.expXMin = e.xMin;
  doc.expXMax = e.xMax;
  doc.expYMin = e.yMin;
  doc.expYMax = e.yMax;
}

void CKestrelDoc::ReadDataFiles() {
  // Qualified: inside the member an unqualified name finds the member itself.
  ::kestrel::ReadDataFiles(*this);
}

}  // namespace kestrel
