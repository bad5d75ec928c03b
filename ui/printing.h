// Printing a spectrum view: the printer that "Print Setup" configures, one
// for the whole program, and the page that print, print preview and
// "kestrel -p" draw on it.
#pragma once

#include "render/draw_spectra.h"
#include "render/view_state.h"

class QPrinter;
class QWidget;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

// At the printer's full resolution, landscape until the user chooses
// otherwise: a spectrum is a wide picture.
QPrinter &SharedPrinter();

// The window in which view shows its picture: its own size once it has been
// shown, otherwise the size it would have filling the screen (a print
// request from the command line prints before any window opens).
render::ClientRect ShownArea(const QWidget &view);

// Draws the picture of view on printer's page: at the printer's resolution
// into its printable area, with the view's window and switches, text at
// its size in points (render::DrawFigure). Print preview passes its own
// printer of the same setup, so the preview is the printout. False when
// the printer could not be started or there was nothing to print.
bool PrintView(CKestrelDoc &doc, render::ViewState &view, QPrinter &printer,
               render::ClientRect screen);

}  // namespace kestrel::ui
