/*
 * Shows one window of a KestrelDocument. It turns mouse, wheel and key events into the render
 * layer's operations on its own ViewState and repaints whenever the document emits changed,
 * including changes made from other windows. Painting never calculates: when the spectrum needs a
 * calculation, paintEvent fills the background and queues CalculateForFirstPaint on the event
 * loop, where the progress dialog can show and cancel it. Slow constant steps change the constant
 * at once and queue one calculation per burst, and CalculateOrRestore puts the constants and the
 * modified mark back when that calculation is cancelled. Commands go through the router when one
 * is set, otherwise through the command table.
 */
#include "ui/kestrel_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWheelEvent>

#include "document/document.h"
#include "render/catalogue_overlay.h"
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"
#include "render/qt/picture.h"
#include "ui/artwork.h"
#include "app/assignment_text.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/export_picture_dlg.h"
#include "ui/kestrel_document.h"
#include "ui/main_frame.h"
#include "ui/pick_lines_dlg.h"
#include "ui/printing.h"
#include "ui/qt_platform.h"
#include "ui/view_window_dlg.h"

namespace kestrel::ui {
namespace {

// The first field is Shift, the second Control.
Modifiers ModifiersOf(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier)};
}

// Truncates toward zero, so 12.7 becomes 12.
PixelPoint PointOf(const QPointF &p) { return {static_cast<int>(p.x()), static_cast<int>(p.y())}; }

// Holds the platform's message boxes back while painting.
class DeferMessages {
 public:
  // Deferring happens only when the platform's message sink is a QtMessages; with any other sink
  // the object does nothing.
  explicit DeferMessages(CKestrelDoc &doc)
      : sink_(dynamic_cast<QtMessages *>(doc.platform().messages)) {
    if (sink_) sink_->BeginDefer();
  }
  // The destructor releases the held messages on every way out of the scope, early returns
  // included. Copying is deleted so that EndDefer cannot run twice.
  ~DeferMessages() {
    if (sink_) sink_->EndDefer();
  }
  DeferMessages(const DeferMessages &) = delete;
  DeferMessages &operator=(const DeferMessages &) = delete;

 private:
  QtMessages *sink_;
};

// Null when the progress sink is not a QtProgress, and Busy then reports false.
QtProgress *ProgressOf(CKestrelDoc &doc) {
  return dynamic_cast<QtProgress *>(doc.platform().progress);
}

}  // namespace

CKestrelView::CKestrelView(KestrelDocument *document, QWidget *parent)
    : QWidget(parent), document_(document) {
  // Pick, ShowAssign, ChooseViewWindow, printing and picture export run their dialogs through this
  // replaceable member. By default it runs them modally.
  runDialog = [](QDialog &dialog) { return dialog.exec(); };
  // The view paints every pixel itself, and paints nothing at all for a
  // document without lines, which then keeps its last picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
  document_->AddView(this);
  connect(document_, &KestrelDocument::changed, this, [this](unsigned what) {
    // A change of what is calculated from may let a refused calculation
    // succeed; a change of colours or titles does not.
    if (what != static_cast<unsigned>(Change::Display)) calculationRefused_ = false;
    UpdateCursor();
    update();
  });
  UpdateCursor();
}

CKestrelView::~CKestrelView() { document_->RemoveView(this); }

bool CKestrelView::Busy() const {
  const QtProgress *progress = ProgressOf(doc());
  return progress != nullptr && progress->Running();
}

CKestrelDoc &CKestrelView::doc() const { return document_->doc(); }

QString CKestrelView::FrequencyPaneText() const {
  return QString::fromStdString(FrequencyStatus(doc(), state_, width()));
}
QString CKestrelView::ModePaneText() const { return QString::fromStdString(ModeStatus(state_)); }
QString CKestrelView::ModelPaneText() const { return QString::fromStdString(ModelStatus(doc())); }

