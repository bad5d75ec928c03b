/*
 * Holds one browser session: the working filter copied from the document's selection, the
 * selection and listing of the last Show, paging over that listing, and the exports and diagram
 * built from it. The state types and quantum-number counts are fixed when the browser is built, so
 * headers and constraint lines keep the types they were made for. The listing, diagram and exports
 * reflect only the last Show. Close is the only method that writes back to the document's
 * levelSelection.
 */
#include "app/level_browser.h"

#include <algorithm>
#include <memory>

#include "base/atomic_file.h"
#include "document/document.h"
#include "io/exports.h"

namespace kestrel::app {
namespace {

// Copies only as many entries as the shortest of the six vectors holds. From 5 entries into 3,
// entries 0 to 2 are copied; from 3 into 5, target entries 3 and 4 keep their values.
void CopyConstraints(const std::vector<int> &logic, const std::vector<int> &maximum,
                     const std::vector<int> &minimum, std::vector<int> &toLogic,
                     std::vector<int> &toMaximum, std::vector<int> &toMinimum) {
  const std::size_t n = std::min({logic.size(), maximum.size(), minimum.size(), toLogic.size(),
                                  toMaximum.size(), toMinimum.size()});
  std::copy_n(logic.begin(), n, toLogic.begin());
  std::copy_n(maximum.begin(), n, toMaximum.begin());
  std::copy_n(minimum.begin(), n, toMinimum.begin());
}

// Writes a file of the browser whole or not at all, as the exports do.
bool WriteBrowserFile(CKestrelDoc &doc, const std::string &path, const std::string &text) {
  std::string error;
  // On failure the path and the error text are shown together, and the caller gets false.
  if (WriteOutputFile(path, text, error)) return true;
  doc.ShowMessage(CannotWriteMessage(path, error), kAppTitle, MessageIcon::Error);
  return false;
}

}  // namespace

void CopyFilter(const LevelFilter &from, LevelFilter &to) {
  CopyConstraints(from.upperLogic, from.upperMax, from.upperMin, to.upperLogic, to.upperMax,
                  to.upperMin);
  CopyConstraints(from.groundLogic, from.groundMax, from.groundMin, to.groundLogic, to.groundMax,
                  to.groundMin);
  to.energyLimited = from.energyLimited;
  to.energyMax = from.energyMax;
  to.energyMin = from.energyMin;
  to.color = from.color;
  to.project = from.project;
}

// The query is sized by the quantum-number counts of the upper and ground types. A kept selection
// of other sizes has only the shared indices copied.
LevelBrowser::LevelBrowser(CKestrelDoc &doc)
    : query(doc.QNCount(doc.UpperType()), doc.QNCount(doc.groundType)),
      doc_(doc),
      upperType_(doc.UpperType()),
      groundType_(doc.groundType) {
  query.color = kDefaultHighlightColor;
  if (doc.levelSelection) CopyFilter(*doc.levelSelection, query);
  listing_.mode = showMode;
}

std::string LevelBrowser::UpperHeader() const {
  return QuantumNumberHeader(doc_, "Ex:|", upperType_);
}

std::string LevelBrowser::GroundHeader() const {
  return QuantumNumberHeader(doc_, "Gr:|", groundType_);
}

std::vector<std::string> LevelBrowser::UpperLines() const {
  std::vector<std::string> lines;
  // One line per quantum number, pairing the logic with the maximum and minimum at the same index.
  for (int i = 0; i < query.nUpperQN; ++i)
    lines.push_back(ConstraintLine(doc_, upperType_, i, query.upperLogic[i], query.upperMax[i],
                                   query.upperMin[i]));
  return lines;
}

std::vector<std::string> LevelBrowser::GroundLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < query.nGroundQN; ++i)
    lines.push_back(ConstraintLine(doc_, groundType_, i, query.groundLogic[i], query.groundMax[i],
                                   query.groundMin[i]));
  return lines;
}

void LevelBrowser::SetConstraint(bool upper, int i, int logic, int maximum, int minimum) {
  // An out-of-range index returns before any vector is touched.
  if (i < 0 || i >= (upper ? query.nUpperQN : query.nGroundQN)) return;
  (upper ? query.upperLogic : query.groundLogic)[i] = logic;
  (upper ? query.upperMax : query.groundMax)[i] = maximum;
  (upper ? query.upperMin : query.groundMin)[i] = minimum;
}

ShowResult LevelBrowser::Show() {
  // Checked before anything is cleared, so that a refused window leaves
  // the listing, the selection that the exports and the diagram use, and
  // the page all as they were, in step with each other.
  if (query.energyMax < query.energyMin) {
    doc_.ShowMessage("Check energy constrains", kAppTitle, MessageIcon::Warning);
    return ShowResult::BadEnergyWindow;
  }
  // Every successful Show starts again at the first page.
  currentPage_ = 1;
  selection_ = SelectEntries(doc_, query, showMode);
  listing_ = BuildListing(doc_, showMode, selection_);
  return ShowResult::Listed;
}

void LevelBrowser::NextPage() {
  if (CanGoNext()) ++currentPage_;
}

void LevelBrowser::PrevPage() {
  if (CanGoPrev()) --currentPage_;
}

DiagramPicture LevelBrowser::Diagram(DiagramRect frame) const {
  // Uses the listing's mode rather than showMode, so the diagram matches the last Show even after
  // the radio group changes.
  return BuildDiagram(doc_, listing_.mode, selection_, frame);
}

bool LevelBrowser::ExportInfo(const std::string &path) {
  std::string text;
  TextWriter out(text);
  // The constraint lines come from the current query but the listing from the last Show, so
  // constraints edited since then are written beside the old results.
  WriteLevelInfo(doc_, query, UpperLines(), GroundLines(), listing_, out);
  return WriteBrowserFile(doc_, path, text);
}

bool LevelBrowser::ExportSticks(const std::string &path) {
  std::string text;
  TextWriter out(text);
  WriteLevelSticks(doc_, listing_, out);
  return WriteBrowserFile(doc_, path, text);
}

bool LevelBrowser::Close() {
  // Any mode other than Transitions is refused, and the document's selection is left untouched.
  if (showMode != ShowMode::Transitions) {
    doc_.ShowMessage("Selection is not accepted, check \"Transitions\" radio-box");
    return false;
  }
  if (!doc_.levelSelection)
    doc_.levelSelection = std::make_unique<LevelFilter>(query.nUpperQN, query.nGroundQN);
  CopyFilter(query, *doc_.levelSelection);
  // Every view redraws to show the new selection.
  doc_.UpdateAllViews();
  return true;
}

}  // namespace kestrel::app
