/*
 * Hosts a document's Loomis-Wood window: a series edit, a strip widget that draws one strip per
 * series member, a scroll bar and a status line. A static map holds one window entry per document;
 * Of and Open look in it, and Unregister removes entries. SetSeries parses text into a series, and
 * Refresh recomputes the members, half-width, scroll range and button states from the document;
 * every change signal of the document calls Refresh. Clicks, keys and buttons become assignment
 * edits, fits and undo steps on the document: each edit is pushed on the window's undo stack
 * first, dropped again when nothing changed, and otherwise reported through
 * KestrelDocument::Changed. While a calculation's progress runs, painting and edits are skipped
 * and Refresh is put off.
 */
#include "ui/loomis_wood_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <map>

#include "base/text_format.h"
#include "document/document.h"
#include "render/qt/painter_surface.h"
#include "render/view_logic.h"
#include "ui/dialogs/fit_dialogs.h"
#include "ui/kestrel_document.h"
#include "ui/qt_platform.h"

namespace kestrel::ui {
namespace {

// A function-local static map. QPointer turns null when its window is deleted, so a stale entry
// gives nullptr from Of.
std::map<const KestrelDocument *, QPointer<LoomisWoodWindow>> &Windows() {
  static std::map<const KestrelDocument *, QPointer<LoomisWoodWindow>> windows;
  return windows;
}

// The series the window starts with: the level browser's kept constraints
// when there are some, the R branch from the lowest J'' on.
QString FirstSeries(const CKestrelDoc &doc) {
  app::LoomisWoodSeries series;
  std::string error;
  // If even the default text does not parse, it is returned as it is and SetSeries reports the
  // error.
  if (!app::ParseSeries(doc, "branch R; J'' runs from 0 to 20", series, error))
    return QStringLiteral("branch R; J'' runs from 0 to 20");
  if (doc.levelSelection) {
    const LevelFilter &kept = *doc.levelSelection;
    LevelFilter &f = series.constraints;
    // Copies only the rows both filters have; with 3 kept rows and 5 series rows, rows 0 to 2 are
    // copied and rows 3 and 4 keep the parsed values.
    for (std::size_t i = 0; i < f.upperLogic.size() && i < kept.upperLogic.size(); ++i) {
      f.upperLogic[i] = kept.upperLogic[i];
      f.upperMax[i] = kept.upperMax[i];
      f.upperMin[i] = kept.upperMin[i];
    }
    for (std::size_t i = 0; i < f.groundLogic.size() && i < kept.groundLogic.size(); ++i) {
      f.groundLogic[i] = kept.groundLogic[i];
      f.groundMax[i] = kept.groundMax[i];
      f.groundMin[i] = kept.groundMin[i];
    }
  }
  // Written back as text so the series edit shows the constraints that were taken over.
  return QString::fromStdString(app::SeriesText(doc, series));
}

constexpr unsigned kConstantsAndAssignment =
    static_cast<unsigned>(Change::Constants) | static_cast<unsigned>(Change::Assignment);

// Six decimals, so 1234.5 shows as "1234.500000".
QString Number(double v) { return QString::fromStdString(Format("%.6f", v)); }

}  // namespace

// ---- The strips ------------------------------------------------------------

LoomisWoodStrips::LoomisWoodStrips(LoomisWoodWindow &window) : QWidget(&window), window_(window) {
  // The strips take keyboard focus from tabbing and clicks, so the arrow, page, Enter and Delete
  // keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background before paintEvent, so an early return leaves the last picture
  // on screen.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(300, 120);
}

void LoomisWoodStrips::paintEvent(QPaintEvent *) {
  // While a calculation lets the event loop run, the document is half
  // built; the strips keep their last picture until it is over.
  if (window_.Busy()) return;
  QPainter painter(this);
  render::PainterSurface surface(painter);
  render::DrawLoomisWood(surface, window_.doc(), window_.members_, window_.Layout());
  // The text tells apart "no series yet" from "a series with no calculated member".
  if (window_.members_.empty()) {
    painter.setPen(Qt::darkGray);
    painter.drawText(rect(), Qt::AlignCenter,
                     window_.haveSeries_
                         ? QStringLiteral("No calculated line belongs to this series.")
                         : QStringLiteral("Choose a series above and press Show."));
  }
}

void LoomisWoodStrips::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  window_.ClickAt(event->position().toPoint());
}

