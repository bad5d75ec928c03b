// The text exports of a document: the sampled spectrum, the stick plot and
// the report with the set-up, the assignment and the last fit.
//
// Every file is written with CR LF line ends and C-locale numbers, "%e"
// with three exponent digits (base/text_format.h). Frequencies are absolute:
// a transition frequency plus Te in electronic mode, the frequency itself
// in microwave mode.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "document/state.h"

namespace kestrel {

class CKestrelDoc;

// The spectrum export cuts every line off at this many widths: far enough
// that the Gaussian has fallen below exp(-100) of its peak, which no
// six-digit "%e" value can show.
inline constexpr double kSpectrumCutoffWidths = 10.0;
// The exported range runs this many widths beyond the outermost lines.
inline constexpr double kSpectrumMarginWidths = 4.0;
// The export refuses more samples than this (r x 1000000 < range), which
// keeps a file below about a million lines.
inline constexpr double kMaxSpectrumSamples = 1000000.0;

// The width w of the simulated line shape: the Doppler and the natural width
// (parameters 1 and 2) added in quadrature; 0 when the parameters are missing.
double LineWidth(const CKestrelDoc &doc);

enum class SpectrumCheck {
  Ok,
  NoLines,        // no transition to sample
  BadResolution,  // resolution 0, negative or not a number
  BadWidth,       // line width 0 or not a number
  TooLarge,       // more than about a million samples
};

// Checks a spectrum export of the given sticks at resolution r with line
// width w (both in the working unit) before anything is written.
SpectrumCheck CheckSpectrum(const std::vector<CTransition> &sticks, double r, double w);

// True when the resolution is too coarse to follow the line shape
// (3 r > w); the export warns but goes on.
inline bool SpectrumResolutionTooCoarse(double r, double w) { return 3.0 * r > w; }

// The simulated spectrum at increasing frequencies: the sum of intensity x
// exp(-(x - f)^2 / w^2) over every stick closer than kSpectrumCutoffWidths
// w to x (x and f without Te). The spectrum export samples it, and so does
// the Python module's spectrum().
class SpectrumSampler {
 public:
  // The sticks need not be sorted; they must outlive the sampler. w > 0.
  SpectrumSampler(const std::vector<CTransition> &sticks, double w);
  // The value at x; x must not decrease from one call to the next.
  double At(double x);
  // The lowest and the highest stick frequency (0 without sticks).
  double lowest() const;
  double highest() const;

 private:
  const std::vector<CTransition> &sticks_;
  std::vector<std::size_t> order_;
  double w_, cutoff_;
  std::size_t first_ = 0, last_ = 0;  // window of sticks with |x - f| < cutoff
};

// Writes "%f\t%e\n" for x = fLo - 4 w, fLo - 4 w + r, ... while x < fHi + 4 w,
// the value being the sum of intensity x exp(-(x - f)^2 / w^2) over every
// stick closer than 10 w to x. offset is added to the written frequency
// (Te in electronic mode). The sticks need not be sorted. Call only after
// CheckSpectrum gave Ok.
void WriteSpectrumSamples(TextWriter &out, const std::vector<CTransition> &sticks, double r,
                          double w, double offset);

// Three lines "%f\t%f\n" per stick, (f, 0), (f, intensity), (f, 0), in
// ascending order of frequency (sticks of equal frequency keep their order).
void WriteStickPlot(TextWriter &out, const std::vector<CTransition> &sticks, double offset);

// The report of the document: model, tag, constants, parameters, both
// assignment lists and the last fit report. The level browser's info export
// calls it first and appends its own sections to the same writer.
void WriteReport(const CKestrelDoc &doc, TextWriter &out);

// "Cannot write in a file", and on the next line the path ("standard
// output" for "-") and the system's reason.
std::string CannotWriteMessage(const std::string &path, const std::string &reason);

// The three export commands. Each runs its writer and replaces the file
// with the result through WriteOutputFile (base/atomic_file.h: "-" is
// standard output, a read-only file is refused), telling the user
// CannotWriteMessage when that fails. ExportSpectrum also
// shows the resolution warning and refuses a sampling that would exceed
// about a million lines, a resolution or width that is not positive, and a
// simulation without lines. A refused or failed export writes nothing: a
// file that was there keeps its content. Each returns true when the file
// was written.
[[nodiscard]] bool ExportSpectrum(CKestrelDoc &doc, const std::string &path);
[[nodiscard]] bool ExportStickPlot(CKestrelDoc &doc, const std::string &path);
[[nodiscard]] bool ExportReport(CKestrelDoc &doc, const std::string &path);

}  // namespace kestrel
