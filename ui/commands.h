// Every command of the program in one registry: its id, its menu text, its
// prompt ("status-bar prompt\ntooltip"), its keys, when it can be chosen and
// what it does. Menus, toolbars, keys and context menus are bound to these
// entries once; nothing else decides about a command.
#pragma once

#include <span>
#include <string>

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

class CKestrelApp;
class CKestrelView;
class CMainFrame;
class KestrelDocument;

namespace cmd {
// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kFileMruFirst = 57616;  // six entries, 57616..57621
inline constexpr int kFileMruCount = 6;
inline constexpr int kAppAbout = 57664;
inline constexpr int kHelpManual = 32852;
inline constexpr int kAppExit = 57665;
inline constexpr int kImportData = 32789;
inline constexpr int kExportSpectrum = 32849;
inline constexpr int kExportStickPlot = 32850;
inline constexpr int kExportAssignment = 32832;
inline constexpr int kExportPicture = 32851;
inline constexpr int kAddCatalogue = 32855;
inline constexpr int kCatalogueOverlays = 32856;
// Edit
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditAssignment = 32826;
inline constexpr int kClearAssignment = 32819;
inline constexpr int kMemory = 32821;
inline constexpr int kAcuteCursor = 32838;
inline constexpr int kDialogColor = 32840;
inline constexpr int kTextColor = 32841;
inline constexpr int kControlColor = 32842;
inline constexpr int kViewColor = 32843;
inline constexpr int kSetDefaultColors = 32844;
// View
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kShowSticks = 32805;
inline constexpr int kRemoveSticks = 32807;
inline constexpr int kPlotTag = 32831;
inline constexpr int kAxesLabels = 32823;
inline constexpr int kAllowZoom = 32809;
inline constexpr int kShowAllMode = 32808;
inline constexpr int kOverlap = 32810;
inline constexpr int kAutoYScaling = 32846;
inline constexpr int kTheorOffset = 32815;
inline constexpr int kExperOffset = 32816;
inline constexpr int kGraphColor = 32774;
inline constexpr int kViewWindow = 157;
inline constexpr int kSnapToPeaks = 32853;
inline constexpr int kLoomisWood = 32854;
// Constants
inline constexpr int kMolConstants = 32775;
inline constexpr int kParameters = 32776;
inline constexpr int kIncrement01Percent = 32798;
inline constexpr int kIncrement05Percent = 32799;
inline constexpr int kIncrement1Percent = 32800;
inline constexpr int kIncrement5Percent = 32803;
inline constexpr int kIncrement001 = 32801;
inline constexpr int kIncrement01 = 32802;
inline constexpr int kQuickSimulation = 32793;
inline constexpr int kNormalSimulation = 32794;
// Fit
inline constexpr int kNormalDerivatives = 32827;
inline constexpr int kNumericalDerivatives = 32828;
inline constexpr int kFitSettings = 32870;
inline constexpr int kCaptureDefault = 32833;
inline constexpr int kCaptureEnergyOrdered = 32834;
inline constexpr int kCaptureWavefunctionLinear = 32835;
inline constexpr int kCaptureWavefunctionSquare = 32836;
// Window
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
// Toolbar only
inline constexpr int kStartFit = 32817;
inline constexpr int kRecalculate = 32795;
inline constexpr int kDeleteZeroIntensities = 32837;
inline constexpr int kGetInfo = 32848;
inline constexpr int kShowWhole = 32811;
inline constexpr int kScaleToScreen = 32847;
inline constexpr int kZoomIn = 32812;
inline constexpr int kZoomOut = 32813;
inline constexpr int kUndoView = 32814;
// Constant bar lists
inline constexpr int kDynamicConstant = 32777;
inline constexpr int kDynamicState = 32778;
// Context menu
inline constexpr int kColorBlack = 32779;
inline constexpr int kColorGreen = 32780;
inline constexpr int kColorRed = 32781;
inline constexpr int kColorBlue = 32782;
inline constexpr int kShowAssign = 32820;
}  // namespace cmd

// The seven status panes of a document window, numbered from 0 in the
// order they show.
enum Pane : int {
  kFrequencyPane = 0,
  kDynamicConstantPane,
  kModePane,
  kIncrementPane,
  kAssignedPane,
  kResidualPane,
  kModelPane,
  kPaneCount,
};

// Placeholder texts that fix the width of the seven panes.
inline constexpr const char *kPanePlaceholders[kPaneCount] = {
    "Current frequency = 000000",
    "Const = 0000000000000000000000",
    "Normal mode",
    "Increment = 0000",
    "Assigned: *****",
    "**********************",
    "Export simulated stick plot to a data file",
};

// What a command can be right now. A disabled command that can say why
// gives the reason, which its tooltip and status prompt then show.
struct CommandState {
  bool enabled = false;
  bool checked = false;
  std::string reason;
};

// Where a command acts: on the program, on the active document, or on the
// active view. A document or view command is disabled while there is none.
enum class Scope { Application, Document, View };

// What a command acts on: the program and, when one is active, the
// document and the view.
struct CommandContext {
  CKestrelApp *app = nullptr;
  CMainFrame *frame = nullptr;
  KestrelDocument *document = nullptr;
  CKestrelView *view = nullptr;
  CKestrelDoc &doc() const;
};

// One command: everything the menus, the toolbars, the keys and the
// context menu need of it. state null: always enabled and unchecked; run
// null: the command has nothing to do (the pane keys).
struct Command {
  int id;
  Scope scope;
  // Menu text with its & mnemonic and "\t" accelerator; empty for buttons.
  const char *text;
  // "Status-bar prompt\nTooltip".
  const char *prompt;
  // Key sequences in Qt's portable text, separated by "; ".
  const char *keys;
  // Whether the command shows a check mark.
  bool checkable;
  CommandState (*state)(const CommandContext &);
  void (*run)(const CommandContext &);
};

std::span<const Command> AllCommands();
// The entry of id, or null.
const Command *FindCommand(int id);
// The command's state in context: disabled when its scope is missing.
CommandState StateOf(const Command &command, const CommandContext &context);

// Whoever knows the active document and view (the main window): context
// menus and document windows ask it for a command's state and run commands
// through it.
class CommandRouter {
 public:
  virtual ~CommandRouter() = default;
  virtual CommandState RouteUpdate(int id) = 0;
  virtual void RouteExecute(int id) = 0;
};

// The document type string: window title, new-document base name, type
// name, filter name, extension, shell type id and shell type name.
inline constexpr const char *kDocTemplate =
    "\nKestrel\nKestrel\nKestrel Files (*.kst)\n.kst\nKestrel.Document\nKestrel Document";
inline constexpr const char *kAppName = "Kestrel";
inline constexpr const char *kCompanyKey = "Vantor's Group";

}  // namespace kestrel::ui
