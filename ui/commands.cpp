/*
 * Holds the table of every command. Each entry has an id, a scope, the menu text, a two-part
 * prompt split at its newline, the shortcut keys, a flag that is true where the state function
 * reports a check, a state function and an action, both of which take a CommandContext.
 * FindCommand looks up a command by its id, and AllCommands hands out the whole table. StateOf
 * decides whether a command can be chosen, first by whether the context holds what its scope needs
 * and then by its state function. Actions that change the document end with document->Changed and
 * the kind of change, and actions on view settings go through the view's EditView.
 */
#include "ui/commands.h"

#include <algorithm>

#include "document/document.h"
#include "ui/catalogue_overlays_dlg.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/levels/levels_info_dlg.h"
#include "ui/loomis_wood_window.h"
#include "ui/main_frame.h"

namespace kestrel::ui {

// The context must hold a document. For Document-scope commands, StateOf returns before any state
// function runs when the document is missing.
CKestrelDoc &CommandContext::doc() const { return document->doc(); }

namespace {

using namespace cmd;
using C = const CommandContext &;
// The scope decides in StateOf which context pointer a command needs: Application needs the app
// and the frame, Document needs the document, and View needs the view.
constexpr auto kApp = Scope::Application;
constexpr auto kDoc = Scope::Document;
constexpr auto kView = Scope::View;

// The reason is kept only for a disabled command: Enabled(true, "x") carries no reason, while
// Enabled(false, "x") carries "x".
CommandState Enabled(bool enabled, std::string reason = {}) {
  return {enabled, false, enabled ? std::string() : std::move(reason)};
}
// An item with a check mark is always enabled; only its check varies.
CommandState Checked(bool checked) { return {true, checked, {}}; }
// Copies the app layer's state, reason included, into this layer's CommandState.
CommandState Converted(app::CommandState s) { return {s.enabled, s.checked, std::move(s.reason)}; }
// Returns disabled, unchecked and without a reason. Every entry that uses this function has a null
// action.
CommandState Never(C) { return {}; }
// Active and inactive assignments both count, so Edit and Clear stay enabled while only inactive
// lines exist.
bool AnyAssignment(const CKestrelDoc &d) {
  return !d.activeAssignments.empty() || !d.inactiveAssignments.empty();
}

// The table has one instance for each increment item, with Mode 1 to 6. The item whose Mode equals
// incrementMode is checked, so the six items work as a choice of one.
template <int Mode>
CommandState IncrementState(C c) {
  return Checked(c.doc().incrementMode == Mode);
}
// Sets the field alone, without a Changed call.
template <int Mode>
void SetIncrement(C c) {
  c.doc().incrementMode = Mode;
}
// CaptureMode values are cast to compare with the document's int field, and SetCapture stores them
// with the same cast.
template <CaptureMode Mode>
CommandState CaptureState(C c) {
  return Checked(c.doc().captureMode == static_cast<int>(Mode));
}
template <CaptureMode Mode>
void SetCapture(C c) {
  c.doc().captureMode = static_cast<int>(Mode);
}
// Indices 1 to 4 belong to the black, green, red and blue items of the context menu.
template <int Index>
CommandState ColorState(C c) {
  return Checked(c.doc().colorIndex == Index);
}
template <int Index>
void SetColor(C c) {
  c.doc().colorIndex = Index;
  // Changed(Change::Display) follows the new index, so the simulation is drawn again in the chosen
  // colour.
  c.document->Changed(Change::Display);
}
template <int Slot>
CommandState RecentState(C c) {
  // Slot s is enabled when there are more than s recent files: with three files, slots 0 to 2 are
  // enabled and slots 3 to 5 are disabled.
  return Enabled(Slot < c.app->RecentFiles().size());
}
template <int Slot>
void OpenRecent(C c) {
  c.app->OpenRecent(Slot);
}

// One line per command. The registry is the only place that says what a
// command does and when it can be chosen.
const Command kCommands[] = {
    // ---- File
    {kFileNew, kApp, "&New\tCtrl+N", "Create a new document\nNew", "Ctrl+N", false, nullptr,
     [](C c) { c.app->NewDocument(); }},
    {kFileOpen, kApp, "&Open...\tCtrl+O", "Open an existing document\nOpen", "Ctrl+O", false,
     nullptr, [](C c) { c.app->OpenWithDialog(); }},
    {kFileClose, kDoc, "&Close", "Close the active document\nClose", "", false, nullptr,
     [](C c) { c.document->Close(); }},
    {kFileSave, kDoc, "&Save\tCtrl+S", "Save the active document\nSave", "Ctrl+S", false, nullptr,
     [](C c) { c.document->Save(); }},
    {kFileSaveAs, kDoc, "Save &As...", "Save the active document with a new name\nSave As", "",
     false, nullptr, [](C c) { c.document->SaveAs(); }},
    {kImportData, kView, "&Import data files",
     "Import experimental spectra from data files\nImport", "", false, nullptr,
     [](C c) { c.view->ImportData(); }},
    {kAddCatalogue, kDoc, "Add ca&talogue...",
     "Lay a line catalogue (.cat) over the spectrum\nAdd catalogue", "", false, nullptr,
     [](C c) { AddCatalogueCommand(*c.document); }},
    {kCatalogueOverlays, kDoc, "Catalogue overla&ys...",
     "List, recolour and remove the catalogues laid over the spectrum\nCatalogue overlays", "",
     false,
     [](C c) {
       // The reason goes with the command only while it is disabled, that is, while the document
       // has no overlays; Enabled drops the reason otherwise.
       return Enabled(!c.doc().catalogueOverlays.empty(),
                      "No catalogue is laid over the spectrum.");
     },
     [](C c) { CatalogueOverlaysCommand(*c.document); }},
    {kExportSpectrum, kDoc, "Spectrum", "Export simulated spectrum to a data file\nExport spectrum",
     "", false, nullptr,
     [](C c) { dialogs::ExportSpectrumCommand(KestrelDocument::DialogParent(), c.doc()); }},
    {kExportStickPlot, kDoc, "Stick Plot",
     "Export simulated stick plot to a data file\nExport sticks", "", false, nullptr,
     [](C c) { dialogs::ExportStickPlotCommand(KestrelDocument::DialogParent(), c.doc()); }},
    {kExportAssignment, kDoc, "Export assignment",
     "Export the constants and the assignment to a text file\nExport assignment", "", false,
     nullptr,
     [](C c) { dialogs::ExportAssignmentCommand(KestrelDocument::DialogParent(), c.doc()); }},
    {kExportPicture, kView, "Export &picture...",
     "Save the picture of the active view as PNG, SVG or PDF\nExport picture", "", false, nullptr,
     [](C c) { c.view->ExportPicture(); }},
    {kFilePrint, kView, "&Print...\tCtrl+P", "Print the active document\nPrint", "Ctrl+P", false,
     nullptr, [](C c) { c.view->Print(); }},
    {kFilePrintPreview, kView, "Print Pre&view", "Display full pages\nPrint Preview", "", false,
     nullptr, [](C c) { c.view->PrintPreview(); }},
    {kFilePrintSetup, kApp, "P&rint Setup...",
     "Change the printer and printing options\nPrint Setup", "", false, nullptr,
     [](C c) { c.app->PrintSetup(); }},
    {kFileMruFirst + 0, kApp, "Recent File", "Open this document", "", false, RecentState<0>,
     OpenRecent<0>},
    {kFileMruFirst + 1, kApp, "", "Open this document", "", false, RecentState<1>, OpenRecent<1>},
    {kFileMruFirst + 2, kApp, "", "Open this document", "", false, RecentState<2>, OpenRecent<2>},
    {kFileMruFirst + 3, kApp, "", "Open this document", "", false, RecentState<3>, OpenRecent<3>},
    {kFileMruFirst + 4, kApp, "", "Open this document", "", false, RecentState<4>, OpenRecent<4>},
    {kFileMruFirst + 5, kApp, "", "Open this document", "", false, RecentState<5>, OpenRecent<5>},
    {kAppExit, kApp, "E&xit", "Quit the application; prompts to save documents\nExit", "", false,
     nullptr, [](C c) { c.frame->close(); }},
    // ---- Edit
    {kEditUndo, kDoc, "&Undo\tCtrl+Z", "Undo the changes of the constants\nUndo",
     "Ctrl+Z; Alt+Backspace", false,
     [](C c) { return Enabled(c.doc().CanUndoConstants(), "There is no change of the constants to undo."); },
     [](C c) {
       // The doc undoes the change first, and Changed(Change::Constants) then reports that the
       // constants moved.
       c.doc().UndoConstants();
       c.document->Changed(Change::Constants);
     }},
    // Cut and Paste have nothing to act on; they stay out of the menus.
    {kEditCut, kView, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut", "",
     false, Never, nullptr},
    {kEditCopy, kView, "&Copy\tCtrl+C", "Copy the picture of the view to the Clipboard\nCopy",
     "Ctrl+C; Ctrl+Insert", false, nullptr, [](C c) { c.view->CopyPicture(); }},
    {kEditPaste, kView, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste", "", false, Never,
     nullptr},
    {kEditAssignment, kDoc, "&Edit Assignment", "Edit the list of assigned lines\nEdit assignment",
     "", false,
     [](C c) { return Enabled(AnyAssignment(c.doc()), "No line is assigned."); },
     [](C c) { c.document->EditAssignment(); }},
    {kClearAssignment, kDoc, "C&lear Asiignment", "Remove all assigned lines\nClear assignment", "",
     false, [](C c) { return Enabled(AnyAssignment(c.doc()), "No line is assigned."); },
     [](C c) {
       // ClearAssignment's result decides whether a change is reported; a false result leaves the
       // document as it was reported before.
       if (c.doc().ClearAssignment(true)) c.document->Changed(Change::Assignment);
     }},
    {kMemory, kDoc, "&Memory", "Allocate memory for the calculations\nMemory", "", false, nullptr,
     [](C c) { dialogs::MemoryCommand(KestrelDocument::DialogParent(), c.doc()); }},
    {kAcuteCursor, kView, "Acute Cursor", "Switch the acute cursor on or off\nAcute cursor", "",
     true, [](C c) { return Checked(c.view->state().acuteCursor != 0); },
     [](C c) {
       // acuteCursor toggles between 0 and 1, and the state function reads any non-zero value as
       // checked.
       c.view->state().acuteCursor = !c.view->state().acuteCursor;
       // UpdateCursor applies the new setting to the view's cursor at once.
       c.view->UpdateCursor();
     }},
    {kDialogColor, kDoc, "Dialog Background", "Choose the background colour of the dialogs\nDialog",
     "", false, nullptr, [](C c) { c.document->ChooseColor(kDialogColor); }},
    {kTextColor, kDoc, "Text Color", "Choose the text colour of the dialogs\nText", "", false,
     nullptr, [](C c) { c.document->ChooseColor(kTextColor); }},
    {kControlColor, kDoc, "Controls' Color", "Choose the colour of the dialog controls\nControls",
     "", false, nullptr, [](C c) { c.document->ChooseColor(kControlColor); }},
    {kViewColor, kDoc, "View Background", "Choose the background colour of the view\nBackground",
     "", false, nullptr, [](C c) { c.document->ChooseColor(kViewColor); }},
    {kSetDefaultColors, kDoc, "Set Default", "Restore the default colours\nDefault colours", "",
     false, nullptr, [](C c) { c.document->SetDefaultColors(); }},
    // ---- View
    {kViewToolbar, kApp, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", "", true,
     [](C c) { return Checked(c.frame->ToolBarShown()); },
     [](C c) { c.frame->ShowToolBar(!c.frame->ToolBarShown()); }},
    {kViewStatusBar, kApp, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", "", true,
     [](C c) { return Checked(c.frame->StatusBarShown()); },
     [](C c) { c.frame->ShowStatusBar(!c.frame->StatusBarShown()); }},
    {kShowSticks, kView, "S&how Stick Plot", "Show the stick plot\nShow sticks", "", false,
     [](C c) { return Enabled(c.view->state().showSticks == 0); },
     [](C c) { c.view->EditView([](ViewState &v) { v.showSticks = 1; }); }},
    {kRemoveSticks, kView, "&Remove Stick Plot", "Remove the stick plot\nRemove sticks", "", false,
     [](C c) { return Enabled(c.view->state().showSticks == 1); },
     [](C c) { c.view->EditView([](ViewState &v) { v.showSticks = 0; }); }},
    {kPlotTag, kDoc, "Plot &tag", "Set the title of the plot\nPlot tag", "", false, nullptr,
     [](C c) {
       // Changed follows only when the title dialog returns true. The colour item below differs:
       // it calls Changed whatever the dialog did.
       if (dialogs::PlotTitleCommand(KestrelDocument::DialogParent(), c.doc()))
         c.document->Changed(Change::Display);
     }},
    {kAxesLabels, kView, "&Axes labels On/Off", "Show or hide the axis and its labels\nAxes", "",
     false, nullptr,
     [](C c) { c.view->EditView([](ViewState &v) { v.axesLabels = !v.axesLabels; }); }},
    {kAllowZoom, kView, "A&llow zoom", "Leave the show-all mode and allow zooming\nAllow zoom", "",
     false, [](C c) { return Enabled(c.view->state().showAll == 1); },
     [](C c) { c.view->EditView([](ViewState &v) { v.showAll = 0; }); }},
    {kShowAllMode, kView, "Show &All", "Always show the whole spectrum\nShow all", "", false,
     [](C c) { return Enabled(c.view->state().showAll == 0); },
     [](C c) { c.view->EditView([](ViewState &v) { v.showAll = 1; }); }},
    {kOverlap, kView, "&Overlap", "Move the band origin onto the experimental data\nOverlap", "",
     false, [](C c) { return Enabled(c.doc().traceCount != 0, "No data file is imported."); },
     [](C c) { c.view->Overlap(); }},
    {kAutoYScaling, kView, "Auto Y scaling",
     "Scale the simulation to its own maximum\nAuto Y scaling", "", true,
     [](C c) { return Checked(c.view->state().autoYScaling != 0); },
     [](C c) { c.view->EditView([](ViewState &v) { v.autoYScaling = !v.autoYScaling; }); }},
    {kSnapToPeaks, kView, "Snap to peaks",
     "Give a measured position at the nearest peak top of the traces\nSnap to peaks", "", true,
     [](C c) { return Checked(c.view->state().snapToPeaks != 0); },
     [](C c) { c.view->EditView([](ViewState &v) { v.snapToPeaks = !v.snapToPeaks; }); }},
    {kTheorOffset, kView, "Theor. Plot Offset",
     "Offset and scale of the simulated spectrum\nTheor. offset", "", false, nullptr,
     [](C c) { c.view->EditPlotOffset(true); }},
    {kExperOffset, kView, "Exper. Plot Offset",
     "Offset and scale of the experimental spectrum\nExper. offset", "", false, nullptr,
     [](C c) { c.view->EditPlotOffset(false); }},
    {kGraphColor, kDoc, "&Color", "Colour of the simulated spectrum\nColor", "", false, nullptr,
     [](C c) {
       dialogs::ColorCommand(KestrelDocument::DialogParent(), c.doc());
       // Changed(Change::Display) follows whatever ColorCommand did, whether the dialog was
       // cancelled or not.
       c.document->Changed(Change::Display);
     }},
    {kViewWindow, kView, "C&hoose view window",
     "Set the frequency window of the view\nView window", "", false, nullptr,
     [](C c) { c.view->ChooseViewWindow(); }},
    // ---- Constants
    {kMolConstants, kView, "&Mol. Constants", "Edit the molecular constants\nMolecular constants",
     "", false, nullptr, [](C c) { c.view->EditConstants(); }},
    {kParameters, kView, "&Parameters", "Edit the parameters of the calculation\nParameters", "",
     false, [](C c) { return Enabled(c.doc().HasModel(), "No model is loaded."); },
     [](C c) { c.view->EditParameters(); }},
    {kIncrement01Percent, kDoc, "by 0.1%", "Step the dynamic constant by 0.1%\nIncrement 0.1%", "",
     true, IncrementState<1>, SetIncrement<1>},
    {kIncrement05Percent, kDoc, "by 0.5%", "Step the dynamic constant by 0.5%\nIncrement 0.5%", "",
     true, IncrementState<2>, SetIncrement<2>},
    {kIncrement1Percent, kDoc, "by 1%", "Step the dynamic constant by 1%\nIncrement 1%", "", true,
     IncrementState<3>, SetIncrement<3>},
    {kIncrement5Percent, kDoc, "by 5%", "Step the dynamic constant by 5%\nIncrement 5%", "", true,
     IncrementState<4>, SetIncrement<4>},
    {kIncrement001, kDoc, "by 0.01", "Step the dynamic constant by 0.01\nIncrement 0.01", "", true,
     IncrementState<5>, SetIncrement<5>},
    {kIncrement01, kDoc, "by 0.1", "Step the dynamic constant by 0.1\nIncrement 0.1", "", true,
     IncrementState<6>, SetIncrement<6>},
    {kQuickSimulation, kView, "&Quick simulation",
     "Shift the lines to first order while the constant is stepped\nQuick simulation", "", false,
     [](C c) { return Enabled(c.view->state().quickMode == 0, "Quick simulation is on."); },
     [](C c) { c.view->EditView([](ViewState &v) { v.quickMode = 1; }); }},
    {kNormalSimulation, kView, "Normal &simulation",
     "Recalculate everything at every step of the constant\nNormal simulation", "", false,
     [](C c) { return Enabled(c.view->state().quickMode == 1, "Normal simulation is on."); },
     [](C c) { c.view->EditView([](ViewState &v) { v.quickMode = 0; }); }},
    // ---- Fit
    {kNormalDerivatives, kDoc, "N&ormal derivitives", "Use analytic derivatives in the fit\nAnalytic",
     "", true, [](C c) { return Converted(dialogs::NormalDerivativesState(c.doc())); },
     [](C c) { dialogs::NormalDerivativesCommand(c.doc()); }},
    {kNumericalDerivatives, kDoc, "N&umerical derivetives",
     "Use numerical derivatives in the fit\nNumerical", "", true,
     [](C c) { return Converted(dialogs::NumericalDerivativesState(c.doc())); },
     [](C c) {
       dialogs::NumericalDerivativesCommand(KestrelDocument::DialogParent(), c.doc());
       // Changed(Change::Parameters) follows this dialog in every case, while the analytic item
       // above calls no Changed.
       c.document->Changed(Change::Parameters);
     }},
    {kFitSettings, kDoc, "Fit &settings...",
     "Set the derivative increment, the step parameter and the default uncertainty\nFit settings",
     "", false, nullptr, [](C c) {
       // Changed(Change::Parameters) follows only when the settings dialog returns true.
       if (dialogs::FitSettingsCommand(KestrelDocument::DialogParent(), c.doc()))
         c.document->Changed(Change::Parameters);
     }},
    {kCaptureDefault, kDoc, "Default", "Assigned levels keep their solver column\nDefault capture",
     "", true, CaptureState<CaptureMode::Default>, SetCapture<CaptureMode::Default>},
    {kCaptureEnergyOrdered, kDoc, "Energy ordered",
     "Assigned levels keep their energy rank\nEnergy ordered capture", "", true,
     CaptureState<CaptureMode::EnergyOrdered>, SetCapture<CaptureMode::EnergyOrdered>},
    {kCaptureWavefunctionLinear, kDoc, "Wavefunction, linear",
     "Assigned levels follow their wavefunction and keep their rank\nWavefunction capture", "",
     true, CaptureState<CaptureMode::WavefunctionLinear>,
     SetCapture<CaptureMode::WavefunctionLinear>},
    {kCaptureWavefunctionSquare, kDoc, "Wavefuncton, square",
     "Assigned levels follow their wavefunction\nWavefunction capture", "", true,
     CaptureState<CaptureMode::WavefunctionSquare>, SetCapture<CaptureMode::WavefunctionSquare>},
    // ---- Window
    {kWindowNew, kDoc, "&New Window", "Open another window for the active document\nNew Window", "",
     false, nullptr, [](C c) { c.frame->AddFrame(c.document); }},
    {kWindowCascade, kDoc, "&Cascade", "Arrange windows so they overlap\nCascade Windows", "", false,
     nullptr, [](C c) { c.frame->Cascade(); }},
    {kWindowTile, kDoc, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows", "", false,
     nullptr, [](C c) { c.frame->Tile(); }},
    {kWindowArrange, kDoc, "&Arrange Icons",
     "Arrange icons at the bottom of the window\nArrange Icons", "", false, nullptr,
     [](C c) { c.frame->ArrangeIcons(); }},
    // The windows are never split, so the pane keys have nothing to do.
    {kNextPane, kView, "", "Switch to the next window pane\nNext Pane", "F6", false, Never, nullptr},
    {kPrevPane, kView, "", "Switch back to the previous window pane\nPrevious Pane", "Shift+F6",
     false, Never, nullptr},
    // ---- Help
    {kHelpManual, kApp, "&Manual", "Open the manual in the web browser\nManual", "F1", false, nullptr,
     [](C c) { c.app->OpenManual(); }},
    {kAppAbout, kApp, "&About Kestrel...",
     "Display program information, version number and copyright\nAbout", "", false, nullptr,
     [](C c) { c.app->About(); }},
    // ---- Toolbar buttons
    {kStartFit, kDoc, "", "Fit constants using current assignment\nStart fit", "", false,
     [](C c) { return Converted(dialogs::StartFitState(c.doc())); },
     [](C c) {
       // Only a true result from the fit reports changed constants; any other outcome leaves the
       // document unmarked.
       if (dialogs::StartFitCommand(KestrelDocument::DialogParent(), c.doc()))
         c.document->Changed(Change::Constants);
     }},
    {kRecalculate, kView, "", "Recalculate the whole spectrum\nRecalculate everything", "", false,
     [](C c) {
       // Normal simulation recalculates at every step; a calculation that was
       // cancelled or never ran can always be asked for again.
       return Enabled(c.view->state().quickMode == 1 || c.view->CalculationHeldBack(),
                      "Every step recalculates in normal simulation; Enter recalculates now.");
     },
     [](C c) { c.view->Recalculate(); }},
    {kDeleteZeroIntensities, kDoc, "",
     "Remove assigned lines of zero intensity\nClear the assignment (delete 0-intensities)", "",
     false, nullptr,
     [](C c) {
       c.doc().DeleteZeroIntensities();
       // Changed(Change::Assignment) is reported even when there was no zero-intensity line to
       // remove.
       c.document->Changed(Change::Assignment);
     }},
    {kGetInfo, kDoc, "&Get Info", "Browse levels and transitions\nGet Info about levels and transitions",
     "", false, [](C c) { return Enabled(c.doc().HasModel(), "No model is loaded."); },
     [](C c) {
       GetInfoCommand(KestrelDocument::DialogParent(), c.doc());
       // Changed(Change::Display) follows the levels browser whatever was done in it, so the
       // windows are drawn again once it returns.
       c.document->Changed(Change::Display);
     }},
    {kLoomisWood, kDoc, "Loomis-Wood...",
     "Assign a series of lines in stacked strips of the measured spectrum\nLoomis-Wood", "",
     false, [](C c) { return Enabled(c.doc().HasModel(), "No model is loaded."); },
     [](C c) { LoomisWoodWindow::Open(c.document); }},
    {kShowWhole, kView, "", "Show Whole Spectra\nShow All", "", false, nullptr,
     [](C c) { c.view->ShowWhole(); }},
    {kScaleToScreen, kView, "",
     "Scale the simulation to the visible part\nScale virtically to fit a screen", "", false,
     nullptr, [](C c) { c.view->EditView([](ViewState &v) { v.scaleOnce = 1; }); }},
    {kZoomIn, kView, "", "Zoom in\nZoom in", "", false, nullptr, [](C c) { c.view->Zoom(true); }},
    {kZoomOut, kView, "", "Zoom out\nZoom out", "", false, nullptr,
     [](C c) { c.view->Zoom(false); }},
    {kUndoView, kView, "", "Restore previous view\nRestore previous view", "", false,
     [](C c) { return Enabled(CanUndoView(c.view->state()), "There is no earlier view."); },
     [](C c) { c.view->UndoViewWindow(); }},
    // ---- Constant bar lists (the lists themselves send these)
    {kDynamicConstant, kDoc, "", "Choose the constant stepped by the wheel\nDynamic constant", "",
     false, Never, nullptr},
    {kDynamicState, kDoc, "", "Choose the state of the dynamic constant\nState", "", false, Never,
     nullptr},
    // ---- Context menu
    {kColorBlack, kDoc, "&Black", "Draw the simulation in black\nBlack", "", true, ColorState<1>,
     SetColor<1>},
    {kColorGreen, kDoc, "&Green", "Draw the simulation in green\nGreen", "", true, ColorState<2>,
     SetColor<2>},
    {kColorRed, kDoc, "&Red", "Draw the simulation in red\nRed", "", true, ColorState<3>,
     SetColor<3>},
    {kColorBlue, kDoc, "Bl&ue", "Draw the simulation in blue\nBlue", "", true, ColorState<4>,
     SetColor<4>},
    {kShowAssign, kView, "&Show Assign", "List the lines near the click\nShow assignment", "", false,
     nullptr, [](C c) { c.view->ShowAssign(); }},
};

}  // namespace

// The span covers the static table in its order, so it stays valid for the life of the program.
std::span<const Command> AllCommands() { return kCommands; }

const Command *FindCommand(int id) {
  // A linear search in table order; if an id appeared twice, the first entry would win.
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [id](const Command &c) { return c.id == id; });
  // Returns nullptr for an id that is not in the table, so callers must check the result.
  return it == std::end(kCommands) ? nullptr : &*it;
}

CommandState StateOf(const Command &command, const CommandContext &context) {
  // An Application command needs both the app and the main frame. Without either one it is
  // disabled, unchecked and has an empty reason.
  if (command.scope == Scope::Application && (context.app == nullptr || context.frame == nullptr))
    return {};
  // Document and View commands need their document or their view in the same way, so their state
  // functions can use that pointer without a check.
  if (command.scope == Scope::Document && context.document == nullptr) return {};
  if (command.scope == Scope::View && context.view == nullptr) return {};
  // A command with no state function is always enabled and unchecked, as File > New is.
  if (command.state == nullptr) return {true, false, {}};
  return command.state(context);
}

}  // namespace kestrel::ui
