#include "ui/kestrel_view.h"

#include <QAction>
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
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"
#include "render/qt/picture.h"
#include "ui/artwork.h"
#include "ui/assignment_text.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/dialogs/dialog_commands.h"
#include "ui/kestrel_document.h"
#include "ui/pick_lines_dlg.h"
#include "ui/printing.h"
#include "ui/qt_platform.h"
#include "ui/view_window_dlg.h"

namespace kestrel::ui {
namespace {

Modifiers ModifiersOf(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier)};
}

PixelPoint PointOf(const QPointF &p) { return {static_cast<int>(p.x()), static_cast<int>(p.y())}; }

// The increment commands and the modes they select.
struct IncrementCommand {
  int id;
  int mode;
};
constexpr IncrementCommand kIncrementCommands[] = {
    {cmd::kIncrement01Percent, 1}, {cmd::kIncrement05Percent, 2}, {cmd::kIncrement1Percent, 3},
    {cmd::kIncrement5Percent, 4},  {cmd::kIncrement001, 5},       {cmd::kIncrement01, 6},
};

// Holds the platform's message boxes back while painting.
class DeferMessages {
 public:
  explicit DeferMessages(CKestrelDoc &doc)
      : sink_(dynamic_cast<QtMessages *>(doc.platform().messages)) {
    if (sink_) sink_->BeginDefer();
  }
  ~DeferMessages() {
    if (sink_) sink_->EndDefer();
  }
  DeferMessages(const DeferMessages &) = delete;
  DeferMessages &operator=(const DeferMessages &) = delete;

 private:
  QtMessages *sink_;
};

}  // namespace

CKestrelView::CKestrelView(KestrelDocument *document, QWidget *parent)
    : QWidget(parent), document_(document) {
  runDialog = [](QDialog &dialog) { return dialog.exec(); };
  // The view paints every pixel itself, and paints nothing at all for a
  // document without lines, which then keeps its last picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
  document_->AddView(this);
  listenerId_ = doc().AddUpdateListener([this] {
    calculationRefused_ = false;
    update();
  });
  UpdateCursor();
}

CKestrelView::~CKestrelView() {
  doc().RemoveUpdateListener(listenerId_);
  document_->RemoveView(this);
}

CKestrelDoc &CKestrelView::doc() const { return document_->doc(); }

QString CKestrelView::FrequencyPaneText() const {
  return QString::fromStdString(FrequencyStatus(doc(), state_, width()));
}
QString CKestrelView::ModePaneText() const { return QString::fromStdString(ModeStatus(state_)); }
QString CKestrelView::ModelPaneText() const { return QString::fromStdString(ModelStatus(doc())); }

