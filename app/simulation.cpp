/*
 * Applies a set-up edit, makes it the constants undo point, then calculates unless the edit
 * already did.
 */
#include "app/simulation.h"

#include "document/document.h"

namespace kestrel::app {

ConstantsEditResult SetUpSimulation(CKestrelDoc &doc, const ConstantsEdit &edit) {
  ConstantsEditResult result = ApplyConstantsEdit(doc, edit);
  doc.SetConstantsUndoPoint();
  if (!result.calculated) {
    result.calculated = true;
    result.ok = doc.Calculate();
  }
  return result;
}

}  // namespace kestrel::app
