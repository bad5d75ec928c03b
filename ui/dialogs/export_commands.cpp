/*
 * Asks where each File-menu export goes and hands that path to the io writers. ChooseSavePath
 * loops on the current save chooser: Cancel returns an empty path, a name that does not exist yet
 * is returned at once, and an existing file is put to the user through the document's message
 * sink. Each command passes its own default name, extension and filter.
 */
#include "ui/dialogs/export_commands.h"

#include <QFileInfo>
#include <QString>

#include "document/document.h"
#include "io/exports.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

QString ChooseSavePath(QWidget *parent, CKestrelDoc &doc, const QString &defaultName,
                       const QString &extension, const QString &filter) {
  QString start = defaultName;
  for (;;) {
    const QString path = CurrentFileChoosers().saveFile(parent, start, extension, filter);
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.exists()) return path;
    const std::string question =
        ToStd(info.fileName()) + " already exists.\nDo you want to replace it?";
    if (DocumentMessages(doc).Ask(question, "Save As", MessageIcon::Warning,
                                  QuestionButtons::YesNo))
      return path;
    // After a No the chooser reopens on the refused path, not on the default name, so the user can
    // change that name.
    start = path;
  }
}

bool ExportSpectrumCommand(QWidget *parent, CKestrelDoc &doc) {
  const QString path = ChooseSavePath(parent, doc, "Spectrum", "dat", kDataFilesFilter);
  // The && keeps the writer from running after a Cancel; otherwise the result is the writer's own
  // success.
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
