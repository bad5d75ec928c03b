// CKestrelView: the spectrum view of one document window. It owns its view
// state, paints the document through the plot renderer and turns mouse and
// key events into the gestures of the view logic. What it changes of the
// document it reports through KestrelDocument::Changed, so that every window
// of the document repaints and the document knows it was modified.
#pragma once

#include <QWidget>
#include <functional>

#include "render/view_state.h"
#include "ui/commands.h"
#include "render/view_logic.h"

class QPrinter;
class QDialog;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

// The desktop works in the picture's vocabulary (view state, gestures,
// colours, the window rules) as its own.
using namespace kestrel::render;

class CChildFrame;
class KestrelDocument;

class CKestrelView : public QWidget {
  Q_OBJECT
 public:
  explicit CKestrelView(KestrelDocument *document, QWidget *parent = nullptr);
  ~CKestrelView() override;

  KestrelDocument *document() const { return document_; }
  CKestrelDoc &doc() const;
  ViewState &state() { return state_; }
  const ViewState &state() const { return state_; }

  CChildFrame *frame() const { return frame_; }
  void setFrame(CChildFrame *frame) { frame_ = frame; }
  void setRouter(CommandRouter *router) { router_ = router; }

  // Texts of the view's status panes (1, 3 and 7).
  QString FrequencyPaneText() const;
  QString ModePaneText() const;
  QString ModelPaneText() const;

  // Shows the acute cursor while it is switched on or an assignment waits
  // for its position, the arrow otherwise.
  void UpdateCursor();
  bool ShowsAcuteCursor() const { return acuteShown_; }

  // Prints the current picture on printer, drawn at its resolution into its
  // printable area.
  void PrintTo(QPrinter *printer);

  // ---- What the commands do to the view
  void Repaint();
  // Changes the view's own switches and repaints.
  void EditView(void (*edit)(ViewState &));
  void ShowWhole();
  void Zoom(bool in);
  void UndoViewWindow();
  void Overlap();
  void ShowAssign();
  void EditConstants();
  void EditParameters();
  void EditPlotOffset(bool simulated);
  void ImportData();
  void ChooseViewWindow();
  void Print();
  void PrintPreview();
  void ExportPicture();
  // Puts the view's picture on the clipboard as an image.
  void CopyPicture();
  // Calculates everything now (Enter, Recalculate).
  void Recalculate();
  // One step of the dynamic constant. The constant moves at once; the
  // calculation runs from the event loop, so steps that arrive before it
  // starts are calculated together at their latest value.
  void Step(double direction);
  // A calculation was cancelled or refused and waits for Enter.
  bool CalculationHeldBack() const { return calculationRefused_; }
  // Whether a step's calculation waits to run.
  bool StepPending() const { return stepQueued_; }

  // Runs a modal dialog of the view and returns its result; tests replace
  // it to answer without a user.
  std::function<int(QDialog &)> runDialog;

 signals:
  // The view's own state (window, switches) changed: commands and panes
  // that follow it are refreshed.
  void viewChanged();
  // A line for the status line (a cancelled calculation says how to
  // calculate again).
  void hint(const QString &text);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;

 private:
  void Pick(const PickRequest &request);
  void ShowContextMenu(const QPoint &globalPos, bool nearLine);
  // Names the catalogue line under the mouse in the status line (hint),
  // and gives the line back when the mouse leaves it.
  void ShowCatalogueLineUnderMouse();
  // Runs the calculation that a paint found missing, outside the paint.
  void CalculateForFirstPaint();
  void RunQueuedStep();
  // A calculation of the document that the user asked for: on Cancel the
  // constants go back to before the request and the status line says how
  // to calculate again. False when cancelled.
  bool CalculateOrRestore(const std::vector<double> &ground, const std::vector<double> &excited,
                          double te, bool wasModified);
  // Whether a long calculation is running (its progress dialog lets the
  // event loop run): the view then keeps its last picture.
  bool Busy() const;
  CommandState StateOf(int id);
  void Execute(int id);

  KestrelDocument *document_;
  CChildFrame *frame_ = nullptr;
  CommandRouter *router_ = nullptr;
  ViewState state_;
  // A calculation that the document refused (no model) or that the user
  // cancelled is not retried at every paint, only when asked for.
  bool calculationRefused_ = false;
  bool calculationQueued_ = false;
  // The view has been fitted to its first calculation.
  bool opened_ = false;
  // Steps waiting for their calculation, and the constants before the first
  // of them, to go back to on Cancel.
  bool stepQueued_ = false;
  std::vector<double> stepGround_, stepExcited_;
  double stepTe_ = 0.0;
  bool stepWasModified_ = false;
  // The double click of Qt comes between a press and a release; the pick
  // runs at that release, so that the release cannot count as a click.
  bool pickOnRelease_ = false;
  PickRequest pendingPick_;
  bool acuteShown_ = false;
  int cursorKey_ = -1;
  // The catalogue line the status line names; empty when none.
  QString catalogueHint_;
};

// The status-line text after a cancelled calculation.
inline constexpr const char *kCancelledHint =
    "Calculation cancelled; the previous spectrum is shown. Press Enter to calculate again.";

}  // namespace kestrel::ui