void LoomisWoodStrips::keyPressEvent(QKeyEvent *event) {
  const int count = static_cast<int>(window_.members_.size());
  // The number of whole strips that fit, at least 1, with a zero strip height guarded against. For
  // example, 400 pixels at 20 per strip gives 20.
  const int page = std::max(1, height() / std::max(window_.stripHeight_, 1));
  switch (event->key()) {
    case Qt::Key_Up:
      // With no current strip (-1), Up gives max(-2, 0) = 0 and selects the first member.
      window_.SetCurrent(std::max(window_.current_ - 1, 0));
      return;
    case Qt::Key_Down:
      // With no members, count - 1 is -1, which SetCurrent rejects.
      window_.SetCurrent(std::min(window_.current_ + 1, count - 1));
      return;
    case Qt::Key_PageUp:
      window_.SetCurrent(std::max(window_.current_ - page, 0));
      return;
    case Qt::Key_PageDown:
      window_.SetCurrent(std::min(window_.current_ + page, count - 1));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      window_.AssignCurrentAtPeak();
      return;
    case Qt::Key_Delete:
      window_.DeleteCurrent();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void LoomisWoodStrips::wheelEvent(QWheelEvent *event) {
  // 120 units make one wheel notch; smaller deltas, as from touchpads, truncate to 0 and are
  // ignored. Turning the wheel down (negative y) raises the scroll value, and the scroll bar
  // clamps it to its range.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) window_.scroll_->setValue(window_.scroll_->value() - steps);
}

// A new height changes how many strips fit, so the current member is brought back into view.
void LoomisWoodStrips::resizeEvent(QResizeEvent *) { window_.ScrollTo(window_.current_); }

// ---- The window ------------------------------------------------------------

LoomisWoodWindow *LoomisWoodWindow::Of(const KestrelDocument *document) {
  const auto found = Windows().find(document);
  return found == Windows().end() ? nullptr : found->second.data();
}

// Reuses the document's window when there is one; size and parent are set only for a new window.
// Either way it is raised and its strips take the focus.
LoomisWoodWindow *LoomisWoodWindow::Open(KestrelDocument *document) {
  LoomisWoodWindow *window = Of(document);
  if (window == nullptr) {
    window = new LoomisWoodWindow(document, KestrelDocument::DialogParent());
    window->resize(1000, 700);
  }
  window->show();
  window->raise();
  window->activateWindow();
  window->strips_->setFocus();
  return window;
}

LoomisWoodWindow::LoomisWoodWindow(KestrelDocument *document, QWidget *parent)
    : QWidget(parent, Qt::Window), document_(document) {
  // Closing deletes the window, which runs Unregister a second time from the destructor.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Loomis-Wood - ") + document->title());
  // Registered before SetSeries, so Of already finds the window while it is being built.
  Windows()[document] = this;

  seriesEdit_ = new QLineEdit(this);
  seriesEdit_->setObjectName(QStringLiteral("series"));
  seriesEdit_->setToolTip(QStringLiteral(
      "branch P, Q or R; J'' runs from A to B; Ex: / Gr: constraints as the level browser "
      "shows them (name logic max min); half-width W"));
  auto *show = new QPushButton(QStringLiteral("Show"), this);
  halfWidthLabel_ = new QLabel(this);
  snap_ = new QCheckBox(QStringLiteral("Snap to peaks"), this);
  snap_->setChecked(true);
  fitButton_ = new QPushButton(QStringLiteral("Fit"), this);
  undoButton_ = new QPushButton(QStringLiteral("Undo"), this);
  strips_ = new LoomisWoodStrips(*this);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));

  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Series:"), this));
  top->addWidget(seriesEdit_, 1);
  top->addWidget(show);
  top->addWidget(halfWidthLabel_);
  top->addWidget(snap_);
  top->addWidget(fitButton_);
  top->addWidget(undoButton_);
  auto *middle = new QHBoxLayout;
  middle->addWidget(strips_, 1);
  middle->addWidget(scroll_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(status_);

  connect(show, &QPushButton::clicked, this, [this] { SetSeries(seriesEdit_->text()); });
  connect(seriesEdit_, &QLineEdit::returnPressed, this, [this] { SetSeries(seriesEdit_->text()); });
  connect(fitButton_, &QPushButton::clicked, this, [this] { Fit(); });
  connect(undoButton_, &QPushButton::clicked, this, [this] { Undo(); });
  // The scroll value is the index of the topmost strip.
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
    firstStrip_ = value;
    strips_->update();
  });
  auto *undoKey = new QShortcut(QKeySequence::Undo, this);
  connect(undoKey, &QShortcut::activated, this, [this] { Undo(); });

  // Every change of the document (a wheel step, a fit accepted anywhere,
  // an edit in another window) re-centres the strips.
  connect(document, &KestrelDocument::changed, this, [this](unsigned) { Refresh(); });
  connect(document, &KestrelDocument::titleChanged, this, [this] {
    setWindowTitle(QStringLiteral("Loomis-Wood - ") + document_->title());
  });
  // The window closes with the document's last view.
  connect(document, &KestrelDocument::lastViewClosed, this, [this] { close(); });
  // Clearing document_ makes Busy report true and Refresh return at once, so nothing touches the
  // deleted document before deleteLater runs.
  connect(document, &QObject::destroyed, this, [this] {
    document_ = nullptr;
    deleteLater();
  });

  // Runs after all widgets and connections exist, because SetSeries calls Refresh, which uses
  // them.
  const QString first = FirstSeries(doc());
  seriesEdit_->setText(first);
  SetSeries(first);
}