void CKestrelView::UpdateCursor() {
  // The acute cursor shows while the view state asks for it or while an assignment is pending, in
  // a variant chosen from the view colour. cursorKey_ caches the last choice, so setCursor runs
  // only when the choice changes.
  const bool acute = state_.acuteCursor != 0 || doc().assignPending != 0;
  const CursorVariant variant = AcuteCursorVariant(doc().viewColor);
  const int key = acute ? static_cast<int>(variant) : 0;
  if (key == cursorKey_) return;
  cursorKey_ = key;
  acuteShown_ = acute;
  if (acute)
    setCursor(AcuteCursor(variant));
  else
    setCursor(Qt::ArrowCursor);
}

void CKestrelView::Repaint() { update(); }

// Applies the given function to this view's state, then refreshes the cursor and repaints, and
// emits viewChanged so that the frame's display can follow.
void CKestrelView::EditView(void (*edit)(ViewState &)) {
  edit(state_);
  UpdateCursor();
  Repaint();
  emit viewChanged();
}

void CKestrelView::paintEvent(QPaintEvent *) {
  // While a calculation lets the event loop run, the document is half
  // built: the view keeps its last picture until the calculation is over.
  if (Busy()) return;
  // The constant bar is refilled on every paint that is not blocked by a running calculation.
  if (frame_) frame_->RefillConstantBar();
  CKestrelDoc &d = doc();
  // Declared before the painter, so the messages stay held for the whole paint and are released
  // only after the surface and the painter are destroyed.
  DeferMessages defer(d);
  QPainter painter(this);
  PainterSurface surface(painter);
  if (NeedsCalculation(d) && !calculationRefused_) {
    // A calculation can take long (a large project just opened): it runs
    // from the event loop, where its progress dialog shows and can cancel
    // it, and the view shows its background until then.
    surface.FillRect(0, 0, width(), height(), RgbFromColorRef(d.viewColor));
    // calculationQueued_ keeps a burst of paints to a single queued calculation.
    if (!calculationQueued_) {
      calculationQueued_ = true;
      QTimer::singleShot(0, this, [this] { CalculateForFirstPaint(); });
    }
    return;
  }
  // Reached only when the calculation was refused or cancelled. Without a model, the view shows
  // just the background.
  if (NeedsCalculation(d)) {
    // Cancelled or refused: say how to go on rather than show an empty view.
    surface.FillRect(0, 0, width(), height(), RgbFromColorRef(d.viewColor));
    if (d.HasModel()) {
      painter.setPen(Qt::darkGray);
      painter.drawText(rect(), Qt::AlignCenter,
                       QStringLiteral("Nothing is calculated. Press Enter to calculate."));
    }
    return;
  }
  PaintView(d, state_, surface, ClientRect{0, 0, width(), height()}, false);
  // opened_ records that a calculated picture has been drawn; Recalculate checks it.
  opened_ = true;
}

void CKestrelView::CalculateForFirstPaint() {
  calculationQueued_ = false;
  // While another calculation runs, this one retries every 50 ms.
  if (Busy()) {
    // Another window's calculation runs; this one follows it.
    calculationQueued_ = true;
    QTimer::singleShot(50, this, [this] { CalculateForFirstPaint(); });
    return;
  }
  CKestrelDoc &d = doc();
  // A refusal made in the meantime, or a calculation done elsewhere, stops this queued run.
  if (!NeedsCalculation(d) || calculationRefused_) return;
  // The paint's own sequence (calculation, whole spectrum, stored maximum),
  // with the strokes going nowhere; the repaint then draws the result. The
  // calculation itself changes nothing that a save writes.
  const bool wasModified = d.IsModified();
  OpenView(d, state_, ClientRect{0, 0, width(), height()});
  // The modified mark is put back because OpenView's calculation changes nothing a save writes.
  d.SetModifiedFlag(wasModified);
  // If the result still needs a calculation, the refusal prevents paint-and-queue from repeating
  // without end. Only Enter or a change other than Display clears the refusal.
  if (NeedsCalculation(d)) {
    calculationRefused_ = true;
    if (d.CalculationWasCancelled()) emit hint(QString::fromUtf8(kCancelledHint));
  } else {
    opened_ = true;
  }
  // Display leaves calculationRefused_ as it is in the changed handler, so this repaint of every
  // window does not undo the refusal set just above.
  document_->Changed(Change::Display);
  emit viewChanged();
}

