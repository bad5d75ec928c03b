// The project document: one open project and everything the simulation, the
// assignment and the fit work on.
//
// Its fields are public, so that every part of the program (views, dialogs,
// file reader and writer, fit) reads and changes them directly, and they are
// grouped by what they are:
//  - ProjectState (a base): the set-up a project file keeps, read and
//    written whole by the project file;
//  - AssignmentBook (a base): the record lists with the pick and edit state;
//  - below, the model, what is computed from it (levels, the stick list),
//    the experimental traces, the undo point, the fit's settings and what
//    belongs to the session (colours, view extents).
// Counts (nTransitions, traceCount, ...) are views of their vectors' sizes.
// Operations live in several source files by subject (model binding, levels
// and transitions, assignment, re-simulation, traces).
//
// Energies, constants, Te and frequencies are in the working unit selected by
// params[6] (0 cm-1, 1 MHz, 2 GHz); the document never converts units.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"
#include "document/assignment.h"
#include "document/assignment_book.h"
#include "document/catalogue_overlay.h"
#include "document/count_of.h"
#include "document/exp_spectrum.h"
#include "document/level_filter.h"
#include "document/project_state.h"
#include "document/state.h"
#include "host/model_host.h"

namespace kestrel {

struct JobEstimate;

// Settings-store section and keys of the four colours, with their defaults.
inline constexpr const char *kColorSection = "Version 3.0";
inline constexpr std::uint32_t kDefaultDialogColor = 12632256;   // 0xC0C0C0
inline constexpr std::uint32_t kDefaultControlColor = 12632256;  // 0xC0C0C0
inline constexpr std::uint32_t kDefaultViewColor = 14474460;     // 0xDCDCDC
inline constexpr std::uint32_t kDefaultTextColor = 0;

class CKestrelDoc : public ProjectState, public AssignmentBook {
 public:
  // Reads the colours from the settings store, loads model 1 of kestrel.ini
  // and fills constants and parameters with the model's defaults. When the
  // model cannot be loaded the reason has been shown and the document stays
  // empty: HasModel() is false and every calculation is refused.
  //
  // iniPath: the kestrel.ini to use; empty means KestrelIniPath() at each load.
  // The platform's interfaces must outlive the document.
  explicit CKestrelDoc(Platform platform, std::string iniPath = {});
  ~CKestrelDoc();
  CKestrelDoc(const CKestrelDoc &) = delete;
  CKestrelDoc &operator=(const CKestrelDoc &) = delete;

  // ---- The model -----------------------------------------------------------

  // The bound plug-in; every call into it goes through this host.
  ModelHost model;
  // N of the kestrel.ini key "lib%d" whose model is loaded.
  int modelIndex = 1;

  // ---- Computed from the model and the constants ----------------------------

  // Ground levels; index 0 is the lowest after every full calculation.
  std::vector<std::unique_ptr<CState>> groundLevels;
  CountOf<std::vector<std::unique_ptr<CState>>> nGroundLevels{groundLevels};
  // Excited levels; in microwave mode a copy of the ground levels.
  std::vector<std::unique_ptr<CState>> excitedLevels;
  CountOf<std::vector<std::unique_ptr<CState>>> nExcitedLevels{excitedLevels};
  // The stick list, in pair order (ground-level major), not by frequency.
  std::vector<CTransition> transitions;
  CountOf<std::vector<CTransition>> nTransitions{transitions};
  // Samples of the simulated spectrum kept by plot rendering, and their peak.
  std::vector<double> sampledSpectrum;
  double maxIntensity = 0.0;

  // ---- Experimental traces (read from dataFiles) ----------------------------

  std::vector<ExpSpectrum> traces;
  CountOf<std::vector<ExpSpectrum>> traceCount{traces};
  PointCountsOf<std::vector<ExpSpectrum>> pointCounts{traces};
  // Extents of all imported points.
  double expXMin = 0.0, expYMin = 0.0, expXMax = 0.0, expYMax = 0.0;

  // ---- Reference catalogues (saved: each file and colour) ------------------

  // In the order they were added; the project keeps path and colour, the
  // lines are read from the file on opening.
  std::vector<CatalogueOverlay> catalogueOverlays;

  // ---- Undo point of the constants ---------------------------------------

  std::vector<double> groundConstBackup;
  std::vector<double> excitedConstBackup;
  double TeBackup = 22500.0;

  // ---- The fit -------------------------------------------------------------

