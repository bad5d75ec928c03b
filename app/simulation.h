// Setting up a simulation from scratch on a document fresh from its model.
#pragma once

#include "app/constants_edit.h"

namespace kestrel::app {

// Applies the set-up as the constants dialog applies an edit (state types
// first, then values, microwave mode and Te), makes the result the undo
// point (so Undo constants has nothing to go back to), and leaves the
// simulation calculated: the full calculation runs exactly once, whether
// or not the set-up changed anything. The edit must have passed
// CheckConstantsEdit. ok is false when the calculation refused.
ConstantsEditResult SetUpSimulation(CKestrelDoc &doc, const ConstantsEdit &edit);

}  // namespace kestrel::app
