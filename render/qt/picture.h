// Renders a document's picture to a file, without any widget: the picture
// export of the desktop program and the command line's plot both use it.
// It needs a QGuiApplication (any platform plug-in, "offscreen" included)
// for its fonts.
#pragma once

#include <string>

#include "ui/view_state.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

// The picture of doc seen through view, width x height pixels, written as
// PNG, SVG or PDF by the extension of path (".png", ".svg", ".pdf"; any
// other image extension Qt can write works as well). A document that was
// never calculated is calculated and fitted first, as the first paint of a
// view does. Returns false with the reason in error when the size is not
// positive or too large, the document has nothing to draw, the extension
// is unknown or the file cannot be written.
[[nodiscard]] bool RenderProjectPicture(CKestrelDoc &doc, const ViewState &view,
                                        const std::string &path, int width, int height,
                                        std::string &error);

// The largest side accepted, in pixels.
inline constexpr int kMaxPictureSide = 16384;

}  // namespace kestrel::ui
