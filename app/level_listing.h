// The level and transition browser's selection, its listing text with the
// eigenvector compositions, the listing's pages and the browser's two
// export files.
//
// Everything here works on a calculated document and plain values, so the
// dialog that shows it stays a thin layer of controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/state.h"
#include "document/level_filter.h"
#include "base/text_format.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// What the browser lists; the values are those of the "Show" radio group.
enum class ShowMode : int { Transitions = 1, ExcitedStates = 2, GroundStates = 3 };

// The read-only edit box that shows the listing holds at most this many
// characters, so the listing is cut into pages no longer than this (a
// single longer line makes a page of its own).
inline constexpr std::size_t kMaxPageChars = 32766;

// Indices into doc.transitions, doc.excitedLevels or doc.groundLevels (by
// mode), in index order, of the entries the query selects: transitions by
// MatchesTransition, levels by the energy window on their energy (Te never
// added) and the level test with the upper or the ground constraints.
std::vector<int> SelectEntries(const CKestrelDoc &doc, const LevelFilter &query, ShowMode mode);

// The selected entries in ascending order of frequency (transitions) or
// energy (levels), sorted with indexx.
std::vector<int> SortedEntries(const CKestrelDoc &doc, ShowMode mode,
                               const std::vector<int> &selection);

// Page starts of a text written line by line: after each line, when the
// current page would exceed the limit and already holds an earlier line,
// the line opens a new page.
class PageBreaker {
 public:
  explicit PageBreaker(std::size_t limit = kMaxPageChars) : limit_(limit) {}
  // The line [lineStart, lineEnd) has just been appended.
  void LineAppended(std::size_t lineStart, std::size_t lineEnd);
  // Character offsets where pages 2, 3, ... begin.
  const std::vector<std::size_t> &starts() const { return starts_; }

 private:
  std::size_t limit_;
  std::size_t pageStart_ = 0;
  std::vector<std::size_t> starts_;
};

// The listing of one "Show": one line per entry ending "\r\n".
//
// A level recurs in many transitions and its composition can run to
// thousands of characters, so the listing keeps each composition once and
// every line as its own head (quantum numbers and numbers) plus references
// to the compositions of its levels. The text, a page or a line is put
// together when asked for; the info export streams it.
class Listing {
 public:
  ShowMode mode = ShowMode::Transitions;
  // The listed entries, in listing order (one line each).
  std::vector<int> entries;
  // Character offsets in the text where pages 2, 3, ... begin.
  std::vector<std::size_t> pageStarts;

  int PageCount() const { return static_cast<int>(pageStarts.size()) + 1; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  // Characters of the whole text.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Page p (1-based); empty outside 1 .. PageCount().
  std::string Page(int p) const;
  // Line i with its "\r\n".
  std::string Line(int i) const;
  // The whole text.
  std::string Text() const;
  // Writes the whole text, "\r\n" as one line end each.
  void WriteTo(TextWriter &out) const;

 private:
  friend Listing BuildListing(const CKestrelDoc &, ShowMode, const std::vector<int> &);
  struct LinePieces {
    std::size_t headOffset = 0;
    std::size_t headLength = 0;
    // Indices into first_ and second_ (level indices); second -1 for levels.
    int first = -1;
    int second = -1;
  };
  void AppendLine(std::string &out, const LinePieces &line) const;

  std::string heads_;
  std::vector<LinePieces> lines_;
  // First line of pages 2, 3, ...
  std::vector<int> pageFirstLines_;
  std::vector<std::string> firstTexts_;
  std::vector<std::string> secondTexts_;
  std::size_t size_ = 0;
};

// Eigenvector compositions of the levels of one state, " %f*|block,labels>"
// per basis function. The basis labels of a block come from the plug-in's
// Hamilt with all constants 0; they are asked for once per block and the
// text of a level once per level, since a level recurs in many transitions.
class CompositionTexts {
 public:
  CompositionTexts(const CKestrelDoc &doc, int type,
                   const std::vector<std::unique_ptr<CState>> &levels);
  // The composition of levels[index].
  const std::string &Of(int index);
  // Every composition built so far, by level index (the rest empty).
  std::vector<std::string> Release() { return std::move(texts_); }

 private:
  // "|block values, labels of basis function b,>" for each b of a block.
  const std::vector<std::string> &BasisKets(const CState &level);

  const CKestrelDoc &doc_;
  int type_;
  int blockCount_;
  int labelCount_;
  const std::vector<std::unique_ptr<CState>> &levels_;
  std::vector<std::string> texts_;
  std::vector<unsigned char> built_;
  std::unordered_map<std::string, std::vector<std::string>> kets_;
  std::vector<double> zeros_;
};

// Builds the listing of the selected entries in one pass, with its pages.
Listing BuildListing(const CKestrelDoc &doc, ShowMode mode, const std::vector<int> &selection);

// "name  logic  max  min" of constraint i of a list box; a stored value of a
// half-integer quantum number prints with its base ("5/2").
std::string ConstraintLine(const CKestrelDoc &doc, int type, int i, int logic, int maximum,
                           int minimum);

// "Ex:|" or "Gr:|" followed by " name," for each quantum number of type.
std::string QuantumNumberHeader(const CKestrelDoc &doc, std::string_view prefix, int type);

// The info file: the document's report, the energy window, the constraint
// lines of both states, the kind of entry and the whole listing.
void WriteLevelInfo(const CKestrelDoc &doc, const LevelFilter &query,
                    const std::vector<std::string> &upperLines,
                    const std::vector<std::string> &groundLines, const Listing &listing,
                    TextWriter &out);

// The stick file: three lines "%f\t%f\n" per listed entry, in listing order:
// (x, 0), (x, intensity), (x, 0) for a transition (x absolute), and
// (E, 0), (E, 1), (E, 0) for a level.
void WriteLevelSticks(const CKestrelDoc &doc, const Listing &listing, TextWriter &out);

}  // namespace kestrel::app
