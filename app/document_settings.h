// The rules by which the parameter, data-file and fit dialogs change a
// document and enable their commands, free of widget code so that
// kestrel-cli applies the same ones.
#pragma once

#include <string>
#include <vector>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// Limits of the small dialogs' number fields.
inline constexpr double kPlotOffsetMin = 0.0;  // offset and scale, fractions of the view height
inline constexpr double kPlotOffsetMax = 1.0;
inline constexpr int kMemoryMin = 10000;  // transitions of one calculation
inline constexpr int kMemoryMax = 1000000;
inline constexpr double kTitlePositionMin = 0.0;  // percent of the view height
inline constexpr double kTitlePositionMax = 100.0;

// The run parameters of the parameters dialog.
struct RunParameters {
  // params[0] to params[5]: temperature (K), Doppler width, natural width,
  // intensity threshold, space to skip, plot resolution.
  double generic[6] = {0, 0, 0, 0, 0, 0};
  int units = 0;                    // params[6]: 0 cm-1, 1 MHz, 2 GHz
  std::vector<double> modelParams;  // params[7] onward
};

RunParameters RunParametersFromDocument(const CKestrelDoc &doc);

// Writes the parameters and recalculates, whether or not anything changed
// (the user asks for a fresh simulation by closing the dialog with OK). The
// constants' undo point is not touched: parameters are not constants.
// Returns false, changing nothing, when the model parameters do not match
// the model's count.
bool ApplyRunParameters(CKestrelDoc &doc, const RunParameters &p);

// The "Allocate memory" size (no recalculation: it sizes the next one).
// False, changing nothing, outside kMemoryMin to kMemoryMax.
bool SetMemorySize(CKestrelDoc &doc, int size);
// The plot title and its position in percent; every view redraws. False,
// changing nothing, for a position outside 0 to 100.
bool SetPlotTitle(CKestrelDoc &doc, const std::string &title, double position);
// The simulated trace's colour, 1 black, 2 green, 3 red, 4 blue; false,
// changing nothing, for any other index.
bool SetColorIndex(CKestrelDoc &doc, int colorIndex);

// The data files to import replace the document's list, and every file is
// read again, including those already listed (they may have changed on disk).
// False when the user cancelled the reading: the document keeps its list
// and its traces.
bool ReplaceDataFiles(CKestrelDoc &doc, const std::vector<std::string> &files);

// Enabled and checked state of a command, and why it cannot be chosen
// while it is disabled (a sentence for the user; empty when there is no
// more to say than that).
struct CommandState {
  bool enabled = false;
  bool checked = false;
  std::string reason;
};

// "N&ormal derivitives" (32827): enabled only while numerical derivatives are
// chosen, never checked. "N&umerical derivetives" (32828): always enabled,
// checked while chosen.
CommandState NormalDerivativesState(const CKestrelDoc &doc);
CommandState NumericalDerivativesState(const CKestrelDoc &doc);
// Start fit (32817): the fit's own rule, with its reason.
CommandState StartFitState(const CKestrelDoc &doc);

}  // namespace kestrel::app