  // Working copies of the active assignments during a fit, owned.
  std::vector<std::unique_ptr<CAssignment>> fitAssignments;
  // Text of the last fit report; not saved.
  std::string fitReport;
  // Factor applied to the fit's damping after an accepted step.
  double stepParameter = 0.1;
  // Absolute step of a constant in numerical derivatives.
  double constIncrement = 0.001;
  // 0 analytic, 1 numerical line-position derivatives.
  int numericalDerivatives = 0;
  // A CaptureMode value: how records find their levels again.
  int captureMode = static_cast<int>(CaptureMode::WavefunctionSquare);

  // ---- The session ---------------------------------------------------------

  // Selection made in the level browser; created by the browser, discarded
  // when the model changes.
  std::unique_ptr<LevelFilter> levelSelection;
  // Colours, red in the low byte; read from the settings store.
  std::uint32_t dialogColor = kDefaultDialogColor;
  std::uint32_t viewColor = kDefaultViewColor;
  std::uint32_t controlColor = kDefaultControlColor;
  std::uint32_t textColor = kDefaultTextColor;
  // Width of the whole frequency axis (set by the view's "show all").
  double fullSpan = 0.0;

  // ---- Model binding (model.cpp) ----------------------------------------

  // Loads model modelIndex of kestrel.ini and binds it; 1 on success, 0 on
  // failure (reported; nothing in the document changed).
  int LoadModel();
  // LoadModel, then re-allocates and re-initialises constants, backups,
  // parameters and fit flags for groundType and excitedType; 1 or 0.
  int ReloadModel();
  // True when a model library is bound.
  bool HasModel() const { return model.loaded(); }
  // The kestrel.ini that LoadModel reads.
  std::string IniPath() const;
  // Opens the library of a model of kestrel.ini into out. A library that
  // will not load or lacks an export is reported ("LoadLibrary failed", or
  // which export is missing) and gives false, with out and the document
  // unchanged.
  bool OpenListedModel(const ModelEntry &entry, ModelHost &out);
  // Takes over a project's set-up together with the model it was read with
  // (model `index` of kestrel.ini), as one step: the model, its number and
  // the whole ProjectState are replaced and the constants become the undo
  // point. The model that was bound ends up in `fresh` and is released with
  // it. When the model's vectors do not fit the state after all (a plug-in
  // that answers otherwise than while the file was read), the document gets
  // back the model, number and state it had, the user is told, and the
  // result is false.
  bool AdoptProject(ModelHost &fresh, int index, const ProjectState &state);
  // The loader's own words for the last failed load (for logs and the
  // command line; the message boxes keep their fixed texts).
  const std::string &LastLoadError() const { return lastLoadError_; }

  // ---- Full calculation (calculate.cpp, levels.cpp, transitions.cpp) ----

  // Levels of both states, the stick list, the assignment refresh, then the
  // modified mark. First the job is estimated from the model's block
  // sequences (levels, largest block, pairs, memory) and refused, with a
  // message naming the parameter to lower, when it cannot fit in memory or
  // would take unreasonably long. Progress goes to the platform's progress
  // sink, which can cancel. Levels and lines are built aside: a refused,
  // cancelled or failed job (not enough memory) leaves levels, lines,
  // assignment and the modified mark as they were, and returns false.
  bool Calculate();
  // True when the last Calculate stopped because the progress sink asked so
  // (no message is shown then).
  bool CalculationWasCancelled() const { return lastCalculationCancelled_; }
  // Follows every assignment record to its levels after a calculation.
  void RetrackAssignments();
  // Drops everything computed from the model and constants (levels, the
  // stick list, the sampled spectrum) and whatever works on it (an open
  // pick, a pending position, the fit's working copies), as after a change
  // of model; the next draw recalculates. The assignment stays.
  void DiscardResults();

  // Upper state's type: excitedType, or groundType in microwave mode.
  int UpperType() const { return microwave ? groundType : excitedType; }
  // Quantum numbers per level of a state type (QNnumG + QNnumB); 0 without a model.
  int QNCount(int type) const;

  // ---- Document framework -------------------------------------------------

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  // Views register to be told when they must redraw; returns an id for removal.
  int AddUpdateListener(std::function<void()> listener);
  void RemoveUpdateListener(int id);
  // Tells every registered view to redraw.
  void UpdateAllViews();

