/*
 * Produces the plain-text warnings shown around a calculation. MeaninglessValues checks the
 * document's constants and parameters for values the calculation cannot use. It also flags block
 * limits that stop before the model's first block, which it reads through StartQN. NoLinesReason,
 * for a document with no transitions, names the first cause found: a state without levels, a
 * non-finite Te, or whether the threshold or the model removed every line. For the last check it
 * asks Inten about every level pair with the minimum intensity set to 0.
 */
#include "app/calculation_checks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <functional>

#include "app/constants_edit.h"
#include "base/text_format.h"
#include "document/document.h"

namespace kestrel::app {
namespace {

constexpr std::size_t kTemperatureParam = 0;
constexpr std::size_t kDopplerWidthParam = 1;
constexpr std::size_t kNaturalWidthParam = 2;
constexpr std::size_t kMinIntensityParam = 3;
constexpr std::size_t kPlotResolutionParam = 5;
// Parameters from this index on are model-specific and are scanned for block limits by name.
constexpr int kFirstModelParam = 7;
// No model has more block quantum numbers; a larger count is a broken
// plug-in, and its block vector is not worth asking about.
constexpr int kMaxBlockQN = 64;

// Lower case letters and digits only: "Max F", "MaxJ" and "Jmax" all become
// comparable.
std::string Squeezed(const char *text) {
  std::string out;
  // A null text gives an empty string; "Max F" becomes "maxf".
  for (const char *c = text; c != nullptr && *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return out;
}

// The quantum number a model parameter limits, by the names the models give
// their block limits ("MaxJ", "Max J", "Jmax", "Max F"); empty for others.
std::string LimitedQuantumNumber(const std::string &name) {
  for (const char *qn : {"j", "f", "n"}) {
    // Expects an already squeezed name: "maxj" and "jmax" both give "j".
    if (name == std::string("max") + qn || name == std::string(qn) + "max") return qn;
  }
  return {};
}

// "1/2" or "3": a stored quantum number over its base.
std::string QuantumNumberValue(int stored, int base) {
  // Stored 4 over base 2 gives "2" and stored 3 over base 2 gives "3/2"; a base of 1 or less
  // prints the stored value as it is.
  if (base <= 1 || stored % base == 0) return Format("%d", base <= 1 ? stored : stored / base);
  return Format("%d/%d", stored, base);
}

// The warning for a block limit below the first block of state type t, or "".
std::string LimitBelowFirstBlock(const CKestrelDoc &doc, int param, const std::string &qn,
                                 const char *state, int type) {
  const int count = doc.model.QNnumG(type);
  // A count of 0 or less, or above the cap, gives no warning instead of allocating a vector of
  // that size.
  if (count <= 0 || count > kMaxBlockQN) return {};
  std::vector<int> block(static_cast<std::size_t>(count), 0);
  doc.model.StartQN(type, block.data());
  for (int k = 0; k < count; ++k) {
    // Only the first quantum number whose name matches decides; the loop returns from it either
    // way.
    if (Squeezed(doc.model.QNName(type, k)) != qn) continue;
    const int base = std::max(doc.model.QNBase(type, k), 1);
    const double first = static_cast<double>(block[static_cast<std::size_t>(k)]) / base;
    // Limits are whole numbers to the models, which truncate them.
    const double limit = std::trunc(doc.params[static_cast<std::size_t>(param)]);
    // A first block J stored as 5 with base 2 is 2.5. A parameter of 2.9 truncates to 2, which is
    // below that, so the warning asks for at least 3. A NaN limit fails the test and gives no
    // warning.
    if (!(limit < first)) return {};
    return Format(
        "Parameter %d (%s) = %s is below the first block of %s, whose %s is %s: the calculation "
        "cannot stop where it asks; raise it to at least %s.",
        param, doc.model.ParName(param),
        NumberText(doc.params[static_cast<std::size_t>(param)]).c_str(),
        StateText(doc, state, type).c_str(), doc.model.QNName(type, k),
        QuantumNumberValue(block[static_cast<std::size_t>(k)], base).c_str(),
        NumberText(std::ceil(first)).c_str());
  }
  return {};
}

void NotFinite(std::vector<std::string> &out, const std::vector<double> &values,
               const std::string &what, const std::function<std::string(int)> &name) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]))
      out.push_back(Format("%s %d (%s) is %s, not a finite number: the calculation cannot use it.",
                           what.c_str(), static_cast<int>(i), name(static_cast<int>(i)).c_str(),
                           NumberText(values[i]).c_str()));
}

}  // namespace