LoomisWoodWindow::~LoomisWoodWindow() { Unregister(); }

// Removes the entry at once, while the deletion that WA_DeleteOnClose asks for comes later; the
// destructor covers a deletion that happens without a close.
void LoomisWoodWindow::closeEvent(QCloseEvent *event) {
  Unregister();
  QWidget::closeEvent(event);
}

void LoomisWoodWindow::Unregister() {
  auto &windows = Windows();
  // Erases this window's entry and any entry whose window is already gone.
  for (auto it = windows.begin(); it != windows.end();)
    it = it->second.isNull() || it->second.data() == this ? windows.erase(it) : std::next(it);
}

// Dereferences document_, so it needs a live document.
CKestrelDoc &LoomisWoodWindow::doc() const { return document_->doc(); }

bool LoomisWoodWindow::Busy() const {
  if (document_ == nullptr) return true;
  // Busy only while the document's progress sink is a QtProgress that is running; any other sink
  // never counts as busy.
  const auto *progress = dynamic_cast<const QtProgress *>(doc().platform().progress);
  return progress != nullptr && progress->Running();
}

bool LoomisWoodWindow::snapping() const { return snap_->isChecked(); }

QString LoomisWoodWindow::message() const { return status_->text(); }

void LoomisWoodWindow::Say(const QString &text) { status_->setText(text); }

// A refused text leaves the previous series, members and selection untouched. An accepted one
// resets the selection and the top strip, refreshes, selects the first member and reports the
// count.
bool LoomisWoodWindow::SetSeries(const QString &text) {
  app::LoomisWoodSeries series;
  std::string error;
  if (!app::ParseSeries(doc(), text.toStdString(), series, error)) {
    Say(QStringLiteral("The series is refused: ") + QString::fromStdString(error) + '.');
    return false;
  }
  series_ = std::move(series);
  haveSeries_ = true;
  current_ = -1;
  firstStrip_ = 0;
  Refresh();
  if (!members_.empty()) SetCurrent(0);
  Say(QStringLiteral("%1 lines in the series.").arg(members_.size()));
  return true;
}

