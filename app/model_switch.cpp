#include "app/model_switch.h"

#include "document/document.h"

namespace kestrel::app {

ModelSwitch SwitchModel(CKestrelDoc &doc, int index) {
  if (doc.HasModel() && index == doc.modelIndex) return ModelSwitch::Unchanged;
  const int oldIndex = doc.modelIndex;
  const int oldGround = doc.groundType;
  const int oldExcited = doc.excitedType;
  doc.modelIndex = index;
  doc.groundType = 0;
  doc.excitedType = 0;
  // ReloadModel binds the new library completely before it touches the
  // old one or any vector; on failure only these three are to be restored.
  if (doc.ReloadModel() == 0) {
    doc.modelIndex = oldIndex;
    doc.groundType = oldGround;
    doc.excitedType = oldExcited;
    return ModelSwitch::Failed;
  }
  // The old dynamic constant may lie beyond the new model's vectors, and the
  // level browser's selection belongs to the old model's quantum numbers.
  doc.dynConstIndex = 0;
  doc.dynConstExcited = 0;
  doc.levelSelection.reset();
  doc.ClearAssignment(false);
  doc.DiscardResults();
  return ModelSwitch::Switched;
}

}  // namespace kestrel::app