void CKestrelView::PrintTo(QPrinter *printer) {
  DeferMessages defer(doc());
  PrintView(doc(), state_, *printer, ShownArea(*this));
}

void CKestrelView::mousePressEvent(QMouseEvent *event) {
  const PixelPoint p = PointOf(event->position());
  if (event->button() == Qt::LeftButton)
    LeftButtonDown(state_, p);
  else if (event->button() == Qt::RightButton)
    RightButtonDown(state_, p, ModifiersOf(event->modifiers()));
}

void CKestrelView::mouseReleaseEvent(QMouseEvent *event) {
  const PixelPoint p = PointOf(event->position());
  const Modifiers m = ModifiersOf(event->modifiers());
  if (event->button() == Qt::LeftButton) {
    // After a double click has requested a pick, the next left release opens the pick dialog in
    // place of the normal button-up handling.
    if (pickOnRelease_) {
      pickOnRelease_ = false;
      Pick(pendingPick_);
      return;
    }
    const bool pending = doc().assignPending != 0;
    if (LeftButtonUp(doc(), state_, p, width(), m)) {
      // A pending assignment cleared by this click is reported as an Assignment change, so that
      // every window updates.
      if (pending && doc().assignPending == 0)
        document_->Changed(Change::Assignment);  // the measured position
      Repaint();
      emit viewChanged();
    }
    UpdateCursor();
    // A click names the catalogue line there, as hovering does.
    catalogueHint_.clear();
    ShowCatalogueLineUnderMouse();
  } else if (event->button() == Qt::RightButton) {
    // A right click without Shift opens the context menu; with Shift it slides the origin.
    if (!m.shift) {
      const bool nearLine = ContextClick(doc(), state_, p, width());
      ShowContextMenu(event->globalPosition().toPoint(), nearLine);
    } else if (SlideOrigin(doc(), state_, p, width())) {
      // Te moved: every window of the document shows the simulation moved.
      document_->Changed(Change::Constants);
      emit viewChanged();
    }
  }
}

void CKestrelView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const PickRequest r = LeftDoubleClick(doc(), state_, PointOf(event->position()), width(),
                                        ModifiersOf(event->modifiers()));
  if (!r.pick) return;
  pendingPick_ = r;
  pickOnRelease_ = true;
}

void CKestrelView::mouseMoveEvent(QMouseEvent *event) {
  state_.mousePos = PointOf(event->position());
  if (frame_) frame_->UpdateFrequencyPane();
  ShowCatalogueLineUnderMouse();
}

void CKestrelView::ShowCatalogueLineUnderMouse() {
  const QString text =
      QString::fromStdString(CatalogueStickStatus(doc(), state_, state_.mousePos.x, width()));
  if (text == catalogueHint_) return;
  catalogueHint_ = text;
  emit hint(text);
}

void CKestrelView::wheelEvent(QWheelEvent *event) {
  const QPoint delta = event->angleDelta();
  // The vertical delta wins, and the horizontal one serves wheels that only scroll sideways. Only
  // the sign counts: a delta of 120 or of 15 gives one step.
  const int d = delta.y() != 0 ? delta.y() : delta.x();
  if (d != 0) Step(d > 0 ? 1.0 : -1.0);
  event->accept();
}

