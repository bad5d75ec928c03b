// Switching a document to another model of kestrel.ini: the constants
// dialog's model list (app/constants_dialog.h) and kestrel-cli's new
// documents both go through SwitchModel.
#pragma once

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

enum class ModelSwitch {
  Switched,   // the new model is loaded with its defaults
  Unchanged,  // the model asked for is the one loaded: nothing happened
  Failed,     // it could not be loaded (reported): the document is as it was
};

// Loads model `index` of kestrel.ini in place of the document's model, as
// the constants dialog's model list does: both state types become 0, the
// constants, their undo copies and the parameters take the new model's
// defaults, every fit flag is cleared but Te's, which is set, and the
// dynamic constant is reset. The assignment, the level selection and
// everything computed belong to the old model and are discarded. A model
// that cannot be found or loaded has been reported and changes nothing: the
// old model, its number, its state types and every value stay as they were.
ModelSwitch SwitchModel(CKestrelDoc &doc, int index);

}  // namespace kestrel::app
