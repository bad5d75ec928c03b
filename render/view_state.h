// What one spectrum view remembers: its window onto the frequency axis, the
// placement of the two plots and the display switches. Not saved with the
// project; every new view starts from these defaults.
#pragma once

#include "render/draw_surface.h"

namespace kestrel::render {

struct ViewState {
  // Set by "Scale virtically to fit a screen": the next paint stores the
  // curve maximum and clears the flag.
  int scaleOnce = 0;
  int autoYScaling = 0;
  int acuteCursor = 0;
  int showSticks = 1;
  // Every paint fits the whole spectrum.
  int showAll = 0;
  // Steps of the dynamic constant shift the sticks to first order instead of
  // recalculating.
  int quickMode = 0;
  // A click that gives a measured position takes the nearest peak top of
  // the traces within kSnapPixels instead of the mouse's own frequency.
  int snapToPeaks = 1;
  PixelPoint mousePos{0, 0};
  // Frequency (view axis) of the last right-button release, and the width
  // of three pixels at that moment.
  double clickFreq = 0.0;
  double clickTolerance = 0.0;
  // Fractions of the view height: height of a full-scale simulated line and
  // of the whole trace range, and the baselines above the bottom edge.
  double theorScale = 0.5;
  double theorOffset = 0.03;
  double expScale = 0.5;
  double expOffset = 0.2;
  // The window before the last view change (Undo view).
  double prevZoom = 1.0;
  double prevXMin = 0.0;
  // (0, 0) marks "no Shift press recorded".
  PixelPoint rightDownPos{0, 0};
  // x = -1 marks "no press yet".
  PixelPoint leftDownPos{-1, 0};
  // Left edge on the view axis (relative to Te unless microwave) and zoom:
  // the window is [xMin, xMin + fullSpan / zoom].
  double xMin = 0.0;
  double zoom = 1.0;
  // The frequency axis with its labels and unit; "Axes labels" switches it.
  int axesLabels = 1;
};

}  // namespace kestrel::render