std::vector<std::string> MeaninglessValues(const CKestrelDoc &doc) {
  std::vector<std::string> out;
  if (!doc.HasModel()) return out;
  const auto &p = doc.params;
  const int nG = doc.model.ConNum(doc.groundType), nE = doc.model.ConNum(doc.excitedType);
  NotFinite(out, doc.groundConst, "Ground constant", [&](int i) -> std::string {
    // Constants beyond the model's count have no name and show as "?".
    return i < nG ? doc.model.ConName(doc.groundType, i) : "?";
  });
  // Excited constants and Te are used only in electronic mode, so they are checked only then.
  if (doc.microwave == 0) {
    NotFinite(out, doc.excitedConst, "Excited constant", [&](int i) -> std::string {
      return i < nE ? doc.model.ConName(doc.excitedType, i) : "?";
    });
    if (!std::isfinite(doc.Te))
      out.push_back("Te is " + NumberText(doc.Te) +
                    ", not a finite number: the calculation cannot use it.");
  }
  NotFinite(out, p, "Parameter", [&](int i) { return ParameterName(doc, i); });

  const auto named = [&](std::size_t i) {
    return Format("Parameter %d (%s) = %s", static_cast<int>(i),
                  ParameterName(doc, static_cast<int>(i)).c_str(), NumberText(p[i]).c_str());
  };
  // Each size test guards a parameter list shorter than the fixed slots. A NaN value fails every
  // comparison here and is reported only by NotFinite above.
  if (p.size() > kTemperatureParam && p[kTemperatureParam] <= 0.0)
    out.push_back(named(kTemperatureParam) +
                  " K is at or below 0 K: only the lowest level is populated, so the spectrum "
                  "holds only the lines out of it.");
  for (const std::size_t width : {kDopplerWidthParam, kNaturalWidthParam})
    if (p.size() > width && p[width] < 0.0)
      out.push_back(named(width) + " is negative: a line width cannot be; it counts as " +
                    NumberText(-p[width]) + ".");
  if (p.size() > kPlotResolutionParam && p[kPlotResolutionParam] <= 0.0)
    out.push_back(named(kPlotResolutionParam) +
                  " is not positive: the spectrum cannot be sampled at that step.");

  const int upperType = doc.UpperType();
  for (int i = kFirstModelParam; i < static_cast<int>(p.size()); ++i) {
    // Already reported as not finite above.
    if (!std::isfinite(p[static_cast<std::size_t>(i)])) continue;
    const std::string qn = LimitedQuantumNumber(Squeezed(doc.model.ParName(i)));
    if (qn.empty()) continue;
    std::string warning = LimitBelowFirstBlock(doc, i, qn, "ground", doc.groundType);
    // Each parameter gets at most one warning: the upper state is checked only when the ground
    // state gave none.
    if (warning.empty() && doc.microwave == 0)
      warning = LimitBelowFirstBlock(doc, i, qn, "excited", upperType);
    if (!warning.empty()) out.push_back(warning);
  }
  return out;
}

std::string NoLinesReason(CKestrelDoc &doc) {
  if (!doc.HasModel() || doc.nTransitions > 0) return {};
  const int upperType = doc.UpperType();
  const std::string ground = StateText(doc, "ground", doc.groundType);
  const std::string upper = doc.microwave ? "itself" : StateText(doc, "excited", doc.excitedType);
  if (doc.groundLevels.empty())
    return "no lines: the model gives " + ground + " no levels with these settings.";
  if (doc.excitedLevels.empty())
    return "no lines: the model gives " + upper + " no levels with these settings.";
  if (doc.microwave == 0 && !std::isfinite(doc.Te))
    return "no lines: Te is " + NumberText(doc.Te) + ", so no line has a frequency.";

  // Every pair offered once more, with no minimum intensity, only counted:
  // the model tells whether it has lines that the threshold removed.
  std::vector<double> params = doc.params;
  // Only a copy of the parameters is changed; the document keeps its threshold.
  if (params.size() > kMinIntensityParam) params[kMinIntensityParam] = 0.0;
  int counter = 0, initialised = 0;
  // The count is a long long because it runs over the product of both level counts.
  long long lines = 0;
  float strongest = 0.0f;
  const bool electronic = doc.microwave == 0;
  for (const auto &lower : doc.groundLevels) {
    for (const auto &up : doc.excitedLevels) {
      float strength = 0.0f;
      doc.model.Inten(&counter, &initialised, params.data(), lower->energy, doc.groundType,
                      lower->vector.data(), lower->qn.data(),
                      electronic ? up->energy + doc.Te : up->energy, upperType, up->vector.data(),
                      up->qn.data(), &strength);
      // The first call sees initialised as 0 and every later one as 1; counter is passed through
      // across the whole scan.
      initialised = 1;
      if (strength > 0.0f) {
        ++lines;
        strongest = std::max(strongest, strength);
      }
    }
  }
  // The message quotes the document's own threshold, not the 0 used for the scan. Without that
  // parameter slot the threshold cannot be the cause.
  if (lines > 0 && params.size() > kMinIntensityParam)
    return Format(
        "no lines: all %lld lines are weaker than the minimum intensity (parameter 3, Min. "
        "Intensity = %s); the strongest has %s.",
        lines, NumberText(doc.params[kMinIntensityParam]).c_str(),
        Format("%.6g", static_cast<double>(strongest)).c_str());
  // Reaching here means the model gave no pair any strength at all.
  if (doc.microwave)
    return "no lines: the model gives no transition within " + ground +
           " with these settings, whatever the minimum intensity.";
  return "no lines: the model gives no transition between " + ground + " and " + upper +
         " with these settings, whatever the minimum intensity.";
}

}  // namespace kestrel::app