void CKestrelView::keyReleaseEvent(QKeyEvent *event) {
  // A key acts when let go; auto-repeat would step on every repeat.
  if (event->isAutoRepeat()) return;
  CKestrelDoc &d = doc();
  switch (event->key()) {
    case Qt::Key_Up:
      Step(1.0);
      break;
    case Qt::Key_Down:
      Step(-1.0);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Page Up and Page Down are ignored while a calculation runs.
      if (Busy()) break;
      d.StepWithDerivatives(event->key() == Qt::Key_PageUp ? 1.0 : -1.0);
      document_->Changed(Change::Constants);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Recalculate();
      break;
    default:
      // Every other key goes to the base class, and returns before this switch's breaks.
      QWidget::keyReleaseEvent(event);
      return;
  }
}

void CKestrelView::Step(double direction) {
  CKestrelDoc &d = doc();
  // Without a dynamic constant, or with direction 0, nothing happens.
  if (d.DynamicConstant() == nullptr || direction == 0.0) return;
  if (state_.quickMode) {
    // A first-order shift is quick: no calculation to wait for.
    if (Busy()) return;
    StepAndResimulate(d, state_, direction);
    document_->Changed(Change::Constants);
    return;
  }
  // The first step of a burst records the constants, Te and the modified mark and queues one
  // calculation; later steps before the timer fires only move the constant. For example, three Up
  // presses give three StepDynamicConstant calls and one calculation, and cancelling it restores
  // the values from before the first press.
  if (!stepQueued_) {
    stepQueued_ = true;
    stepGround_ = d.groundConst;
    stepExcited_ = d.excitedConst;
    stepTe_ = d.Te;
    stepWasModified_ = document_->IsModified();
    QTimer::singleShot(0, this, [this] { RunQueuedStep(); });
  }
  d.StepDynamicConstant(direction);
  document_->Changed(Change::Constants);
}

void CKestrelView::RunQueuedStep() {
  if (!stepQueued_) return;
  if (Busy()) {
    // While busy, the step waits and retries every 20 ms, keeping its recorded state.
    QTimer::singleShot(20, this, [this] { RunQueuedStep(); });
    return;
  }
  // Cleared before calculating, so that a step made during the calculation starts a new burst with
  // a new record.
  stepQueued_ = false;
  CalculateOrRestore(stepGround_, stepExcited_, stepTe_, stepWasModified_);
}

bool CKestrelView::CalculateOrRestore(const std::vector<double> &ground,
                                      const std::vector<double> &excited, double te,
                                      bool wasModified) {
  CKestrelDoc &d = doc();
  const bool ok = d.Calculate();
  // A failure that was not cancelled keeps the new constants and still reports a Constants change.
  // It returns false.
  if (!ok && d.CalculationWasCancelled()) {
    // The lines are still those of the constants before the request, and so
    // is everything else, the modified mark included.
    d.groundConst = ground;
    d.excitedConst = excited;
    d.Te = te;
    document_->Revert(wasModified);
    emit hint(QString::fromUtf8(kCancelledHint));
    return false;
  }
  document_->Changed(Change::Constants);
  return ok;
}

void CKestrelView::Recalculate() {
  if (Busy()) return;
  CKestrelDoc &d = doc();
  // A queued step is dropped and its record is lost. The current constants become the restore
  // point, so cancelling here keeps the stepped values.
  stepQueued_ = false;
  calculationRefused_ = false;
  // A view that never drew a calculated picture takes the first-paint path instead of a plain
  // calculation.
  if (!opened_ && NeedsCalculation(d)) {
    // Never shown yet (a cancelled opening): calculate and fit the window
    // as the first paint does.
    CalculateForFirstPaint();
    return;
  }
  CalculateOrRestore(d.groundConst, d.excitedConst, d.Te, document_->IsModified());
  // A calculation that still leaves work undone sets the refusal, so the view shows the "press
  // Enter" text instead of queueing again.
  if (NeedsCalculation(d)) calculationRefused_ = true;
  emit viewChanged();
}

