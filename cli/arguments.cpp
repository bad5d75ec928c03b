#include "cli/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrel::cli {
namespace {

// A non-negative decimal integer below a million (no vector of a model is
// longer), the whole text.
bool ParseIndex(const std::string &text, int &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const long index = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || index < 0 || index > 1000000) return false;
  out = static_cast<int>(index);
  return true;
}

bool ParseZeroOne(const std::string &text, int &out) {
  if (text != "0" && text != "1") return false;
  out = text == "1" ? 1 : 0;
  return true;
}

}  // namespace

bool ParseFiniteNumber(const std::string &text, double &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool ParseIndexValue(const std::string &text, IndexValue &out) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return false;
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
  if (!ParseZeroOne(text.substr(eq + 1), parsed.value)) return false;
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

CLI::Validator IndexValueValidator() {
  return CLI::Validator(
      [](const std::string &text) {
        IndexValue unused;
        return ParseIndexValue(text, unused)
                   ? std::string()
                   : "expected INDEX=VALUE with a finite number, e.g. 7=40, not '" + text + "'";
      },
      "INDEX=VALUE");
}

CLI::Validator FiniteNumberValidator() {
  return CLI::Validator(
      [](const std::string &text) {
        double unused;
        return ParseFiniteNumber(text, unused) ? std::string()
                                               : "expected a finite number, not '" + text + "'";
      },
      "NUMBER");
}

CLI::Validator FlagSettingValidator() {
  return CLI::Validator(
      [](const std::string &text) {
        FlagSetting unused;
        return ParseFlagSetting(text, unused)
                   ? std::string()
                   : "expected ground:INDEX=0|1, excited:INDEX=0|1 or te=0|1, not '" + text + "'";
      },
      "FLAG");
}

void PrintRefusal(const std::string &text) {
  std::fprintf(stderr, "kestrel-cli: %s\n", text.c_str());
}

}  // namespace kestrel::cli