void LoomisWoodWindow::Refresh() {
  if (document_ == nullptr) return;
  // A queued call runs again at each turn of the event loop until the calculation is over.
  if (Busy()) {
    // The document is half built; look again once the event loop is free.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
    return;
  }
  // Nothing is calculated here: a project without lines gets them from its
  // view's first paint, whose change brings the strips back.
  CKestrelDoc &d = doc();
  members_ = haveSeries_ ? app::FindMembers(d, series_) : std::vector<app::LoomisWoodMember>{};
  halfWidthLabel_->setText(QStringLiteral("half-width ") +
                           Number(haveSeries_ ? app::HalfWidthOf(d, series_) : 0.0));
  const int count = static_cast<int>(members_.size());
  // Keeps current_ within the new members: 5 members and current 7 give 4, and 0 members give -1.
  if (current_ >= count) current_ = count - 1;
  const int page = std::max(1, strips_->height() / std::max(stripHeight_, 1));
  // The top strip can go as far as count - page; 30 members with 20 fitting give the range 0 to
  // 10.
  scroll_->setRange(0, std::max(0, count - page));
  scroll_->setPageStep(page);
  fitButton_->setEnabled(dialogs::StartFitState(d).enabled);
  // Undo is enabled when either the window's stack or the document's constants can go back,
  // matching the two levels tried in Undo.
  undoButton_->setEnabled(undo_.CanUndo() || d.CanUndoConstants());
  strips_->update();
}

// A snapshot of the geometry used for both drawing and hit testing, so that a click is measured
// against the picture that was drawn.
render::LoomisWoodLayout LoomisWoodWindow::Layout() const {
  render::LoomisWoodLayout layout;
  layout.width = strips_->width();
  layout.height = strips_->height();
  layout.stripHeight = stripHeight_;
  layout.firstStrip = firstStrip_;
  layout.current = current_;
  layout.halfWidth = haveSeries_ ? app::HalfWidthOf(doc(), series_) : 0.0;
  return layout;
}

// Scrolls as little as needed. With the top strip at 10, 20 fitting and member 35, the value
// becomes 16, so member 35 is the last visible row.
void LoomisWoodWindow::ScrollTo(int member) {
  const int page = std::max(1, strips_->height() / std::max(stripHeight_, 1));
  if (member >= 0 && member < firstStrip_) scroll_->setValue(member);
  if (member >= firstStrip_ + page) scroll_->setValue(member - page + 1);
}

void LoomisWoodWindow::SetCurrent(int member) {
  // Out-of-range indices, including -1 for an empty series, are ignored.
  if (member < 0 || member >= static_cast<int>(members_.size())) return;
  current_ = member;
  ScrollTo(member);
  const app::LoomisWoodMember &m = members_[static_cast<std::size_t>(member)];
  Say(QString::fromStdString(app::MemberLabel(doc(), m)) + QStringLiteral("   calculated ") +
      Number(m.calculated) +
      (m.positioned ? QStringLiteral("   measured ") + Number(m.measured) : QString()));
  strips_->update();
}

// Reports the outcome in the status line. Nothing and Failed return false without notifying the
// document, so the caller drops the undo entry it pushed; every real edit is announced as an
// Assignment change, whose signal runs Refresh.
bool LoomisWoodWindow::Edited(app::MemberEdit edit, const app::LoomisWoodMember &m, double at) {
  const QString label = QString::fromStdString(app::MemberLabel(doc(), m));
  switch (edit) {
    case app::MemberEdit::Assigned:
      Say(label + QStringLiteral(" assigned at ") + Number(at));
      break;
    case app::MemberEdit::Moved:
      Say(label + QStringLiteral(" moved to ") + Number(at));
      break;
    case app::MemberEdit::Removed:
      Say(label + QStringLiteral(" removed"));
      break;
    case app::MemberEdit::Nothing:
      Say(label + QStringLiteral(" is not assigned"));
      return false;
    case app::MemberEdit::Failed:
      Say(label + QStringLiteral(" could not be assigned: the lines changed; press Show"));
      return false;
  }
  document_->Changed(Change::Assignment);
  return true;
}

