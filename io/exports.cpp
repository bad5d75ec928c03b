#include "io/exports.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string_view>
#include <utility>

#include "base/atomic_file.h"
#include "base/background_writer.h"
#include "base/huge_pages.h"
#include "base/number_text.h"
#include "document/document.h"
#include "document/level_text.h"

namespace kestrel {

namespace {

const std::vector<CTransition> &Sticks(const CKestrelDoc &doc) { return doc.transitions; }

// Indices of the sticks by ascending frequency; equal frequencies keep
// their stick-list order so that the files do not change between runs.
std::vector<std::size_t> ByFrequency(const std::vector<CTransition> &sticks) {
  std::vector<std::size_t> order(sticks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sticks[a].frequency < sticks[b].frequency;
  });
  return order;
}

double Resolution(const CKestrelDoc &doc) { return doc.params.size() > 5 ? doc.params[5] : 0.0; }

double FrequencyOffset(const CKestrelDoc &doc) { return doc.microwave ? 0.0 : doc.Te; }

// The large files are built here a block of lines at a time, already with
// CR LF ends, and handed to the writer in pieces of about this size.
constexpr std::size_t kBlockBytes = 1 << 16;

class LineBlock {
 public:
  explicit LineBlock(TextWriter &out) : out_(out) {
    text_.reserve(kBlockBytes + 4 * kMaxFixedChars);
  }
  ~LineBlock() { out_.Write(text_); }
  LineBlock(const LineBlock &) = delete;
  LineBlock &operator=(const LineBlock &) = delete;

  void Append(const char *begin, const char *end) { text_.append(begin, end); }
  void Append(std::string_view text) { text_.append(text); }
  // Ends a line with CR LF and hands the block over once it is full.
  void EndLine() {
    text_ += "\r\n";
    EndLines();
  }
  // Hands the block over once it is full; call after whole lines.
  void EndLines() {
    if (text_.size() >= kBlockBytes) {
      out_.Write(text_);
      text_.clear();
    }
  }

 private:
  TextWriter &out_;
  std::string text_;
};

// Replaces the file at path with what write produces, whole or not at all:
// a failed write never leaves the user's previous file cut short. The text
// is written while it is formatted, so a file of millions of lines is never
// held in memory whole.
template <typename Body>
bool WriteTextFile(CKestrelDoc &doc, const std::string &path, Body &&write) {
  std::string error;
  OutputFile file;
  if (file.OpenOutput(path, error)) {
    {
      BackgroundWriter sink(file);
      TextWriter out(sink);
      write(out);
      // A failed write is remembered by the file, and Commit reports it.
      (void)sink.Finish();
    }
    if (file.Commit(error)) return true;
  }
  doc.ShowMessage(CannotWriteMessage(path, error), kAppTitle, MessageIcon::Error);
  return false;
}

}  // namespace

double LineWidth(const CKestrelDoc &doc) {
  if (doc.params.size() < 3) return 0.0;
  return std::sqrt(doc.params[1] * doc.params[1] + doc.params[2] * doc.params[2]);
}

std::string CannotWriteMessage(const std::string &path, const std::string &reason) {
  std::string message = "Cannot write in a file\n";
  message += OutputFileName(path);
  message += ": ";
  message += reason;
  return message;
}

SpectrumCheck CheckSpectrum(const std::vector<CTransition> &sticks, double r, double w) {
  if (sticks.empty()) return SpectrumCheck::NoLines;
  // Written as negations so that a NaN is refused as well.
  if (!(r > 0.0) || !std::isfinite(r)) return SpectrumCheck::BadResolution;
  if (!(w > 0.0) || !std::isfinite(w)) return SpectrumCheck::BadWidth;
  double lo = sticks.front().frequency, hi = lo;
  for (const CTransition &t : sticks) {
    lo = std::min(lo, t.frequency);
    hi = std::max(hi, t.frequency);
  }
  const double range = (hi - lo) + 2.0 * kSpectrumMarginWidths * w;
  if (!(r * kMaxSpectrumSamples >= range)) return SpectrumCheck::TooLarge;
  return SpectrumCheck::Ok;
}