void CKestrelView::Pick(const PickRequest &request) {
  CKestrelDoc &d = doc();
  AssignmentDialogLists lists = d.PickNear(request.frequency, request.tolerance);
  // No candidate lines near the frequency means no dialog.
  if (lists.empty()) return;
  // Let the candidates show before the dialog covers the view.
  repaint();
  CPickLinesDlg dialog(d, PickMode::Pick, lists, this);
  const bool ok = runDialog(dialog) == QDialog::Accepted;
  // ApplyPick is called whether the dialog was accepted or cancelled, with ok telling which.
  d.ApplyPick(ok, dialog.Lists());
  document_->Changed(Change::Assignment);
  UpdateCursor();
}

CommandState CKestrelView::StateOf(int id) {
  // When a router is set, it handles both state and execution. Otherwise the command table is used
  // with a context that carries only this document and this view.
  if (router_) return router_->RouteUpdate(id);
  const Command *command = FindCommand(id);
  if (command == nullptr) return {};
  return kestrel::ui::StateOf(*command, CommandContext{nullptr, nullptr, document_, this});
}

void CKestrelView::Execute(int id) {
  if (router_) {
    router_->RouteExecute(id);
    return;
  }
  const Command *command = FindCommand(id);
  if (command == nullptr || command->run == nullptr) return;
  const CommandContext context{nullptr, nullptr, document_, this};
  // A command runs only when its state says enabled, the same rule the menus follow.
  if (kestrel::ui::StateOf(*command, context).enabled) command->run(context);
}

void CKestrelView::ShowContextMenu(const QPoint &globalPos, bool nearLine) {
  QMenu menu(this);
  // Each entry takes its enabled and checked state from StateOf and carries its command id in its
  // data, which Execute reads back.
  auto add = [&](int id, const char *text) {
    QAction *action = menu.addAction(QString::fromUtf8(text));
    const CommandState s = StateOf(id);
    action->setEnabled(s.enabled);
    const Command *info = FindCommand(id);
    if (info && info->checkable) {
      action->setCheckable(true);
      action->setChecked(s.checked);
    }
    action->setData(id);
  };
  if (nearLine) {
    menu.setTitle(QStringLiteral("Show assignment"));
    add(cmd::kShowAssign, "&Show Assign");
  } else {
    menu.setTitle(QStringLiteral("&Color"));
    add(cmd::kMolConstants, "&Molecular constants");
    add(cmd::kParameters, "&Parameters");
    add(cmd::kGetInfo, "&Get Info");
    menu.addSeparator();
    add(cmd::kColorBlack, "&Black");
    add(cmd::kColorGreen, "&Green");
    add(cmd::kColorRed, "&Red");
    add(cmd::kColorBlue, "Bl&ue");
  }
  // exec returns null when the menu is dismissed, and nothing runs then.
  if (QAction *chosen = menu.exec(globalPos)) Execute(chosen->data().toInt());
}

void CKestrelView::ShowAssign() {
  CLinesIdentifiedDlg dialog(LinesIdentified(doc(), state_.clickFreq, state_.clickTolerance), this);
  runDialog(dialog);
}

void CKestrelView::EditConstants() {
  CKestrelDoc &d = doc();
  const app::ConstantsDialogOutcome outcome = dialogs::MolConstantsCommand(this, d);
  // A new structure refits the window with ShowAll, refills every window's bars and sets
  // scaleOnce. It is reported as a Model change instead of a Constants change.
  if (outcome.restructured) {
    ShowAll(d, state_);
    // Every window of the document lists the constants of the new structure.
    document_->RefillConstantBars();
    state_.scaleOnce = 1;
  }
  // The refit of the window takes effect at the next paint.
  document_->Changed(outcome.restructured ? Change::Model : Change::Constants);
  UpdateCursor();
  emit viewChanged();
}

