/*
 * Writes the Loomis-Wood strips to a picture file: WritePictureFile picks the format from the
 * path's extension and calls back with a painter, through which a PainterSurface receives
 * DrawLoomisWood's drawing.
 */
#include "render/qt/loomis_wood_picture.h"

#include <QPainter>

#include "render/qt/painter_surface.h"
#include "render/qt/picture.h"

namespace kestrel::render {

bool RenderLoomisWoodPicture(const CKestrelDoc &doc,
                             const std::vector<app::LoomisWoodMember> &members,
                             const LoomisWoodLayout &layout, double dpi, const std::string &path,
                             std::string &error) {
  return WritePictureFile(path, {layout.width, layout.height, dpi},
                          [&](QPainter &painter) {
                            PainterSurface surface(painter);
                            DrawLoomisWood(surface, doc, members, layout);
                            // True reports a painted picture; false would make the writer fail
                            // with its nothing-to-draw error.
                            return true;
                          },
                          error);
}

}  // namespace kestrel::render