SpectrumSampler::SpectrumSampler(const std::vector<CTransition> &sticks, double w)
    : sticks_(sticks), order_(ByFrequency(sticks)), w_(w), cutoff_(kSpectrumCutoffWidths * w) {}

double SpectrumSampler::lowest() const {
  return order_.empty() ? 0.0 : sticks_[order_.front()].frequency;
}

double SpectrumSampler::highest() const {
  return order_.empty() ? 0.0 : sticks_[order_.back()].frequency;
}

double SpectrumSampler::At(double x) {
  while (last_ < order_.size() && sticks_[order_[last_]].frequency < x + cutoff_) ++last_;
  while (first_ < last_ && !(sticks_[order_[first_]].frequency > x - cutoff_)) ++first_;
  double sum = 0.0;
  for (std::size_t i = first_; i < last_; ++i) {
    const CTransition &t = sticks_[order_[i]];
    const double d = x - t.frequency;
    sum += t.intensity * std::exp(-(d * d) / (w_ * w_));
  }
  return sum;
}

void WriteSpectrumSamples(TextWriter &out, const std::vector<CTransition> &sticks, double r,
                          double w, double offset) {
  if (sticks.empty() || !(r > 0.0) || !(w > 0.0)) return;
  SpectrumSampler sampler(sticks, w);
  const double start = sampler.lowest() - kSpectrumMarginWidths * w;
  const double end = sampler.highest() + kSpectrumMarginWidths * w;
  // Each x is computed from its index rather than by adding r repeatedly,
  // so that rounding does not accumulate over a million steps. The cap is
  // the line count CheckSpectrum allows (plus the sample at the start): it
  // stops the loop even where start is so large that start + k r stays put
  // for many k.
  const long long maxSamples = static_cast<long long>(kMaxSpectrumSamples) + 2;
  LineBlock lines(out);
  char number[kMaxFixedChars];
  for (long long k = 0; k < maxSamples; ++k) {
    const double x = start + static_cast<double>(k) * r;
    if (!(x < end)) break;
    // "%f\t%e\n"
    lines.Append(number, WriteFixed(number, x + offset));
    lines.Append("\t");
    lines.Append(number, WriteExponent(number, sampler.At(x)));
    lines.EndLine();
  }
}