void CKestrelView::UpdateCursor() {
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

void CKestrelView::paintEvent(QPaintEvent *) {
  if (frame_) frame_->RefillConstantBar();
  CKestrelDoc &d = doc();
  DeferMessages defer(d);
  QPainter painter(this);
  PainterSurface surface(painter);
  if (NeedsCalculation(d) && !calculationRefused_) {
    // A calculation can take long (a large project just opened): it runs
    // from the event loop, where its progress dialog shows and can cancel
    // it, and the view shows its background until then.
    surface.FillRect(0, 0, width(), height(), RgbFromColorRef(d.viewColor));
    if (!calculationQueued_) {
      calculationQueued_ = true;
      QTimer::singleShot(0, this, [this] { CalculateForFirstPaint(); });
    }
    return;
  }
  PaintView(d, state_, surface, ClientRect{0, 0, width(), height()}, false);
}

void CKestrelView::CalculateForFirstPaint() {
  calculationQueued_ = false;
  CKestrelDoc &d = doc();
  if (!NeedsCalculation(d) || calculationRefused_) return;
  // The paint's own sequence (calculation, whole spectrum, stored maximum),
  // with the strokes going nowhere; the repaint then draws the result.
  OpenView(d, state_, ClientRect{0, 0, width(), height()});
  if (NeedsCalculation(d)) calculationRefused_ = true;
  update();
}

void CKestrelView::PrintTo(QPrinter *printer) {
  CKestrelDoc &d = doc();
  DeferMessages defer(d);
  QPainter painter;
  if (!painter.begin(printer)) return;
  // The on-screen picture, stretched to the printable area in both directions.
  painter.setWindow(0, 0, width(), height());
  painter.setViewport(0, 0, printer->width(), printer->height());
  PainterSurface surface(painter);
  PaintView(d, state_, surface, ClientRect{0, 0, width(), height()});
  painter.end();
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
    if (pickOnRelease_) {
      pickOnRelease_ = false;
      Pick(pendingPick_);
      return;
    }
    if (LeftButtonUp(doc(), state_, p, width(), m)) doc().UpdateAllViews();
    UpdateCursor();
  } else if (event->button() == Qt::RightButton) {
    if (!m.shift) {
      const bool nearLine = ContextClick(doc(), state_, p, width());
      ShowContextMenu(event->globalPosition().toPoint(), nearLine);
    } else if (SlideOrigin(doc(), state_, p, width())) {
      Repaint();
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
}

void CKestrelView::wheelEvent(QWheelEvent *event) {
  const QPoint delta = event->angleDelta();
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
      d.StepWithDerivatives(1.0);
      d.UpdateAllViews();
      break;
    case Qt::Key_PageDown:
      d.StepWithDerivatives(-1.0);
      d.UpdateAllViews();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      d.Calculate();
      d.UpdateAllViews();
      break;
    default:
      QWidget::keyReleaseEvent(event);
      return;
  }
}

void CKestrelView::Step(double direction) {
  CKestrelDoc &d = doc();
  DeferMessages defer(d);
  if (StepAndResimulate(d, state_, direction)) d.UpdateAllViews();
}

void CKestrelView::Pick(const PickRequest &request) {
  CKestrelDoc &d = doc();
  AssignmentDialogLists lists = d.PickNear(request.frequency, request.tolerance);
  if (lists.empty()) return;
  // Let the candidates show before the dialog covers the view.
  repaint();
  CPickLinesDlg dialog(d, PickMode::Pick, lists, this);
  const bool ok = runDialog(dialog) == QDialog::Accepted;
  d.ApplyPick(ok, dialog.Lists());
  UpdateCursor();
}

CommandState CKestrelView::StateOf(int id) {
  if (router_) return router_->RouteUpdate(id);
  CommandState s;
  if (UpdateCommand(id, s) || document_->UpdateCommand(id, s)) return s;
  return {};
}

void CKestrelView::Execute(int id) {
  if (router_) {
    router_->RouteExecute(id);
    return;
  }
  if (!ExecuteCommand(id)) document_->ExecuteCommand(id);
}

void CKestrelView::ShowContextMenu(const QPoint &globalPos, bool nearLine) {
  QMenu menu(this);
  auto add = [&](int id, const char *text) {
    QAction *action = menu.addAction(QString::fromUtf8(text));
    const CommandState s = StateOf(id);
    action->setEnabled(s.enabled);
    const CommandInfo *info = FindCommand(id);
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
  if (QAction *chosen = menu.exec(globalPos)) Execute(chosen->data().toInt());
}

void CKestrelView::ShowAssign() {
  CLinesIdentifiedDlg dialog(LinesIdentified(doc(), state_.clickFreq, state_.clickTolerance), this);
  runDialog(dialog);
}

void CKestrelView::EditConstants() {
  CKestrelDoc &d = doc();
  const app::ConstantsDialogOutcome outcome = dialogs::MolConstantsCommand(this, d);
  if (outcome.restructured) {
    ShowAll(d, state_);
    // Every window of the document lists the constants of the new structure.
    document_->RefillConstantBars();
    state_.scaleOnce = 1;
  }
  // The refit of the window takes effect at the next paint.
  if (outcome.repaint || outcome.restructured) d.UpdateAllViews();
  UpdateCursor();
}

void CKestrelView::ChooseViewWindow() {
  CKestrelDoc &d = doc();
  CViewWindowDlg dialog(CurrentWindow(d, state_), this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  if (!ApplyWindow(d, state_, dialog.Window())) {
    d.ShowMessage(kWindowOrderMessage, kAppTitle, MessageIcon::Error);
    return;
  }
  Repaint();
}

void CKestrelView::Print() {
  QPrinter &printer = SharedPrinter();
  QPrintDialog dialog(&printer, this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  PrintTo(&printer);
}

void CKestrelView::PrintPreview() {
  QPrintPreviewDialog dialog(&SharedPrinter(), this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter *printer) { PrintTo(printer); });
  runDialog(dialog);
}

void CKestrelView::ExportPicture() {
  QString base = document_->path().isEmpty() ? document_->title()
                                             : QFileInfo(document_->path()).completeBaseName();
  const QString file = dialogs::ChooseSavePath(this, doc(), base + ".png", QStringLiteral("png"),
                                               QString::fromLatin1(dialogs::kPictureFilter));
  if (file.isEmpty()) return;
  std::string error;
  bool written = false;
  {
    DeferMessages defer(doc());
    written = RenderProjectPicture(doc(), state_, file.toStdString(), width(), height(), error);
  }
  if (!written)
    doc().ShowMessage("The picture could not be exported: " + error + ".", kAppTitle,
                      MessageIcon::Error);
}

bool CKestrelView::UpdateCommand(int id, CommandState &s) {
  const CKestrelDoc &d = doc();
  s.enabled = true;
  switch (id) {
    case cmd::kShowWhole:
    case cmd::kZoomIn:
    case cmd::kZoomOut:
    case cmd::kViewWindow:
    case cmd::kAxesLabels:
    case cmd::kScaleToScreen:
    case cmd::kShowAssign:
    case cmd::kFilePrint:
    case cmd::kFilePrintPreview:
    case cmd::kExportPicture:
    case cmd::kMolConstants:
    case cmd::kTheorOffset:
    case cmd::kExperOffset:
    case cmd::kImportData:
      return true;
    case cmd::kParameters:
      // The dialog lists and the calculation after OK need the model.
      s.enabled = d.HasModel();
      return true;
    case cmd::kShowAllMode:
      s.enabled = state_.showAll == 0;
      return true;
    case cmd::kAllowZoom:
      s.enabled = state_.showAll == 1;
      return true;
    case cmd::kUndoView:
      s.enabled = CanUndoView(state_);
      return true;
    case cmd::kOverlap:
      s.enabled = d.traceCount != 0;
      return true;
    case cmd::kShowSticks:
      s.enabled = state_.showSticks == 0;
      return true;
    case cmd::kRemoveSticks:
      s.enabled = state_.showSticks == 1;
      return true;
    case cmd::kAutoYScaling:
      s.checked = state_.autoYScaling != 0;
      return true;
    case cmd::kSnapToPeaks:
      s.checked = state_.snapToPeaks != 0;
      return true;
    case cmd::kAcuteCursor:
      s.checked = state_.acuteCursor != 0;
      return true;
    case cmd::kQuickSimulation:
      s.enabled = state_.quickMode == 0;
      return true;
    case cmd::kNormalSimulation:
    case cmd::kRecalculate:
      s.enabled = state_.quickMode == 1;
      return true;
    case cmd::kColorBlack:
    case cmd::kColorGreen:
    case cmd::kColorRed:
    case cmd::kColorBlue:
      s.checked = d.colorIndex == id - cmd::kColorBlack + 1;
      return true;
    default:
      for (const IncrementCommand &c : kIncrementCommands)
        if (c.id == id) {
          s.checked = d.incrementMode == c.mode;
          return true;
        }
      return false;
  }
}

bool CKestrelView::ExecuteCommand(int id) {
  CommandState s;
  if (!UpdateCommand(id, s)) return false;
  if (!s.enabled) return true;
  CKestrelDoc &d = doc();
  switch (id) {
    case cmd::kShowWhole:
      ShowAll(d, state_);
      Repaint();
      break;
    case cmd::kShowAllMode:
      state_.showAll = 1;
      Repaint();
      break;
    case cmd::kAllowZoom:
      state_.showAll = 0;
      break;
    case cmd::kZoomIn:
      ZoomIn(d, state_);
      Repaint();
      break;
    case cmd::kZoomOut:
      ZoomOut(d, state_);
      Repaint();
      break;
    case cmd::kUndoView:
      UndoView(state_);
      Repaint();
      break;
    case cmd::kViewWindow:
      ChooseViewWindow();
      break;
    case cmd::kOverlap:
      Overlap(d, state_);
      Repaint();
      break;
    case cmd::kShowSticks:
      state_.showSticks = 1;
      Repaint();
      break;
    case cmd::kRemoveSticks:
      state_.showSticks = 0;
      Repaint();
      break;
    case cmd::kAxesLabels:
      state_.axesLabels = !state_.axesLabels;
      Repaint();
      break;
    case cmd::kAutoYScaling:
      state_.autoYScaling = !state_.autoYScaling;
      break;
    case cmd::kSnapToPeaks:
      state_.snapToPeaks = !state_.snapToPeaks;
      break;
    case cmd::kScaleToScreen:
      state_.scaleOnce = 1;
      Repaint();
      break;
    case cmd::kAcuteCursor:
      state_.acuteCursor = !state_.acuteCursor;
      UpdateCursor();
      break;
    case cmd::kQuickSimulation:
      state_.quickMode = 1;
      break;
    case cmd::kNormalSimulation:
      state_.quickMode = 0;
      break;
    case cmd::kRecalculate: {
      DeferMessages defer(d);
      d.Calculate();
      d.UpdateAllViews();
      break;
    }
    case cmd::kColorBlack:
    case cmd::kColorGreen:
    case cmd::kColorRed:
    case cmd::kColorBlue:
      d.colorIndex = id - cmd::kColorBlack + 1;
      d.UpdateAllViews();
      break;
    case cmd::kShowAssign:
      ShowAssign();
      break;
    case cmd::kFilePrint:
      Print();
      break;
    case cmd::kFilePrintPreview:
      PrintPreview();
      break;
    case cmd::kExportPicture:
      ExportPicture();
      break;
    case cmd::kMolConstants:
      EditConstants();
      break;
    case cmd::kParameters:
      if (dialogs::ParametersCommand(this, d)) d.UpdateAllViews();
      break;
    case cmd::kTheorOffset:
      if (dialogs::PlotOffsetCommand(this, d, dialogs::DocumentMessages(d), state_.theorOffset,
                                     state_.theorScale))
        Repaint();
      break;
    case cmd::kExperOffset:
      if (dialogs::PlotOffsetCommand(this, d, dialogs::DocumentMessages(d), state_.expOffset,
                                     state_.expScale))
        Repaint();
      break;
    case cmd::kImportData:
      if (dialogs::ImportDataFilesCommand(this, d)) {
        ShowAll(d, state_);
        // Every window of the document draws the new traces.
        d.UpdateAllViews();
      }
      break;
    default:
      for (const IncrementCommand &c : kIncrementCommands)
        if (c.id == id) d.incrementMode = c.mode;
      break;
  }
  return true;
}

}  // namespace kestrel::ui
