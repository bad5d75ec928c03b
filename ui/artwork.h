// The program's own pictures, drawn in code: the application and document
// icons and the two variants of the acute cursor.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

#include "render/view_logic.h"

namespace kestrel::ui {

// The desktop works in the picture's vocabulary (view state, gestures,
// colours, the window rules) as its own.
using namespace kestrel::render;

// Icon 128: the application (main window, About box).
QIcon ApplicationIcon();
// Icon 129: a document (document windows).
QIcon DocumentIcon();
// Icon 149: the large icon of the dialogs.
QIcon DialogIcon();

// The 32 x 32 acute cursor image: a vertical hairline over the whole height
// and a horizontal double-headed arrow through (16, 15).
QImage AcuteCursorImage(CursorVariant variant);
inline constexpr int kAcuteHotX = 16;
inline constexpr int kAcuteHotY = 15;
QCursor AcuteCursor(CursorVariant variant);

}  // namespace kestrel::ui

namespace kestrel::ui {

// The toolbar picture of a command; a null icon for commands without one.
QIcon CommandIcon(int id);

}  // namespace kestrel::ui
