// The project file (".kst") of a document: saving it and opening it.
//
// Opening happens in two steps. ParseProject (io/project_format.h) turns the
// bytes into a ProjectImage, checking every count against the bytes that
// remain and leaving out records that do not fit the model; LoadProject
// applies a complete image to the document and says which records were left
// out. A file that is refused (unknown model, a model library that will not
// load, a damaged or hostile file) therefore leaves the document exactly as
// it was.
#pragma once

#include <string>
#include <vector>

#include "io/project_format.h"

namespace kestrel {

class CKestrelDoc;

// The image of a document's savable state. Levels, transitions, traces,
// undo copies, the fit report and the level selection are not part of it.
ProjectImage ImageFromDocument(const CKestrelDoc &doc);

// Saves the document to path. The file is written in full to a temporary
// file in the same folder, flushed to disk and then renamed over the old
// one, so a failed save leaves the previous file as it was. A failure is
// reported to the user ("Unable to save the project ...") and gives false.
[[nodiscard]] bool SaveProject(CKestrelDoc &doc, const std::string &path);

// What LoadProject found out besides its outcome. Each item has also been
// told to the user.
struct ProjectLoadReport {
  // The data files as the project lists them.
  std::vector<std::string> storedDataFiles;
  // Those of them that could not be found, left out of doc.dataFiles.
  std::vector<std::string> missingDataFiles;
  // Catalogue overlays whose file could not be read, left out of
  // doc.catalogueOverlays.
  std::vector<std::string> missingCatalogues;
  // Why each assignment record that does not fit the model was left out.
  std::vector<std::string> leftOutRecords;
  // The level counts of the calculation before the save, as the file keeps
  // them for information (the document's own counts stay 0 until it
  // calculates).
  int storedGroundLevels = 0;
  int storedExcitedLevels = 0;
};

// Opens a project into doc: finds the model by name in kestrel.ini
// ("Unable to find the right model", caption "EXCEPTION"), reloads it with
// the file's state types, sets the constants and their undo copies, the
// flags, parameters and settings, keeps the data files that can still be
// opened (telling the user of each one that cannot: "The data file '%s'
// could not be found"), re-reads the data, reads the catalogue overlays
// (one that cannot be read is told and left out), sets TeBackup to Te and takes
// over both assignment lists, the title and its position. Levels and
// transitions are discarded; the first draw recalculates them. Returns
// false, with the document untouched, when the file cannot be read, is
// damaged, or names a model that cannot be found or loaded.
// When report is given it receives what was found out; it is filled only
// when the project was opened.
[[nodiscard]] bool LoadProject(CKestrelDoc &doc, const std::string &path,
                               ProjectLoadReport *report = nullptr);

}  // namespace kestrel
