#include "app/level_browser.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "document/document.h"

namespace kestrel::app {
namespace {

void CopyConstraints(const std::vector<int> &logic, const std::vector<int> &maximum,
                     const std::vector<int> &minimum, std::vector<int> &toLogic,
                     std::vector<int> &toMaximum, std::vector<int> &toMinimum) {
  const std::size_t n = std::min({logic.size(), maximum.size(), minimum.size(), toLogic.size(),
                                  toMaximum.size(), toMinimum.size()});
  std::copy_n(logic.begin(), n, toLogic.begin());
  std::copy_n(maximum.begin(), n, toMaximum.begin());
  std::copy_n(minimum.begin(), n, toMinimum.begin());
}

std::FILE *CreateFile(CKestrelDoc &doc, const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) doc.ShowMessage("Cannot write in a file", kAppTitle, MessageIcon::Error);
  return file;
}

bool CloseFile(CKestrelDoc &doc, std::FILE *file, const TextWriter &out) {
  const bool closed = std::fclose(file) == 0;
  if (!out.ok() || !closed) {
    doc.ShowMessage("Cannot write in a file", kAppTitle, MessageIcon::Error);
    return false;
  }
  return true;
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
  return BuildDiagram(doc_, listing_.mode, selection_, frame);
}

bool LevelBrowser::ExportInfo(const std::string &path) {
  std::FILE *file = CreateFile(doc_, path);
  if (!file) return false;
  TextWriter out(file);
  WriteLevelInfo(doc_, query, UpperLines(), GroundLines(), listing_, out);
  return CloseFile(doc_, file, out);
}

bool LevelBrowser::ExportSticks(const std::string &path) {
  std::FILE *file = CreateFile(doc_, path);
  if (!file) return false;
  TextWriter out(file);
  WriteLevelSticks(doc_, listing_, out);
  return CloseFile(doc_, file, out);
}

bool LevelBrowser::Close() {
  if (showMode != ShowMode::Transitions) {
    doc_.ShowMessage("Selection is not accepted, check \"Transitions\" radio-box");
    return false;
  }
  if (!doc_.levelSelection)
    doc_.levelSelection = std::make_unique<LevelFilter>(query.nUpperQN, query.nGroundQN);
  CopyFilter(query, *doc_.levelSelection);
  doc_.UpdateAllViews();
  return true;
}

}  // namespace kestrel::app
