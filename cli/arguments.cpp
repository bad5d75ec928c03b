/*
 * Turns option text into the values a constants edit needs, and wraps each parser as a CLI11
 * validator so that a bad value is refused while the command line is read, by the same rule the
 * later parse applies. ParseIndex and ParseFiniteNumber are the building blocks; ParseIndexValue
 * and ParseFlagSetting split the text at its first '=' and apply them to each side. The remaining
 * functions write to standard error under the "kestrel-cli:" prefix, and EditRefusal turns a
 * ConstantsEditProblem into words that name the option which caused it.
 */
#include "cli/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/calculation_checks.h"
#include "base/text_format.h"
#include "document/document.h"

namespace kestrel::cli {
namespace {

// A non-negative decimal integer below a million (no vector of a model is
// longer), the whole text.
bool ParseIndex(const std::string &text, int &out) {
  // Empty text is refused here because strtol would return 0 with end already on the terminator,
  // and that would pass every later check.
  if (text.empty()) return false;
  char *end = nullptr;
  // strtol sets errno only on overflow, so it is cleared first; otherwise a value left by an
  // earlier call would refuse good input.
  errno = 0;
  const long index = std::strtol(text.c_str(), &end, 10);
  // *end must be the terminator, so "7x" fails; strtol itself skips leading blanks and takes a
  // sign, so " 7" and "+7" pass, while "-1" fails on the range.
  if (errno != 0 || *end != '\0' || index < 0 || index > 1000000) return false;
  out = static_cast<int>(index);
  return true;
}

bool ParseZeroOne(const std::string &text, int &out) {
  // Only the exact one-character texts pass: "01", " 1" or "true" fail.
  if (text != "0" && text != "1") return false;
  out = text == "1" ? 1 : 0;
  return true;
}

}  // namespace

bool ParseFiniteNumber(const std::string &text, double &out) {
  // Same pattern as ParseIndex; strtod accepts "inf" and "nan", so isfinite is what refuses them,
  // and an overflow such as "1e999" fails through errno.
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool ParseIndexValue(const std::string &text, IndexValue &out) {
  // The first '=' splits the text: "7=40" gives index 7 and value 40, while "7=4=0" fails because
  // strtod stops at the second '='.
  const auto eq = text.find('=');
  if (eq == std::string::npos) return false;
  // Both halves are parsed into a local copy, so out is left untouched when either side fails.
  IndexValue parsed;
  if (!ParseIndex(text.substr(0, eq), parsed.index) ||
      !ParseFiniteNumber(text.substr(eq + 1), parsed.value))
    return false;
  out = parsed;
  return true;
}

bool ParseFlagSetting(const std::string &text, FlagSetting &out) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return false;
  const std::string left = text.substr(0, eq);
  FlagSetting parsed;
  // The value is checked before the target, so "te=2" fails without the left side being looked at.
  if (!ParseZeroOne(text.substr(eq + 1), parsed.value)) return false;
  // rfind with position 0 is a prefix test; "ground:" is 7 characters and "excited:" is 8, so
  // "ground:3=1" gives Ground, index 3, value 1, and "te" takes no index.
  if (left == "te") {
    parsed.target = FlagTarget::Te;
  } else if (left.rfind("ground:", 0) == 0) {
    parsed.target = FlagTarget::Ground;
    if (!ParseIndex(left.substr(7), parsed.index)) return false;
  } else if (left.rfind("excited:", 0) == 0) {
    parsed.target = FlagTarget::Excited;
    if (!ParseIndex(left.substr(8), parsed.index)) return false;
  } else {
    return false;
  }
  out = parsed;
  return true;
}

namespace {

// A validator that accepts what parse accepts and otherwise says what was
// expected in place of the text given.
template <typename T>
CLI::Validator ParsingValidator(bool (*parse)(const std::string &, T &), std::string expected,
                                std::string name) {
  // An empty string means acceptance to CLI11; the parsed value lands in a throwaway because only
  // success matters at this stage.
  return CLI::Validator(
      [parse, expected = std::move(expected)](const std::string &text) {
        T unused;
        return parse(text, unused) ? std::string()
                                   : "expected " + expected + ", not '" + text + "'";
      },
      std::move(name));
}

}  // namespace

CLI::Validator IndexValueValidator() {
  return ParsingValidator(ParseIndexValue, "INDEX=VALUE with a finite number, e.g. 7=40",
                          "INDEX=VALUE");
}

CLI::Validator FiniteNumberValidator() {
  return ParsingValidator(ParseFiniteNumber, "a finite number", "NUMBER");
}

CLI::Validator FlagSettingValidator() {
  return ParsingValidator(ParseFlagSetting, "ground:INDEX=0|1, excited:INDEX=0|1 or te=0|1",
                          "FLAG");
}

CLI::Validator IndexValidator() {
  return ParsingValidator(ParseIndex, "a whole number from 0 to 1000000", "INDEX");
}

void PrintRefusal(const std::string &text) {
  std::fprintf(stderr, "kestrel-cli: %s\n", text.c_str());
}

void PrintUsageError(const std::string &text) {
  std::fprintf(stderr, "kestrel-cli: error: %s\n", text.c_str());
}

// Each problem kind becomes one sentence that names the option and echoes the index and value
// given; for a GroundConstant problem with index 4 and value 1 the text starts "--ground 4=1: ",
// followed by the state and constant-count wording from app.
std::string EditRefusal(const CKestrelDoc &doc, const app::ConstantsEdit &edit,
                        const app::ConstantsEditProblem &p) {
  using Kind = app::ConstantsEditProblem::Kind;
  const auto constants = [&](const char *state) {
    return app::StateText(doc, state, p.type) + " " + app::ConstantCountText(p.count) + ".";
  };
  const std::string value = app::NumberText(p.value);
  switch (p.kind) {
    case Kind::None:
      return {};
    case Kind::NoModel:
      // With no model there is no option to blame, so the wording comes from the generic check.
      return app::CheckConstantsEdit(doc, edit);
    case Kind::GroundType:
    case Kind::ExcitedType:
      // p.count is the number of state types, so the last valid one is count - 1: with a count of
      // 3 the text reads "types 0 to 2".
      return Format("%s %d: the model '%s' has state types 0 to %d.",
                    p.kind == Kind::GroundType ? "--ground-type" : "--excited-type", p.index,
                    doc.modelName.c_str(), p.count - 1);
    case Kind::GroundConstant:
      return Format("--ground %d=%s: ", p.index, value.c_str()) + constants("ground");
    case Kind::ExcitedConstant:
      return Format("--excited %d=%s: ", p.index, value.c_str()) + constants("excited");
    case Kind::Parameter:
      return Format("--param %d=%s: the model '%s' has parameters 0 to %d.", p.index, value.c_str(),
                    doc.modelName.c_str(), p.count - 1);
    case Kind::Unit:
      return Format("--param 6=%s: the unit must be 0 (cm-1), 1 (MHz) or 2 (GHz).", value.c_str());
    case Kind::GroundFlag:
      return Format("--flag ground:%d: ", p.index) + constants("ground");
    case Kind::ExcitedFlag:
      return Format("--flag excited:%d: ", p.index) + constants("excited");
    case Kind::GroundValue:
    case Kind::ExcitedValue:
    case Kind::ParameterValue:
    // For the four value kinds the option is picked from the kind; --te takes no index, so only
    // the value is echoed back.
    case Kind::TeValue: {
      const char *option = p.kind == Kind::GroundValue    ? "--ground"
                           : p.kind == Kind::ExcitedValue ? "--excited"
                           : p.kind == Kind::TeValue      ? "--te"
                                                          : "--param";
      const std::string given =
          p.kind == Kind::TeValue ? value : Format("%d=%s", p.index, value.c_str());
      return Format("%s %s: %s must be a finite number.", option, given.c_str(),
                    app::ValueNameText(doc, p).c_str());
    }
  }
  // Gives the same empty text as Kind::None when the switch returns nothing.
  return {};
}

void PrintValueWarnings(const CKestrelDoc &doc) {
  for (const std::string &warning : app::MeaninglessValues(doc))
    std::fprintf(stderr, "kestrel-cli: warning: %s\n", warning.c_str());
}

void PrintNoLinesReason(CKestrelDoc &doc) {
  const std::string reason = app::NoLinesReason(doc);
  // An empty reason means lines were found, so nothing is printed.
  if (!reason.empty()) std::fprintf(stderr, "kestrel-cli: warning: %s\n", reason.c_str());
}

}  // namespace kestrel::cli