  Platform &platform() { return platform_; }
  // Where the document's messages go: the platform's sink, or standard error
  // when the platform has none, so that nothing said is lost.
  MessageSink &messages();
  void ShowMessage(const std::string &text, std::string_view caption = kAppTitle,
                   MessageIcon icon = MessageIcon::Information);

  // Counter cell and initialised flag handed by address to every Inten call
  // of one calculation (the transition loop and the assignment refresh).
  int intenCounter = 0;
  int intenInitialised = 0;
  // Whether Calculate may build blocks on a second thread when the plug-in
  // allows it (the results are the same either way).
  bool parallelBlocks = true;
  // Whether the pair loop may leave out the pairs that the plug-in's
  // declared pair window refuses (the results are the same either way).
  bool pairWindow = true;
  // Lines with a positive strength that the last calculation could not keep
  // because memorySize was reached.
  long long droppedTransitions = 0;

  // ---- Experimental traces (traces.cpp) ------------------------------------

  // (Re)reads every file of dataFiles into traces and the extents; see
  // document/data_file.h. False when the user cancelled (nothing changed).
  bool ReadDataFiles();

  // ---- Assignment (assignment_ops.cpp, retrack.cpp) ------------------------

  // A record for stick t: deep copies of its two levels, the line's
  // frequency and strength, unpositioned. Null when t names a level that
  // does not exist.
  std::unique_ptr<CAssignment> BuildAssignment(const CTransition &t) const;
  // The record of the same level pair (equal columns and block values of
  // both levels), searched in activeAssignments first, then inactiveAssignments.
  AssignmentMatch FindAssignment(const CAssignment &r);
  // Inserts r into activeAssignments (toInactive false) or
  // inactiveAssignments, replacing or dropping as the pair's current place
  // requires; takes ownership. A null record is ignored.
  void AddAssignment(std::unique_ptr<CAssignment> r, bool toInactive);
  // QNnumG of the upper and of the ground state type, which identify a
  // level pair's blocks; -1 (nothing matches) without a model.
  int UpperBlockQN() const;
  int LowerBlockQN() const;
  // Gives every unpositioned record the measured position of a click at
  // view frequency x (Te added in electronic mode).
  void SetMeasuredFrequency(double x);
  // Destroys every record of both lists; with ask, only after the user
  // answers OK to the platform's question. Returns true when cleared.
  bool ClearAssignment(bool ask);
  // Rewrites the label part of level.qn from the label row of the largest
  // eigenvector component (the first of equal maxima).
  void DominantLabels(CState &level, int type, int **labelRows) const;
  // The same for a level of the block that w holds solved (level.column
  // names its eigenvector), with one exception that keeps the levels of a
  // block apart: when two of them would end, after Assign, with the same
  // labels, the one with the larger share of that basis function keeps
  // them and the other starts from its next largest function whose labels
  // are still free (see assignment_ops.cpp).
  void DominantLabels(CState &level, int type, BlockSolver &w) const;
  // " a %.5f" / " r %.5f" with the measured frequency of the active /
  // inactive record holding exactly these two levels, or "".
  std::string AssignmentStatus(const CState &lower, const CState &upper) const;
  // calcFrequency - measuredFrequency, plus Te in electronic mode.
  double AssignmentResidual(const CAssignment &r) const;

  // The double-click pick, in two steps so that the document never waits for
  // the dialog. PickNear(x, tolerance) fills nearbyAssignments and
  // candidateLines, redraws, and returns the lists the pick dialog opens
  // with (every candidate in "assigned"); empty lists mean no transition
  // lies within the tolerance and no dialog is to be shown. ApplyPick takes
  // the dialog's result lists (OK) or nothing (Cancel), ends the pick and
  // destroys the candidates that entered neither document list. Lists that
  // name a record that is not one of this pick's candidates, or one twice,
  // are refused with a message and nothing is added.
  AssignmentDialogLists PickNear(double x, double tolerance);
  bool ApplyPick(bool ok, const AssignmentDialogLists &lists);

  // The edit dialog, in two steps. EditAssignment returns both lists in the
  // order the dialog opens with (each sorted by ascending |residual|).
  // ApplyEditAssignment(true, lists) makes them the document's lists; the
  // lists must hold every record of the document exactly once, otherwise
  // they are refused with a message and the document keeps its lists.
  AssignmentDialogLists EditAssignment() const;
  bool ApplyEditAssignment(bool ok, const AssignmentDialogLists &lists);

