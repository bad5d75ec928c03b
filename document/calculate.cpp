// The full calculation.
#include "document/document.h"

namespace kestrel {

bool CKestrelDoc::Calculate() {
  if (!HasModel()) {
    ShowMessage(
        "No model is loaded, so nothing can be calculated.\r\nCheck kestrel.ini and choose a "
        "model whose library loads.",
        kAppTitle, MessageIcon::Error);
    return false;
  }
  if (!VectorsMatchModel()) {
    // Plug-ins check no argument: sizes that disagree with the model would
    // let it read or write past the document's arrays.
    ShowMessage(
        "The state types, constants or parameters of this project do not match the model '" +
            modelName + "'; nothing was calculated.",
        kAppTitle, MessageIcon::Error);
    return false;
  }
  CalculateGroundLevels();
  CalculateExcitedLevels();
  CalculateTransitions();
  RetrackAssignments();
  SetModifiedFlag(true);
  return true;
}

void CKestrelDoc::DiscardResults() {
  // Views could still hold nearby or candidate records of an open pick.
  candidateLines.clear();
  nearbyAssignments.clear();
  pickCandidates.clear();
  assignPending = 0;
  fitAssignments.clear();
  DiscardLevels(groundLevels);
  DiscardLevels(excitedLevels);
  transitions.clear();
  sampledSpectrum.clear();
}

}  // namespace kestrel