void CKestrelView::ChooseViewWindow() {
  CKestrelDoc &d = doc();
  CViewWindowDlg dialog(CurrentWindow(d, state_), this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  // A window that ApplyWindow rejects shows kWindowOrderMessage and returns without repainting.
  if (!ApplyWindow(d, state_, dialog.Window())) {
    d.ShowMessage(kWindowOrderMessage, kAppTitle, MessageIcon::Error);
    return;
  }
  Repaint();
  emit viewChanged();
}

void CKestrelView::Print() {
  // Print and PrintPreview use the same SharedPrinter object, so settings chosen in one dialog are
  // used by the other.
  QPrinter &printer = SharedPrinter();
  QPrintDialog dialog(&printer, this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  PrintTo(&printer);
}

void CKestrelView::PrintPreview() {
  QPrintPreviewDialog dialog(&SharedPrinter(), this);
  // The preview calls PrintTo every time it renders its pages.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter *printer) { PrintTo(printer); });
  runDialog(dialog);
}

void CKestrelView::ExportPicture() {
  SettingsStore *settings = doc().platform().settings;
  CExportPictureDlg choose(LoadPictureChoices(settings), QString::fromStdString(doc().plotTitle),
                           dialogs::DocumentMessages(doc()), this);
  if (runDialog(choose) != QDialog::Accepted) return;
  const PictureChoices choices = choose.Choices();
  // The picture choices are saved once the first dialog is accepted, even when the file chooser is
  // then cancelled.
  SavePictureChoices(settings, choices);
  // The base name is the title for an unsaved document; otherwise it is the file name without its
  // last suffix. For example, "run.v2.kst" gives "run.v2.png".
  QString base = document_->path().isEmpty() ? document_->title()
                                             : QFileInfo(document_->path()).completeBaseName();
  const QString file = dialogs::ChooseSavePath(this, doc(), base + ".png", QStringLiteral("png"),
                                               QString::fromLatin1(dialogs::kPictureFilter));
  if (file.isEmpty()) return;
  std::string error;
  bool written = false;
  {
    // The block scope releases held messages before the error below is shown.
    DeferMessages defer(doc());
    written = RenderProjectPicture(doc(), state_, file.toStdString(),
                                   FigureOf(choices, choose.TitleText().toStdString(), state_),
                                   ShownArea(*this), error);
  }
  if (!written)
    doc().ShowMessage("The picture could not be exported: " + error + ".", kAppTitle,
                      MessageIcon::Error);
}

void CKestrelView::ShowWhole() {
  ShowAll(doc(), state_);
  Repaint();
  emit viewChanged();
}

void CKestrelView::Zoom(bool in) {
  if (in)
    ZoomIn(doc(), state_);
  else
    ZoomOut(doc(), state_);
  Repaint();
  emit viewChanged();
}

void CKestrelView::UndoViewWindow() {
  UndoView(state_);
  Repaint();
  emit viewChanged();
}

void CKestrelView::Overlap() {
  render::Overlap(doc(), state_);
  // Te moved: every window of the document follows.
  document_->Changed(Change::Constants);
  emit viewChanged();
}

void CKestrelView::EditParameters() {
  if (dialogs::ParametersCommand(this, doc())) document_->Changed(Change::Parameters);
}

void CKestrelView::EditPlotOffset(bool simulated) {
  CKestrelDoc &d = doc();
  // The references pick the simulated or the experimental pair, and the dialog writes into state_
  // directly. The view repaints only when the dialog reports true.
  double &offset = simulated ? state_.theorOffset : state_.expOffset;
  double &scale = simulated ? state_.theorScale : state_.expScale;
  if (dialogs::PlotOffsetCommand(this, d, dialogs::DocumentMessages(d), offset, scale)) Repaint();
}

void CKestrelView::ImportData() {
  CKestrelDoc &d = doc();
  if (!dialogs::ImportDataFilesCommand(this, d)) return;
  // The window is fitted to the new data before every window is told that the traces changed.
  ShowAll(d, state_);
  // Every window of the document draws the new traces.
  document_->Changed(Change::Traces);
  emit viewChanged();
}

void CKestrelView::CopyPicture() {
  // grab renders the widget into a pixmap, so the clipboard gets the picture at the view's size on
  // screen.
  QApplication::clipboard()->setImage(grab().toImage());
}

}  // namespace kestrel::ui