  // ---- Re-simulation (resimulate.cpp) ---------------------------------------

  // Step of the dynamic constant whose value is now c, by incrementMode:
  // a fraction of c in relative modes, 0.01 or 0.1 in absolute modes.
  double DynamicConstantStep(double c) const;
  // The dynamic constant (groundConst or excitedConst at dynConstIndex);
  // null when dynConstIndex lies outside the vector.
  double *DynamicConstant();
  // Changes the dynamic constant by one increment in the direction of the
  // sign of s (nothing for s = 0); what the view does on a wheel step.
  void StepDynamicConstant(double s);
  // First-order shift of every stick after a step of the dynamic constant
  // in the direction of s (the constant has already been changed).
  void QuickShift(double s);
  // Half shift, the step of the constant, half shift (Page Up / Page Down).
  void StepWithDerivatives(double s);
  // Restores the constants (and Te in electronic mode) of the last undo
  // point and recalculates; CanUndoConstants is the command's enabling rule.
  void UndoConstants();
  bool CanUndoConstants() const;
  // Makes the current constants (and Te in electronic mode) the undo point.
  void SetConstantsUndoPoint();
  // The constant-bar combos: select the dynamic constant, or its state
  // (which resets dynConstIndex to 0 when the state changes; true then).
  void SelectDynamicConstant(int index);
  bool SelectDynamicState(int excited);
  // Status-bar texts; "" means the pane is blank (disabled).
  std::string DynamicConstantStatus() const;  // pane 32779
  std::string IncrementStatus() const;        // pane 32782
  std::string AssignedStatus() const;         // pane 32790
  std::string ResidualStatus() const;         // pane 61446
  // Root mean square of the active records' residuals; 0 when there is none.
  double RmsResidual() const;

  // Work arrays of QuickShift, kept between steps so that a step allocates
  // nothing once they have grown: per-level expectation values of dH/dc and
  // whether they are needed this step, one derivative matrix and its
  // nonzero elements.
  struct ResimulationScratch {
    std::vector<double> groundExpectation, excitedExpectation;
    std::vector<unsigned char> groundNeeded, excitedNeeded;
    RowMatrix matrix;
    std::vector<int> nonzeroRows, nonzeroCols;
    std::vector<double> nonzeroValues;
  };
  ResimulationScratch resimulationScratch;

 private:
  // Allocates and fills constants, backups, parameters and fit flags from
  // the bound model for the current state types.
  void InitialiseModelVectors();
  // True when the vectors have the sizes the model announces for the types.
  bool VectorsMatchModel() const;
  void DiscardLevels(std::vector<std::unique_ptr<CState>> &levels);
  // ---- Stages of Calculate (calculate.cpp, levels.cpp, transitions.cpp) ----
  JobEstimate EstimateJob();
  // False, after the message, when the job must not start.
  bool JobFits(const JobEstimate &job);
  // The quoted names of the model parameters that bound the block sequence.
  std::string BlockLimitNames();
  bool CalculationCancelled();
  bool CalculationFailed();
  // Levels built so far of all that the level stage builds.
  struct LevelCount {
    long long done = 0;
    long long total = 0;
  };
  // The levels of one state, block by block over the walked sequence, into
  // levels; false when the progress sink cancelled.
  bool BuildLevels(int type, std::vector<double> &constants, const ModelHost::BlockSequence &blocks,
                   std::vector<std::unique_ptr<CState>> &levels, bool lowestFirst,
                   Progress &progress, LevelCount &count);
  // The microwave upper levels: field-by-field copies of the ground levels.
  static void CopyLevels(const std::vector<std::unique_ptr<CState>> &ground,
                         std::vector<std::unique_ptr<CState>> &copy);
  struct PairOutcome {
    int counter = 0;
    int initialised = 0;
    long long dropped = 0;
  };
  // Every pair offered to Inten (but those its plug-in's pair window
  // refuses), the kept lines into lines; false when cancelled.
  bool PairLevels(const std::vector<std::unique_ptr<CState>> &ground,
                  const std::vector<std::unique_ptr<CState>> &upper,
                  std::vector<CTransition> &lines, PairOutcome &outcome, Progress &progress);
  bool lastCalculationCancelled_ = false;
  bool calculating_ = false;

  Platform platform_;
  std::string iniPath_;
  std::string lastLoadError_;
  bool modified_ = false;
  int nextListenerId_ = 1;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace kestrel
