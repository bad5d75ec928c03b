// The fixed-column line catalogue of the rotational spectroscopy databases
// (".cat"): one line per transition,
//
//   columns  1-13 FREQ   F13.4  frequency, MHz
//           14-21 ERR    F8.4   its uncertainty, MHz
//           22-29 LGINT  F8.4   log10 of the intensity
//           30-31 DR     I2     degrees of freedom of the partition function
//           32-41 ELO    F10.4  lower-state energy, cm-1
//           42-44 GUP    I3     upper-state degeneracy
//           45-51 TAG    I7     species tag; negative for a measured frequency
//           52-55 QNFMT  I4     quantum-number format code
//           56-67 QN'    6 I2   upper-state quantum numbers
//           68-79 QN"    6 I2   lower-state quantum numbers
//
// A two-character quantum number beyond two digits is written with a
// letter for its tens: "A0" is 100, "Z9" 359; "a0" is -10, "a9" -19, "b0"
// -20, down to "z9", -269. GUP beyond 999 takes a letter the same way ("A00"
// is 1000). Blank quantum-number fields are unused.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "document/catalogue_overlay.h"

namespace kestrel {

// Quantum-number fields per level in a catalogue line.
inline constexpr int kCatQuantumNumbers = 6;

struct CatLine {
  double frequency = 0.0;  // MHz
  double error = 0.0;      // MHz
  double lgint = 0.0;      // log10 of the intensity
  int dr = 0;
  double elo = 0.0;  // cm-1
  int gup = 0;
  int tag = 0;
  int qnfmt = 0;
  std::array<int, kCatQuantumNumbers> upper{}, lower{};
  // Fields that hold a number (the others are blank).
  std::array<bool, kCatQuantumNumbers> upperSet{}, lowerSet{};
};

struct CatParse {
  std::vector<CatLine> lines;
  // Empty when the whole text was read; otherwise why the first bad line
  // (named by its 1-based number) could not be, and lines is empty: nothing
  // of a damaged catalogue is half-read.
  std::string error;
  int errorLine = 0;
  bool ok() const { return error.empty(); }
};

// Reads a whole catalogue. Blank lines are skipped; CR LF and LF both end a
// line. A line must reach at least through QNFMT (column 55); quantum-number
// fields beyond its end are blank.
CatParse ParseCatalogue(std::string_view text);

// A two-character quantum-number field: a number from -269 to 359 in the
// letter encoding above, or blank. False for anything else.
bool ParseCatQuantumNumber(std::string_view field, int &value, bool &blank);

// The two characters of a quantum number; empty when it lies outside
// -269 .. 359.
std::string CatQuantumNumberText(int value);

// One catalogue line of 79 characters (no line end). Values that do not
// fit their column are written as wide as they need, which a reader of the
// fixed columns would misread; CatLineFits tells them apart.
std::string CatLineText(const CatLine &line);

// Why a line's values do not fit the fixed columns (empty when they do).
std::string CatLineFits(const CatLine &line);

// A whole catalogue file, one CatLineText per line, each ended by LF as
// the databases' files are.
std::string CatFileText(const std::vector<CatLine> &lines);

// Reads the catalogue at path into the lines of an overlay. False, with
// lines untouched, when the file cannot be read or is not a catalogue;
// error then says why (the reader's own words, naming the line).
[[nodiscard]] bool ReadCatalogueOverlay(const std::string &path,
                                        std::vector<CatalogueStick> &lines, std::string &error);

}  // namespace kestrel
