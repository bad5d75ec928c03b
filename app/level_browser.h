// The state of one session of the level and transition browser, apart
// from its controls: the working constraints and energy window, the last
// selection with its listing and pages, the two exports and the rule that
// decides, when the browser closes, whether its constraints become the
// document's levelSelection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/level_diagram.h"
#include "app/level_listing.h"
#include "document/level_filter.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// Highlight colour of a browser that starts without a kept selection:
// (0, 255, 255), red in the low byte.
inline constexpr std::uint32_t kDefaultHighlightColor = 0xFFFF00;

// How "Show" ended.
enum class ShowResult {
  Listed,
  // Maximum below minimum: "Check energy constrains" was shown and the
  // previous selection, listing and page stay.
  BadEnergyWindow,
};

class LevelBrowser {
 public:
  // The counts and defaults, then the constraints, window, colour and
  // project flag of the document's levelSelection when it has one.
  explicit LevelBrowser(CKestrelDoc &doc);

  CKestrelDoc &doc() { return doc_; }
  const CKestrelDoc &doc() const { return doc_; }

  // Upper type (excitedType, or groundType in microwave mode) and ground type.
  int upperType() const { return upperType_; }
  int groundType() const { return groundType_; }
  int upperCount() const { return query.nUpperQN; }
  int groundCount() const { return query.nGroundQN; }

  // The working copy of the filter: constraints, energy window, highlight
  // colour and project flag, as the controls show them.
  LevelFilter query;
  // The "Show" radio group.
  ShowMode showMode = ShowMode::Transitions;

  // "Ex:|" / "Gr:|" with the quantum-number names of each state.
  std::string UpperHeader() const;
  std::string GroundHeader() const;
  // The lines of the two constraint list boxes.
  std::vector<std::string> UpperLines() const;
  std::vector<std::string> GroundLines() const;
  // Sets constraint i of one state (upper when upper is true); an index
  // outside the state's count is ignored.
  void SetConstraint(bool upper, int i, int logic, int maximum, int minimum);

  // Selects by showMode and the query and rebuilds the listing, page 1.
  ShowResult Show();
  const Listing &listing() const { return listing_; }
  // Selected indices of the last Show, in index order (empty before it).
  const std::vector<int> &selection() const { return selection_; }
  int listedLines() const { return static_cast<int>(selection_.size()); }

  // Paging of the listing; pages count from 1.
  int currentPage() const { return currentPage_; }
  int pageCount() const { return listing_.PageCount(); }
  std::string PageText() const { return listing_.Page(currentPage_); }
  bool CanGoNext() const { return currentPage_ < pageCount(); }
  bool CanGoPrev() const { return currentPage_ > 1; }
  void NextPage();
  void PrevPage();

  // The diagram of the last selection in the given frame.
  DiagramPicture Diagram(DiagramRect frame) const;

  // Write the info file and the stick file; "Cannot write in a file" when
  // the file cannot be created or written. True when written.
  [[nodiscard]] bool ExportInfo(const std::string &path);
  [[nodiscard]] bool ExportSticks(const std::string &path);

  // The closing rule: in "Transitions" the query becomes the document's
  // levelSelection (created when missing) and every view is redrawn;
  // otherwise "Selection is not accepted, check "Transitions" radio-box"
  // is shown and the document keeps its selection. True when the
  // document's selection was written.
  bool Close();

 private:
  CKestrelDoc &doc_;
  int upperType_;
  int groundType_;
  std::vector<int> selection_;
  Listing listing_;
  int currentPage_ = 1;
};

// Copies the constraints of from into to for the indices both hold, and
// the window, colour, energyLimited and project flag.
void CopyFilter(const LevelFilter &from, LevelFilter &to);

}  // namespace kestrel::app
