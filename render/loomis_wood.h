// The Loomis-Wood picture: one horizontal strip per member of a series,
// stacked in J'' order, each strip the measured spectrum from the member's
// calculated position minus the half-width to plus the half-width, so the
// centre line of every strip is where the constants put the member.
//
// A strip shows the measured traces (drawn from their summaries, so a strip
// costs a few points per pixel column whatever the trace's size), scaled
// to the strip's own extremes; the document's calculated lines inside it
// as sticks from the strip's foot (the member's own in red, twice as wide);
// every assigned measured position inside it as a green mark (the
// member's own full height); and the label: the member's quantum numbers
// and its calculated position.
#pragma once

#include <vector>

#include "app/loomis_wood.h"
#include "render/draw_surface.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::render {

struct LoomisWoodLayout {
  int width = 800;         // surface pixels
  int height = 600;
  int stripHeight = 60;    // pixels per strip
  int firstStrip = 0;      // the member drawn in the top strip
  int current = -1;        // the strip framed as the keyboard's, or none
  double halfWidth = 0.0;  // frequency from a strip's centre to its edges
};

inline constexpr Rgb kStripTraceColour{0, 0, 0};
inline constexpr Rgb kStripStickColour{40, 90, 220};
inline constexpr Rgb kStripMemberColour{220, 0, 0};
inline constexpr Rgb kStripMeasuredColour{0, 150, 0};
inline constexpr Rgb kStripCentreColour{190, 190, 190};
inline constexpr Rgb kStripCurrentColour{255, 140, 0};

// The number of strips that fit (whole or in part) below firstStrip.
int VisibleStrips(const LoomisWoodLayout &layout, int memberCount);
// The member whose strip holds pixel row y; -1 outside every strip.
int StripAt(const LoomisWoodLayout &layout, int y, int memberCount);
// Absolute frequency under pixel column x of a strip centred on `centre`.
double StripFrequencyAt(const LoomisWoodLayout &layout, double centre, int x);
// Frequency of one pixel column.
double StripPixelWidth(const LoomisWoodLayout &layout);
// Column of absolute frequency f in a strip centred on `centre`.
int StripColumn(const LoomisWoodLayout &layout, double centre, double f);

// Draws the visible strips. Traces whose summary does not belong to their
// points are drawn point by point (slowly); the document is not changed.
void DrawLoomisWood(DrawSurface &surface, const CKestrelDoc &doc,
                    const std::vector<app::LoomisWoodMember> &members,
                    const LoomisWoodLayout &layout);

}  // namespace kestrel::render