namespace {

// (frequency, intensity) of each stick, in buffers of a few megabytes that
// are written once.
using SortedLines =
    std::vector<std::pair<double, double>, HugePageAllocator<std::pair<double, double>>>;

// The frequency as an unsigned key in the same order: the sign bit set on
// a positive value, every bit flipped on a negative one. Both zeros get one
// key, as they compare equal.
std::uint64_t FrequencyKey(double frequency) {
  const auto bits = std::bit_cast<std::uint64_t>(frequency == 0.0 ? 0.0 : frequency);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// A stable sort of (frequency, intensity) pairs by frequency: a radix sort
// of the keys, least significant digit first. Each pass keeps the order of
// equal digits, so the result is the one order a stable sort by "<" gives,
// in a few passes over the list instead of some twenty rounds of merging.
// A digit that all lines share (the high bits of lines of one magnitude)
// is not moved at all.
void SortByFrequency(SortedLines &lines) {
  constexpr int kDigitBits = 11;
  constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  const std::size_t n = lines.size();
  if (n < 2) return;
  std::vector<std::size_t> counts(kPasses * kBuckets, 0);
  for (const auto &line : lines) {
    const std::uint64_t key = FrequencyKey(line.first);
    for (int pass = 0; pass < kPasses; ++pass)
      ++counts[pass * kBuckets + ((key >> (pass * kDigitBits)) & (kBuckets - 1))];
  }
  SortedLines scratch;
  auto *from = &lines;
  auto *to = &scratch;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::size_t *const count = counts.data() + pass * kBuckets;
    const int shift = pass * kDigitBits;
    if (count[(FrequencyKey(lines.front().first) >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t start = 0;
    for (std::size_t d = 0; d < kBuckets; ++d) start += std::exchange(count[d], start);
    if (to->empty()) to->resize(n);
    for (const auto &line : *from)
      (*to)[count[(FrequencyKey(line.first) >> shift) & (kBuckets - 1)]++] = line;
    std::swap(from, to);
  }
  if (from != &lines) lines.swap(scratch);
}

}  // namespace

void WriteStickPlot(TextWriter &out, const std::vector<CTransition> &sticks, double offset) {
  // Sorted as (frequency, intensity) pairs rather than through an index, so
  // that the sort moves the lines themselves without a cache miss per step;
  // the order is a stable sort's, as it always was, so the same file.
  SortedLines lines;
  lines.reserve(sticks.size());
  for (const CTransition &t : sticks) lines.emplace_back(t.frequency, t.intensity);
  SortByFrequency(lines);
  // "%f\t%f\n" three times; the frequency is formatted once for all three.
  static constexpr std::string_view kZero = "\t0.000000\r\n";
  LineBlock block(out);
  char text[4 * kMaxFixedChars + 32];  // four numbers, tabs and line ends
  for (const auto &[frequency, intensity] : lines) {
    char *const f = WriteFixed(text, frequency + offset);
    const auto width = static_cast<std::size_t>(f - text);
    char *p = std::copy(kZero.begin(), kZero.end(), f);
    p = std::copy(text, f, p);
    *p++ = '\t';
    p = WriteFixed(p, intensity);
    *p++ = '\r';
    *p++ = '\n';
    p = std::copy(text, text + width, p);
    p = std::copy(kZero.begin(), kZero.end(), p);
    block.Append(text, p);
    block.EndLines();
  }
}

namespace {

void WriteQuantumNumbers(const CKestrelDoc &doc, TextWriter &out, const CState &level, int count,
                         int type) {
  const int n = std::min(count, static_cast<int>(level.qn.size()));
  for (int k = 0; k < n; ++k) {
    out.Printf("%d", level.qn[static_cast<std::size_t>(k)]);
    const int base = doc.model.QNBase(type, k);
    if (base != 1) out.Printf("/%d", base);
    out.Write(",");
  }
}

void WriteRecord(const CKestrelDoc &doc, TextWriter &out, const CAssignment &a, int number,
                 bool active) {
  out.Printf(active ? "%d. " : "%d.", number);
  if (IsStronglyMixed(a.upper.vector)) out.Write("%");
  if (IsStronglyMixed(a.lower.vector)) out.Write("@");
  out.Write("|");
  WriteQuantumNumbers(doc, out, a.upper, a.upperQNCount, doc.UpperType());
  out.Write("> -> |");
  WriteQuantumNumbers(doc, out, a.lower, a.lowerQNCount, doc.groundType);
  out.Write(">");
  const double simulated = a.calcFrequency + FrequencyOffset(doc);
  out.Printf("      %f      %f      %e\n", simulated, a.measuredFrequency,
             simulated - a.measuredFrequency);
}

}  // namespace

void WriteReport(const CKestrelDoc &doc, TextWriter &out) {
  const ModelHost &m = doc.model;
  const int upperType = doc.UpperType();
  const std::vector<double> &upperConst = doc.microwave ? doc.groundConst : doc.excitedConst;

  out.Printf("Model: %s\n", m.Name());
  out.Printf("Tag: %s\n", doc.plotTitle.c_str());
  out.Write(doc.microwave ? "Microwave transitions\n" : "Electronic transitions");
  out.Write("\nConstants:\n");
  if (!doc.microwave) out.Printf("Origin Te = %f\n", doc.Te);
  out.Printf("Excited State:%s\t\t\tGround State:%s\n", m.StName(upperType),
             m.StName(doc.groundType));

  // Counts as the model gives them, bounded by the vectors actually held.
  const int nU = std::min(m.ConNum(upperType), static_cast<int>(upperConst.size()));
  const int nG = std::min(m.ConNum(doc.groundType), static_cast<int>(doc.groundConst.size()));
  const int both = std::min(nU, nG);
  for (int i = 0; i < both; ++i)
    out.Printf("%s = %e\t\t\t%s = %e\n", m.ConName(upperType, i),
               upperConst[static_cast<std::size_t>(i)], m.ConName(doc.groundType, i),
               doc.groundConst[static_cast<std::size_t>(i)]);
  for (int i = both; i < nG; ++i)
    out.Printf("\t\t\t\t\t%s = %e\n", m.ConName(doc.groundType, i),
               doc.groundConst[static_cast<std::size_t>(i)]);
  for (int i = both; i < nU; ++i)
    out.Printf("%s = %e\n", m.ConName(upperType, i), upperConst[static_cast<std::size_t>(i)]);

  out.Write("\nParameters:\n");
  const auto param = [&](std::size_t i) { return i < doc.params.size() ? doc.params[i] : 0.0; };
  const double unit = std::trunc(param(6));
  const char *unitName = unit == 0.0 ? "cm-1" : unit == 1.0 ? "MHz" : unit == 2.0 ? "GHz" : "";
  out.Printf(
      "Temperature = %e\nDoppler width = %e\nNatural width = %e\nMin. Intensity = %e\nSpace to "
      "skip = %e\nTheor. Plot Res. = %e\nUnits = %s\n",
      param(0), param(1), param(2), param(3), param(4), param(5), unitName);
  const int nP = std::min(m.ParNum(), static_cast<int>(doc.params.size()));
  for (int i = 7; i < nP; ++i)
    out.Printf("%s = %e\n", m.ParName(i), doc.params[static_cast<std::size_t>(i)]);

  out.Write("\nAssignment\n");
  out.Write("|");
  const auto header = [&](int type) {
    for (int k = 0; k < m.QNCount(type); ++k) out.Printf(" %s,", m.QNName(type, k));
  };
  header(upperType);
  out.Write("> -> |");
  header(doc.groundType);
  out.Write(">    Sim. frequency    Assigned frequency    Residual\n");

  int number = 1;
  out.Write("\nActive:\n");
  for (const auto &a : doc.activeAssignments)
    if (a) WriteRecord(doc, out, *a, number++, true);
  out.Write("\n\nInactive:\n");
  for (const auto &a : doc.inactiveAssignments)
    if (a) WriteRecord(doc, out, *a, number++, false);

  if (!doc.fitReport.empty()) {
    out.Write("\n\nResults of the last fit:\n");
    out.Write(doc.fitReport);
  }
}

bool ExportSpectrum(CKestrelDoc &doc, const std::string &path) {
  const std::vector<CTransition> &sticks = Sticks(doc);
  const double r = Resolution(doc);
  const double w = LineWidth(doc);
  const auto refuse = [&](const char *text) {
    doc.ShowMessage(text, kAppTitle, MessageIcon::Error);
    return false;
  };
  const SpectrumCheck check = CheckSpectrum(sticks, r, w);
  if (check == SpectrumCheck::NoLines) return refuse("The simulation has no lines to export");
  if (check == SpectrumCheck::BadResolution)
    return refuse(
        "The spectrum cannot be exported:\r\nTheor. Plot Res. parameter must be greater than 0");
  if (check == SpectrumCheck::BadWidth)
    return refuse(
        "The spectrum cannot be exported:\r\nthe line width (Doppler and natural width) is 0");
  // The warning comes first and lets the export go on; the size check may
  // still refuse it.
  if (SpectrumResolutionTooCoarse(r, w))
    doc.ShowMessage(
        "WARNING!\r\nTheor. Plot Resolution parameter is too large\r\nThe exported file may not "
        "reflect the simulation",
        kAppTitle, MessageIcon::Error);
  if (check == SpectrumCheck::TooLarge)
    return refuse("The exported file is too large,\r\nIncrease Theor. Plot Resolution parameter");
  return WriteTextFile(doc, path, [&](TextWriter &out) {
    WriteSpectrumSamples(out, sticks, r, w, FrequencyOffset(doc));
  });
}

bool ExportStickPlot(CKestrelDoc &doc, const std::string &path) {
  return WriteTextFile(
      doc, path, [&](TextWriter &out) { WriteStickPlot(out, Sticks(doc), FrequencyOffset(doc)); });
}

bool ExportReport(CKestrelDoc &doc, const std::string &path) {
  return WriteTextFile(doc, path, [&](TextWriter &out) { WriteReport(doc, out); });
}

}  // namespace kestrel
