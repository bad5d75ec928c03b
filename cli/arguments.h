// Option values shared by several subcommands, and how a refusal is printed.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/constants_edit.h"

namespace kestrel::cli {

// The values of a constants edit (app/constants_edit.h), as options give them.
using app::FlagSetting;
using app::FlagTarget;
using app::IndexValue;

// "I=V" with a non-negative integer I and a finite number V, nothing else on
// either side.
bool ParseIndexValue(const std::string &text, IndexValue &out);
CLI::Validator IndexValueValidator();

// A finite number; "inf" and "nan" are refused, as no constant, parameter
// or band origin can take them without spoiling every later calculation.
bool ParseFiniteNumber(const std::string &text, double &out);
CLI::Validator FiniteNumberValidator();

// One --flag setting: "ground:I=0|1", "excited:I=0|1" or "te=0|1".
bool ParseFlagSetting(const std::string &text, FlagSetting &out);
CLI::Validator FlagSettingValidator();

// "kestrel-cli: <text>" on standard error: why a job was refused or failed.
void PrintRefusal(const std::string &text);

}  // namespace kestrel::cli
