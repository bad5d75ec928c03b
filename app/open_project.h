// Opening a project file into a document, with what the user is told about
// it in a form front ends can act on.
#pragma once

#include <string>

#include "io/project_file.h"

namespace kestrel::app {

struct OpenedProject {
  // False when the file could not be opened (reported; the document is as
  // it was).
  bool ok = false;
  // The data files the project lists, those of them that could not be found
  // (reported, and left out of the document's list), and why assignment
  // records were left out (reported).
  ProjectLoadReport report;
};

// Opens the project at path into doc (LoadProject) and returns, besides the
// outcome, what was found out while reading it, so that no caller has to
// read the file a second time.
OpenedProject OpenProject(CKestrelDoc &doc, const std::string &path);

}  // namespace kestrel::app
