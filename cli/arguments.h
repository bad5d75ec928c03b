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

// A whole number from 0 to 1000000 (state types): CLI11's own range check
// would print its bound as 1.79769e+308.
CLI::Validator IndexValidator();

// "kestrel-cli: <text>" on standard error: why a job was refused or failed.
void PrintRefusal(const std::string &text);
// "kestrel-cli: error: <text>": a value on the command line that does not
// fit the model; the caller exits with kExitUsage.
void PrintUsageError(const std::string &text);

// Why a constants edit built from options is refused, in terms of the
// options that gave it ("--ground 4=1: the ground state ... has constants 0
// to 3."); the same words from every command.
std::string EditRefusal(const CKestrelDoc &doc, const app::ConstantsEdit &edit,
                        const app::ConstantsEditProblem &p);

// "kestrel-cli: warning: ..." for every value the calculation cannot make
// sense of (app/calculation_checks.h).
void PrintValueWarnings(const CKestrelDoc &doc);
// After a calculation: "kestrel-cli: warning: no lines: <why>" when it
// found none.
void PrintNoLinesReason(CKestrelDoc &doc);

}  // namespace kestrel::cli
