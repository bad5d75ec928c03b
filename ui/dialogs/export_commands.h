// The three export commands of the File menu: the save dialog with its
// default name, extension and filter, the question before an existing file
// is replaced, and the writers of io/ (which tell the user when a file
// cannot be written, and warn about or refuse a spectrum sampling).
#pragma once

#include <QString>

class QWidget;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::dialogs {

inline constexpr const char *kDataFilesFilter = "Data files (*.dat)|*.dat|All files (*.*)|*.*||";
inline constexpr const char *kAssignmentFilesFilter =
    "Assignment files (*.asn)|*.asn|All files (*.*)|*.*||";

// 32849 "Spectrum": default name "Spectrum", extension "dat".
bool ExportSpectrumCommand(QWidget *parent, CKestrelDoc &doc);
// 32850 "Stick Plot": default name "Sticks", extension "dat".
bool ExportStickPlotCommand(QWidget *parent, CKestrelDoc &doc);
// 32832 "Export assignment": default name "assignment", extension "asn".
bool ExportAssignmentCommand(QWidget *parent, CKestrelDoc &doc);
// Each returns true when a file was written; Cancel in the save dialog, or
// No to the question about an existing file, writes nothing.

// The picture export's formats, by the extension of the chosen name.
inline constexpr const char *kPictureFilter =
    "PNG image (*.png)|*.png|SVG picture (*.svg)|*.svg|PDF document (*.pdf)|*.pdf||";

// The save dialog of every export (CurrentFileChoosers), starting on
// `defaultName` and adding `extension` to a name without one; a file that
// exists is asked about first, and a No brings the dialog back. Empty when
// the user gives up.
QString ChooseSavePath(QWidget *parent, CKestrelDoc &doc, const QString &defaultName,
                       const QString &extension, const QString &filter);

}  // namespace kestrel::dialogs
