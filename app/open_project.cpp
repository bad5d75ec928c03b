/*
 * Wraps LoadProject, returning its success flag together with the report it fills.
 */
#include "app/open_project.h"

namespace kestrel::app {

OpenedProject OpenProject(CKestrelDoc &doc, const std::string &path) {
  OpenedProject opened;
  opened.ok = LoadProject(doc, path, &opened.report);
  return opened;
}

}  // namespace kestrel::app
