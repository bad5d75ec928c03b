// Everything the desktop shell calls to run a dialog command, in one place.
//
//   32775 Mol. Constants     MolConstantsCommand(parent, doc) -> {restructured, repaint}
//   32776 Parameters         ParametersCommand(parent, doc) -> true on OK (recalculated)
//   32815/32816 Plot offset  PlotOffsetCommand(parent, doc, messages, offset, scale)
//   32821 Memory             MemoryCommand(parent, doc)
//   32831 Plot tag           PlotTitleCommand(parent, doc)
//   32774 Color              ColorCommand(parent, doc)
//   Import data files        ImportDataFilesCommand(parent, doc) -> true on OK
//   32817 Start fit          StartFitCommand(parent, doc); enabled: StartFitState(doc)
//   32827 Normal derivs      NormalDerivativesCommand(doc); state: NormalDerivativesState(doc)
//   32828 Numerical derivs   NumericalDerivativesCommand(parent, doc);
//                            state: NumericalDerivativesState(doc)
//   32849 Spectrum           ExportSpectrumCommand(parent, doc)
//   32850 Stick Plot         ExportStickPlotCommand(parent, doc)
//   32832 Export assignment  ExportAssignmentCommand(parent, doc)
#pragma once

#include "ui/dialogs/data_file_dlg.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/export_commands.h"
#include "ui/dialogs/fit_dialogs.h"
#include "ui/dialogs/mol_constants_dlg.h"
#include "ui/dialogs/parameters_dlg.h"
#include "ui/dialogs/small_dialogs.h"
