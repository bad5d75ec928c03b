// The Loomis-Wood strips as a picture file (PNG, SVG or PDF), without a
// window: what `kestrel-cli plot --loomis-wood` writes. Needs a
// QGuiApplication for its fonts (GuiForPictures gives one).
#pragma once

#include <string>
#include <vector>

#include "app/loomis_wood.h"
#include "render/loomis_wood.h"

namespace kestrel::render {

// Draws the strips of layout (layout.width x layout.height pixels) at dpi
// pixels per inch into path, in the format its extension names, replacing
// the file whole. False with the reason in error.
[[nodiscard]] bool RenderLoomisWoodPicture(const CKestrelDoc &doc,
                                           const std::vector<app::LoomisWoodMember> &members,
                                           const LoomisWoodLayout &layout, double dpi,
                                           const std::string &path, std::string &error);

}  // namespace kestrel::render
