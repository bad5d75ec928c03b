// Reference catalogues laid over a document's spectrum: the lines of another
// molecule (or of the same one, as the databases list it) read from a
// fixed-column catalogue file, drawn as sticks in their own colour so that
// the user sees which measured lines belong to a contaminant.
//
// A project keeps each overlay's file and colour; the lines are read again
// from the file whenever the project is opened, as the measured traces are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

// Quantum-number fields per level that a catalogue line carries.
inline constexpr int kOverlayQuantumNumbers = 6;

// One line of a catalogue as the overlay keeps it.
struct CatalogueStick {
  double frequencyMHz = 0.0;  // the catalogue's unit, whatever the working unit
  double lgint = 0.0;         // log10 of the catalogue's intensity
  // The catalogue's own quantum-number fields, as the file writes them
  // (half-integers in its own convention); unset fields were blank.
  std::array<int, kOverlayQuantumNumbers> upper{}, lower{};
  std::array<bool, kOverlayQuantumNumbers> upperSet{}, lowerSet{};
};

struct CatalogueOverlay {
  // The catalogue file, as the user chose it.
  std::string path;
  // 0x00BBGGRR, red in the low byte, as the document keeps every colour.
  std::uint32_t colour = 0;
  std::vector<CatalogueStick> lines;
};

// The colour a new overlay takes: the k-th of a few colours that stand
// apart from the simulation's black, green, red and blue and from the
// stick plot's ochre, repeating after the last.
inline std::uint32_t DefaultOverlayColour(std::size_t k) {
  constexpr std::uint32_t kColours[] = {
      0xB000B0,  // magenta
      0x909000,  // teal
      0x0070E0,  // orange
      0x606060,  // grey
      0x7030A0,  // plum
  };
  return kColours[k % (sizeof kColours / sizeof kColours[0])];
}

}  // namespace kestrel
