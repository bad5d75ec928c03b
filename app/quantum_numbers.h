// Quantum numbers as text in the files a spectroscopist exchanges with other
// programs (the line catalogue and the line lists): the value itself, "5/2"
// for a half-integer and "3" for a whole number, whatever base the model
// stores it with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// The quantum numbers of one state type: their names and the bases they are
// stored with (QNName, QNBase over block values, then labels).
struct QuantumNumberScheme {
  std::vector<std::string> names;
  std::vector<int> bases;
  int count() const { return static_cast<int>(bases.size()); }
};

// The scheme of state type `type` of the document's model; empty without a
// model. A base below 1 (no delivered model has one) is taken as 1, so that
// no value is ever divided by zero.
QuantumNumberScheme SchemeOf(const CKestrelDoc &doc, int type);

// A stored quantum number (value times base) as text: "3" when the value is
// whole, otherwise the reduced fraction, "5/2".
std::string QuantumNumberValueText(int stored, int base);

enum class QuantumNumberParse {
  Ok,
  NotANumber,  // not "N", "N/M" or a decimal number
  NotAValue,   // a number, but not a multiple of 1/base (1.5 for a whole number)
};

// Reads "3", "-1", "5/2", "2.5" or "2.50" and gives the stored value for the
// base. Decimals must hit a multiple of 1/base to within 1e-6, which any
// hand-typed 2.5 does.
QuantumNumberParse ParseQuantumNumber(std::string_view text, int base, int &stored);

// A finite number in C-locale decimal or exponent form ("22501.25",
// "1.2e4"), the whole text; what a measured frequency may look like.
bool ParseFrequency(std::string_view text, double &value);

// The shortest decimal text that reads back as exactly this value, without
// an exponent ("22501.123456", "0.5"): a frequency written this way and read
// again is the same double.
std::string RoundTripText(double value);

}  // namespace kestrel::app
