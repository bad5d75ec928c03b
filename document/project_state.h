// What a project file keeps: the set-up the user made and cannot recompute,
// in the order of the file's items.
//
// CKestrelDoc derives from it, so its fields read as the document's own
// (doc.groundConst); the project reader gives it whole and the writer takes
// it whole. Everything else of a document (levels, transitions, traces,
// undo copies, the fit report, the level selection) is computed or belongs
// to one session. It is a plain header, so the file format's library and
// the fuzzers use it without linking the document.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

// Default capacity of the transition buffer of one calculation.
inline constexpr int kDefaultMemorySize = 10000;

struct ProjectState {
  // Display name of the model (Name()); projects find their model by it.
  std::string modelName;
  int excitedType = 0;
  int groundType = 0;
  // Energies, constants and Te are in the working unit of params[6].
  std::vector<double> groundConst;
  std::vector<double> excitedConst;
  // One flag per fitted quantity: ground constants, excited constants, Te.
  std::vector<int> fitFlags;
  // ParNum() entries: 0 temperature (K), 1 Doppler width, 2 natural width,
  // 3 minimum intensity, 4 space to skip, 5 plot resolution, 6 unit
  // (0 cm-1, 1 MHz, 2 GHz), 7 and up the model's own.
  std::vector<double> params;
  // The constant the mouse wheel and the arrow keys step.
  int dynConstIndex = 0;
  int dynConstExcited = 0;
  // Simulated trace colour: 1 black, 2 green, 3 red, 4 blue.
  int colorIndex = 1;
  // 1 = 0.1 %, 2 = 0.5 %, 3 = 1 %, 4 = 5 %, 5 = 0.01, 6 = 0.1 absolute.
  int incrementMode = 3;
  // Band origin, added to excited energies in Inten and to displayed frequencies.
  double Te = 22500.0;
  // Capacity of the transition buffer of one calculation ("Allocate memory").
  int memorySize = kDefaultMemorySize;
  // Nonzero: transitions within the ground state.
  int microwave = 0;
  // Full paths of the experimental data files, in the order they were added.
  std::vector<std::string> dataFiles;
  std::string plotTitle;
  // Title height in percent of the plot height.
  double titlePosition = 90.0;
  // Uncertainty (1 sigma, working unit) that new assignment records take; 0
  // means "not set". Kept in the file's later format only when set.
  double defaultSigma = 0.0;

  bool operator==(const ProjectState &) const = default;
};

}  // namespace kestrel
