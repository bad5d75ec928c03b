#include "ui/dialogs/export_commands.h"

#include <QFileInfo>
#include <QString>

#include "document/document.h"
#include "io/exports.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

namespace {

// The path chosen in the save dialog, asked about when it exists; empty
// when the user gives up. A No to the question brings the dialog back.
QString ChooseSavePath(QWidget *parent, CKestrelDoc &doc, const char *defaultName,
                       const char *extension, const char *filter) {
  QString start = QString::fromLatin1(defaultName);
  for (;;) {
    const QString path = CurrentFileChoosers().saveFile(
        parent, start, QString::fromLatin1(extension), QString::fromLatin1(filter));
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.exists()) return path;
    const std::string question =
        ToStd(info.fileName()) + " already exists.\nDo you want to replace it?";
    if (DocumentMessages(doc).Ask(question, "Save As", MessageIcon::Warning,
                                  QuestionButtons::YesNo))
      return path;
    start = path;
  }
}

}  // namespace

bool ExportSpectrumCommand(QWidget *parent, CKestrelDoc &doc) {
  const QString path = ChooseSavePath(parent, doc, "Spectrum", "dat", kDataFilesFilter);
  return !path.isEmpty() && ExportSpectrum(doc, path.toStdString());
}

bool ExportStickPlotCommand(QWidget *parent, CKestrelDoc &doc) {
  const QString path = ChooseSavePath(parent, doc, "Sticks", "dat", kDataFilesFilter);
  return !path.isEmpty() && ExportStickPlot(doc, path.toStdString());
}

bool ExportAssignmentCommand(QWidget *parent, CKestrelDoc &doc) {
  const QString path = ChooseSavePath(parent, doc, "assignment", "asn", kAssignmentFilesFilter);
  return !path.isEmpty() && ExportReport(doc, path.toStdString());
}

}  // namespace kestrel::dialogs
