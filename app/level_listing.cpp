/*
 * Builds the level browser's text. SelectEntries filters transitions or levels by the query, and
 * SortedEntries orders them by frequency or energy. BuildListing then writes one head per entry,
 * while CompositionTexts builds each level's composition once, so a Listing holds heads,
 * composition references and page breaks rather than the finished text. Page breaks come from
 * PageBreaker as soon as each line's length is known, and Listing reassembles a page, a line or
 * the whole text on demand. WriteLevelInfo streams the listing after the report and the filter,
 * and WriteLevelSticks writes the listed entries again from the document's values.
 */
#include "app/level_listing.h"

#include <algorithm>
#include <charconv>

#include "host/block_solver.h"
#include "document/document.h"
#include "numerics/eigen.h"
#include "io/exports.h"

namespace kestrel::app {
namespace {

// Listings of many thousand lines are written with these instead of
// printf: to_chars gives the same digits as "%d" and "%.Nf" in the C
// locale, without parsing a format for every number.
void AppendInt(std::string &out, int value) {
  // Sixteen characters hold any 32-bit int with its sign.
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendFixed(std::string &out, double value, int decimals) {
  char buf[400];  // the widest double in fixed notation has 309 digits
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // If to_chars cannot fit the digits in the buffer, the number is formatted through Format
  // instead, so the value is never lost.
  if (r.ec == std::errc()) {
    out.append(buf, r.ptr);
  } else {
    out += Format("%.*f", decimals, value);
  }
}

// " q" then "/base" when the base is not 1, then "," for each of the first
// count quantum numbers.
void AppendQuantumNumbers(std::string &out, const CKestrelDoc &doc, int type, const CState &level,
                          int count) {
  // The count is capped by the level's own quantum numbers. For example, with qn {5, 3} and base 2
  // for the first, the text is " 5/2, 3,".
  const int n = std::min<int>(count, static_cast<int>(level.qn.size()));
  for (int i = 0; i < n; ++i) {
    out += ' ';
    AppendInt(out, level.qn[i]);
    const int base = doc.model.QNBase(type, i);
    if (base != 1) {
      out += '/';
      AppendInt(out, base);
    }
    out += ',';
  }
}

bool ValidIndex(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Expects an index that is valid for the mode's container and a non-null level there; it checks
// neither.
double Key(const CKestrelDoc &doc, ShowMode mode, int index) {
  switch (mode) {
    case ShowMode::Transitions:
      return doc.transitions[index].frequency;
    case ShowMode::ExcitedStates:
      return doc.excitedLevels[index]->energy;
    case ShowMode::GroundStates:
      break;
  }
  return doc.groundLevels[index]->energy;
}

bool LevelSelected(const CState &level, const LevelFilter &query, const ConstraintSet &set) {
  // The energy window includes both of its ends.
  if (query.energyLimited && (level.energy < query.energyMin || level.energy > query.energyMax))
    return false;
  return LevelPasses(set, level);
}

}  // namespace

std::vector<int> SelectEntries(const CKestrelDoc &doc, const LevelFilter &query, ShowMode mode) {
  std::vector<int> selection;
  if (mode == ShowMode::Transitions) {
    for (std::size_t i = 0; i < doc.transitions.size(); ++i)
      if (MatchesTransition(query, doc.transitions[i], doc))
        selection.push_back(static_cast<int>(i));
    return selection;
  }
  const bool upper = mode == ShowMode::ExcitedStates;
  const auto &levels = upper ? doc.excitedLevels : doc.groundLevels;
  const ConstraintSet set = upper ? UpperConstraints(query) : GroundConstraints(query);
  for (std::size_t k = 0; k < levels.size(); ++k)
    if (levels[k] && LevelSelected(*levels[k], query, set))
      selection.push_back(static_cast<int>(k));
  return selection;
}

std::vector<int> SortedEntries(const CKestrelDoc &doc, ShowMode mode,
                               const std::vector<int> &selection) {
  const int n = static_cast<int>(selection.size());
  std::vector<double> keys(selection.size());
  for (int i = 0; i < n; ++i) keys[i] = Key(doc, mode, selection[i]);
  std::vector<int> order(selection.size());
  // order is read as positions into selection, rank by rank. The n > 0 guard keeps indexx from
  // being handed empty arrays.
  if (n > 0) indexx(n, keys.data(), order.data());
  std::vector<int> sorted(selection.size());
  for (int i = 0; i < n; ++i) sorted[i] = selection[order[i]];
  return sorted;
}

void PageBreaker::LineAppended(std::size_t lineStart, std::size_t lineEnd) {
  // The second condition keeps every page non-empty. For example, with limit 10 and lines [0,6),
  // [6,12), [12,30), [30,32), pages start at 6, 12 and 30, so the 18-character line gets a page of
  // its own.
  if (lineEnd - pageStart_ > limit_ && lineStart > pageStart_) {
    starts_.push_back(lineStart);
    pageStart_ = lineStart;
  }
}

void Listing::AppendLine(std::string &out, const LinePieces &line) const {
  // The head already ends with " # " (see BuildListing), so the first composition follows it
  // directly.
  out.append(heads_, line.headOffset, line.headLength);
  out += firstTexts_[line.first];
  if (line.second >= 0) {
    out += " # ";
    out += secondTexts_[line.second];
  }
  out += "\r\n";
}

std::string Listing::Page(int p) const {
  std::string page;
  if (p < 1 || p > PageCount()) return page;
  // Page p spans from the first line of page p up to the first line of page p + 1, or to the end
  // of the listing for the last page.
  const int from = p == 1 ? 0 : pageFirstLines_[p - 2];
  const int to = p == PageCount() ? LineCount() : pageFirstLines_[p - 1];
  for (int i = from; i < to; ++i) AppendLine(page, lines_[i]);
  return page;
}

std::string Listing::Line(int i) const {
  std::string line;
  if (i >= 0 && i < LineCount()) AppendLine(line, lines_[i]);
  return line;
}

std::string Listing::Text() const {
  std::string text;
  // size_ is the exact text length computed in BuildListing, so this string is allocated once.
  text.reserve(size_);
  for (const LinePieces &line : lines_) AppendLine(text, line);
  return text;
}

void Listing::WriteTo(TextWriter &out) const {
  // In blocks, so that a listing of hundreds of megabytes never exists
  // as one string.
  constexpr std::size_t kBlock = 1 << 16;
  std::string block;
  for (const LinePieces &line : lines_) {
    AppendLine(block, line);
    // A block is flushed once it reaches 64 KiB. The final write sends the remainder, which may be
    // empty.
    if (block.size() >= kBlock) {
      out.Write(block);
      block.clear();
    }
  }
  out.Write(block);
}

CompositionTexts::CompositionTexts(const CKestrelDoc &doc, int type,
                                   const std::vector<std::unique_ptr<CState>> &levels)
    : doc_(doc),
      type_(type),
      blockCount_(doc.model.QNnumG(type)),
      labelCount_(doc.model.QNnumB(type)),
      levels_(levels),
      texts_(levels.size()),
      built_(levels.size(), 0),
      zeros_(static_cast<std::size_t>(std::max(doc.model.ConNum(type), 1)), 0.0) {}

const std::vector<std::string> &CompositionTexts::BasisKets(const CState &level) {
  std::vector<int> blk(static_cast<std::size_t>(std::max(blockCount_, 1)), 0);
  for (int i = 0; i < blockCount_ && i < static_cast<int>(level.qn.size()); ++i)
    blk[i] = level.qn[i];
  // The cache key is the raw bytes of the block quantum numbers, padded with zeros to blockCount_,
  // followed by the level's size. Levels of one block and size therefore share one set of kets.
  std::string key(reinterpret_cast<const char *>(blk.data()), blk.size() * sizeof(int));
  key.append(reinterpret_cast<const char *>(&level.size), sizeof level.size);
  auto found = kets_.find(key);
  if (found != kets_.end()) return found->second;

  // The plug-in sizes the block itself; a scratch matrix smaller than that
  // would be written past its end.
  const int n = std::max(level.size, doc_.model.HamSize(type_, blk.data()));
  std::vector<std::string> kets;
  if (n > 0) {
    BlockSolver scratch;
    scratch.Prepare(n, labelCount_);
    // The Hamiltonian is built with every constant 0 only to obtain the basis labels in
    // scratch.labels; the matrix itself is discarded.
    doc_.model.Hamilt(type_, zeros_.data(), blk.data(), scratch.matrix.get(),
                      scratch.labels.data());
    std::string blockText = "|";
    for (int i = 0; i < blockCount_ && i < static_cast<int>(level.qn.size()); ++i) {
      blockText += ' ';
      AppendInt(blockText, level.qn[i]);
      const int base = doc_.model.QNBase(type_, i);
      if (base != 1) {
        blockText += '/';
        AppendInt(blockText, base);
      }
      blockText += ',';
    }
    // Only the level's own size is turned into kets, even when the plug-in sized the block larger.
    kets.reserve(static_cast<std::size_t>(level.size));
    for (int b = 0; b < level.size; ++b) {
      std::string ket = blockText;
      for (int j = 0; j < labelCount_; ++j) {
        ket += ' ';
        AppendInt(ket, scratch.labels[b][j]);
        // Label j is the (blockCount_ + j)-th quantum number of the type, so its base is looked up
        // at that position.
        const int base = doc_.model.QNBase(type_, blockCount_ + j);
        if (base != 1) {
          ket += '/';
          AppendInt(ket, base);
        }
        ket += ',';
      }
      ket += '>';
      kets.push_back(std::move(ket));
    }
  }
  // An empty kets vector is cached as well. The returned reference stays valid as more blocks are
  // added, because rehashing an unordered_map does not move its elements.
  return kets_.emplace(std::move(key), std::move(kets)).first->second;
}

const std::string &CompositionTexts::Of(int index) {
  static const std::string kNone;
  // Invalid or null levels share one static empty string.
  if (!ValidIndex(index, levels_.size()) || !levels_[index]) return kNone;
  // built_ tells a composition that was built empty apart from one that has not been built yet.
  if (built_[index]) return texts_[index];
  const CState &level = *levels_[index];
  const std::vector<std::string> &kets = BasisKets(level);
  std::string &text = texts_[index];
  // Terms stop at the shortest of the declared size, the stored vector and the kets, so a short
  // vector cannot be read past its end.
  const int n =
      std::min({level.size, static_cast<int>(level.vector.size()), static_cast<int>(kets.size())});
  for (int b = 0; b < n; ++b) {
    text += ' ';
    AppendFixed(text, level.vector[b], 6);
    text += '*';
    text += kets[b];
  }
  built_[index] = 1;
  return text;
}

Listing BuildListing(const CKestrelDoc &doc, ShowMode mode, const std::vector<int> &selection) {
  Listing listing;
  listing.mode = mode;
  // Without a model the listing has no lines, and PageCount is still 1.
  if (!doc.HasModel()) return listing;
  listing.entries = SortedEntries(doc, mode, selection);
  listing.lines_.reserve(listing.entries.size());
  PageBreaker pages;
  std::string &heads = listing.heads_;

  // One pass: each line's head is written, its compositions built on first
  // use, and its length, known at once, drives the paging.
  auto addLine = [&](std::size_t headOffset, int first, int second, std::size_t pieces) {
    // headLength covers everything appended to heads since headOffset.
    Listing::LinePieces line{headOffset, heads.size() - headOffset, first, second};
    const std::size_t start = listing.size_;
    // The length counts the head, the composition pieces and the two characters of "\r\n", exactly
    // as AppendLine writes them.
    listing.size_ += line.headLength + pieces + 2;
    const std::size_t breaks = pages.starts().size();
    pages.LineAppended(start, listing.size_);
    // The line count is read before push_back, so it is this line's own index, which opens the new
    // page.
    if (pages.starts().size() != breaks) listing.pageFirstLines_.push_back(listing.LineCount());
    listing.lines_.push_back(line);
  };

  const int upperType = doc.UpperType();
  const int nU = doc.QNCount(upperType);
  const int nG = doc.QNCount(doc.groundType);
  if (mode == ShowMode::Transitions) {
    CompositionTexts upper(doc, upperType, doc.excitedLevels);
    CompositionTexts lower(doc, doc.groundType, doc.groundLevels);
    // Transition frequencies are relative to Te unless the document is a microwave one, so Te is
    // added for the listing.
    const double offset = doc.microwave ? 0.0 : doc.Te;
    for (int index : listing.entries) {
      const CTransition &t = doc.transitions[index];
      if (!ValidIndex(t.excitedIndex, doc.excitedLevels.size()) ||
          !ValidIndex(t.groundIndex, doc.groundLevels.size()) ||
          !doc.excitedLevels[t.excitedIndex] || !doc.groundLevels[t.groundIndex])
        continue;
      const std::size_t headOffset = heads.size();
      heads += '|';
      AppendQuantumNumbers(heads, doc, upperType, *doc.excitedLevels[t.excitedIndex], nU);
      heads += "> --> |";
      AppendQuantumNumbers(heads, doc, doc.groundType, *doc.groundLevels[t.groundIndex], nG);
      heads += ">  ";
      AppendFixed(heads, t.frequency + offset, 4);
      heads += "  ";
      AppendFixed(heads, t.intensity, 2);
      heads += " # ";
      const std::size_t pieces =
          upper.Of(t.excitedIndex).size() + 3 + lower.Of(t.groundIndex).size();
      addLine(headOffset, t.excitedIndex, t.groundIndex, pieces);
    }
    listing.firstTexts_ = upper.Release();
    listing.secondTexts_ = lower.Release();
  } else {
    const bool excited = mode == ShowMode::ExcitedStates;
    const int type = excited ? upperType : doc.groundType;
    const auto &levels = excited ? doc.excitedLevels : doc.groundLevels;
    CompositionTexts compositions(doc, type, levels);
    const int count = excited ? nU : nG;
    for (int index : listing.entries) {
      if (!ValidIndex(index, levels.size()) || !levels[index]) continue;
      const std::size_t headOffset = heads.size();
      heads += '|';
      AppendQuantumNumbers(heads, doc, type, *levels[index], count);
      heads += ">  ";
      AppendFixed(heads, levels[index]->energy, 4);
      heads += " # ";
      // A level line has no second composition, so second is -1 and only one piece is counted.
      addLine(headOffset, index, -1, compositions.Of(index).size());
    }
    // Release returns texts indexed by level index, which is how LinePieces.first looks them up.
    listing.firstTexts_ = compositions.Release();
  }
  listing.pageStarts = pages.starts();
  return listing;
}

std::string ConstraintLine(const CKestrelDoc &doc, int type, int i, int logic, int maximum,
                           int minimum) {
  static constexpr const char *kLogicNames[] = {"not used", "AND", "OR"};
  const char *name = doc.HasModel() ? doc.model.QNName(type, i) : nullptr;
  const int base = doc.HasModel() ? doc.model.QNBase(type, i) : 1;
  std::string line = name != nullptr ? name : "";
  line += "  ";
  // A logic code outside 0..2 prints as "not used".
  line += logic >= 0 && logic <= 2 ? kLogicNames[logic] : "not used";
  // With base 2, a stored value of 5 prints as "  5/2".
  auto value = [&line, base](int v) {
    line += "  ";
    AppendInt(line, v);
    if (base != 1) {
      line += '/';
      AppendInt(line, base);
    }
  };
  value(maximum);
  value(minimum);
  return line;
}

std::string QuantumNumberHeader(const CKestrelDoc &doc, std::string_view prefix, int type) {
  std::string text(prefix);
  for (int i = 0; i < doc.QNCount(type); ++i) {
    const char *name = doc.model.QNName(type, i);
    text += ' ';
    // A quantum number without a name still gets its space and comma, so the columns stay in
    // place.
    text += name != nullptr ? name : "";
    text += ',';
  }
  return text;
}

void WriteLevelInfo(const CKestrelDoc &doc, const LevelFilter &query,
                    const std::vector<std::string> &upperLines,
                    const std::vector<std::string> &groundLines, const Listing &listing,
                    TextWriter &out) {
  WriteReport(doc, out);
  out.Write("\nEnergy Levels Info\n");
  out.Write("Energy constrains:\n");
  if (query.energyLimited)
    out.Printf("Maximum: %.4f   Minimum: %.4f\n", query.energyMax, query.energyMin);
  else
    out.Write("Not imposed\n");
  out.Write("Quantum number constrains:\n");
  out.Write("Excited state:\n");
  for (const std::string &line : upperLines) {
    out.Write(line);
    out.Write("\n");
  }
  out.Write("Ground state:\n");
  for (const std::string &line : groundLines) {
    out.Write(line);
    out.Write("\n");
  }
  out.Write("You are recording info about ");
  switch (listing.mode) {
    case ShowMode::Transitions:
      out.Write("Transitions\n");
      break;
    case ShowMode::ExcitedStates:
      out.Write("Excited state\n");
      break;
    case ShowMode::GroundStates:
      out.Write("Ground state\n");
      break;
  }
  // The listing follows the header sections directly, with its own "\r\n" line ends.
  listing.WriteTo(out);
}

void WriteLevelSticks(const CKestrelDoc &doc, const Listing &listing, TextWriter &out) {
  std::string text;
  // Writes three points per entry, at heights 0, height and 0, each "x\ty\r\n" with six decimals,
  // which draws one vertical stick.
  auto stick = [&text](double x, double height) {
    for (double y : {0.0, height, 0.0}) {
      AppendFixed(text, x, 6);
      text += '\t';
      AppendFixed(text, y, 6);
      text += "\r\n";
    }
  };
  if (listing.mode == ShowMode::Transitions) {
    const double offset = doc.microwave ? 0.0 : doc.Te;
    // Index 0 is the first entry; entries outside doc.transitions are skipped.
    for (int index : listing.entries)
      if (ValidIndex(index, doc.transitions.size()))
        stick(doc.transitions[index].frequency + offset, doc.transitions[index].intensity);
  } else {
    const auto &levels =
        listing.mode == ShowMode::ExcitedStates ? doc.excitedLevels : doc.groundLevels;
    for (int index : listing.entries)
      if (ValidIndex(index, levels.size()) && levels[index]) stick(levels[index]->energy, 1.0);
  }
  out.Write(text);
}

}  // namespace kestrel::app