void LoomisWoodWindow::ClickAt(QPoint p) {
  if (Busy()) return;
  const render::LoomisWoodLayout layout = Layout();
  // Maps the click's y to a strip; a click below the last member gives -1 and does nothing.
  const int member = render::StripAt(layout, p.y(), static_cast<int>(members_.size()));
  if (member < 0) return;
  current_ = member;
  // A copy, because Changed in Edited can rebuild members_ through Refresh while m is still in
  // use.
  const app::LoomisWoodMember m = members_[static_cast<std::size_t>(member)];
  // The frequency under the click is found from x and the member's calculated position; with
  // snapping on, ClickPosition may move it within kSnapPixels times StripPixelWidth.
  const double clicked = render::StripFrequencyAt(layout, m.calculated, p.x());
  const double at = app::ClickPosition(
      doc(), clicked, render::kSnapPixels * render::StripPixelWidth(layout), snapping());
  // The second argument marks the entry as a fit or not for LastWasFit; edits push false.
  undo_.Push(doc(), false);
  const app::MemberEdit edit = app::AssignMember(doc(), m, at);
  if (!Edited(edit, m, at)) undo_.DropLast();
}

void LoomisWoodWindow::AssignCurrentAtPeak() {
  if (Busy() || current_ < 0 || current_ >= static_cast<int>(members_.size())) return;
  const app::LoomisWoodMember m = members_[static_cast<std::size_t>(current_)];
  // Looks for the nearest peak within the series' half-width; without one, no undo entry is made.
  const std::optional<double> peak = app::NearestPeak(doc(), m, app::HalfWidthOf(doc(), series_));
  if (!peak) {
    Say(QStringLiteral("No peak of the measured traces lies within this strip."));
    return;
  }
  undo_.Push(doc(), false);
  if (!Edited(app::AssignMember(doc(), m, *peak), m, *peak)) undo_.DropLast();
}

void LoomisWoodWindow::DeleteCurrent() {
  if (Busy() || current_ < 0 || current_ >= static_cast<int>(members_.size())) return;
  const app::LoomisWoodMember m = members_[static_cast<std::size_t>(current_)];
  undo_.Push(doc(), false);
  // 0.0 is only passed to Edited; the messages for a removal do not show it.
  if (!Edited(app::RemoveMember(doc(), m), m, 0.0)) undo_.DropLast();
}

bool LoomisWoodWindow::Fit() {
  if (Busy()) return false;
  CKestrelDoc &d = doc();
  const app::CommandState state = dialogs::StartFitState(d);
  // A disabled fit shows StartFitState's reason and pushes nothing.
  if (!state.enabled) {
    Say(QString::fromStdString(state.reason));
    return false;
  }
  // Pushed as a fit before the command, so Undo can take the whole fit back and announce both
  // constants and assignments.
  undo_.Push(d, true);
  const bool accepted = dialogs::StartFitCommand(this, d, askFit);
  if (!accepted) {
    undo_.DropLast();
    Say(QStringLiteral("The fit was not accepted; the constants are as they were."));
    // A Display change makes the views repaint even though nothing was kept.
    document_->Changed(Change::Display);
    return false;
  }
  Say(QStringLiteral("Fit accepted: rms %1").arg(Number(d.RmsResidual())));
  document_->Changed(kConstantsAndAssignment);
  return true;
}

bool LoomisWoodWindow::Undo() {
  if (Busy()) return false;
  CKestrelDoc &d = doc();
  // The window's own edits and fits are undone first; only when its stack is empty does the
  // document's own undo of the constants take over.
  if (undo_.CanUndo()) {
    const bool fit = undo_.LastWasFit();
    undo_.Undo(d);
    Say(fit ? QStringLiteral("The fit was taken back.")
            : QStringLiteral("The last assignment edit was taken back."));
    // A fit changed both constants and assignments, a plain edit only assignments, so the change
    // mask follows the kind of entry.
    document_->Changed(fit ? kConstantsAndAssignment : static_cast<unsigned>(Change::Assignment));
    return true;
  }
  if (d.CanUndoConstants()) {
    d.UndoConstants();
    Say(QStringLiteral("The last change of the constants was taken back."));
    document_->Changed(Change::Constants);
    return true;
  }
  Say(QStringLiteral("There is nothing to undo."));
  return false;
}

}  // namespace kestrel::ui
