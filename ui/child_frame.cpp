/*
 * Builds one document window: a spectrum view in the centre, a constant bar with two drop-down
 * lists, and a status bar of fixed-width panes. Fill fills the bar's lists from the document, and
 * ShowCurrent keeps their shown indices in step with it. A choice in either list goes to the
 * document through the constantChosen and stateChosen signals, and the keyboard focus then goes
 * back to the view. UpdatePanes reads each pane's text through PaneText from the document or the
 * view, and then refreshes the lists and the cursor. Closing the window asks the document to save
 * only when this is its last window and the close did not come through CloseWindow.
 */
#include "ui/child_frame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "document/document.h"
#include "ui/artwork.h"
#include "ui/commands.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"

namespace kestrel::ui {
namespace {

// The toolbar's empty slots after the two lists stay as a gap of that many
// button widths before the buttons.
constexpr int kGapSlots = 22;
constexpr int kSeparatorWidth = 8;

QStringList Items(const QComboBox *box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

void SetItems(QComboBox *box, const QStringList &items) {
  // The list is rebuilt only when its items differ, so an unchanged list keeps its current index.
  // The blocker keeps the rebuild from emitting the box's signals.
  if (Items(box) == items) return;
  const QSignalBlocker block(box);
  box->clear();
  box->addItems(items);
}

void ShowIndex(QComboBox *box, int index) {
  // While a list's drop-down is open, its shown index is left alone, so a refresh does not move it
  // under the user.
  if (box->view()->isVisible()) return;
  // An index past the end shows no item: dynConstIndex 5 with three names gives -1.
  if (index >= box->count()) index = -1;
  if (box->currentIndex() == index) return;
  const QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

}  // namespace

CConstantBar::CConstantBar(QWidget *parent) : QToolBar(QStringLiteral("Constants"), parent) {
  setObjectName("ConstantBar");
  constants_ = new QComboBox;
  constants_->setFixedWidth(80);
  constants_->setToolTip(QStringLiteral("Dynamic constant"));
  constants_->setStatusTip(QStringLiteral("Choose the constant stepped by the wheel"));
  // This is integer division: 150 / 16 gives 9 visible items, and 100 / 16 below gives 6.
  constants_->setMaxVisibleItems(150 / 16);
  constants_->view()->setMinimumWidth(160);
  states_ = new QComboBox;
  states_->setFixedWidth(110);
  states_->setToolTip(QStringLiteral("State"));
  states_->setStatusTip(QStringLiteral("Choose the state of the dynamic constant"));
  states_->setMaxVisibleItems(100 / 16);
  addWidget(constants_);
  addWidget(states_);
  auto *gap = new QWidget;
  // 22 slots of 8 pixels make a gap of 176 pixels.
  gap->setFixedWidth(kGapSlots * kSeparatorWidth);
  addWidget(gap);
  connect(constants_, &QComboBox::activated, this, &CConstantBar::constantChosen);
  connect(states_, &QComboBox::activated, this, &CConstantBar::stateChosen);
}

void CConstantBar::Fill(const CKestrelDoc &doc) {
  QStringList names;
  if (doc.HasModel()) {
    // The names come from the state type that the State list shows, excited or ground.
    const int type = doc.dynConstExcited ? doc.excitedType : doc.groundType;
    const int n = doc.model.ConNum(type);
    for (int i = 0; i < n; ++i) {
      const char *name = doc.model.ConName(type, i);
      // A null name still takes a row, so row i always stays constant i.
      names << QString::fromUtf8(name ? name : "");
    }
  }
  SetItems(constants_, names);
  QStringList states{QStringLiteral("Ground State")};
  // In microwave mode the State list holds only the ground state, so an excited index of 1 is past
  // the end and ShowIndex shows no item.
  if (!doc.microwave) states << QStringLiteral("Excited State");
  SetItems(states_, states);
  ShowCurrent(doc);
}

void CConstantBar::ShowCurrent(const CKestrelDoc &doc) {
  ShowIndex(constants_, doc.dynConstIndex);
  ShowIndex(states_, doc.dynConstExcited ? 1 : 0);
}

CChildFrame::CChildFrame(KestrelDocument *document, QWidget *parent)
    : QMainWindow(parent), document_(document) {
  setWindowIcon(DocumentIcon());
  view_ = new CKestrelView(document, this);
  view_->setFrame(this);
  setCentralWidget(view_);

  bar_ = new CConstantBar(this);
  addToolBar(Qt::TopToolBarArea, bar_);
  // After a choice the keys go back to the view, where the arrows step the
  // constant just chosen.
  connect(bar_, &CConstantBar::constantChosen, this, [this](int index) {
    document_->SelectDynamicConstant(index);
    view_->setFocus();
  });
  connect(bar_, &CConstantBar::stateChosen, this, [this](int index) {
    document_->SelectDynamicState(index);
    view_->setFocus();
  });

  QStatusBar *status = statusBar();
  status->setSizeGripEnabled(false);
  for (int i = 0; i < kPaneCount; ++i) {
    auto *label = new QLabel(QString::fromLatin1(kPanePlaceholders[i]));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Each pane is fixed at the width of its placeholder text plus 8 pixels, so a change of text
    // does not resize the status bar.
    const int width = label->fontMetrics().horizontalAdvance(label->text()) + 8;
    label->setFixedWidth(width);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    status->addWidget(label, 0);
    panes_[static_cast<std::size_t>(i)] = label;
  }
  auto updateTitle = [this] {
    const std::size_t n = document_->views().size();
    QString title = document_->title();
    if (n > 1) {
      const auto &views = document_->views();
      const auto at = std::find(views.begin(), views.end(), view_);
      // With several views, the title gets this view's 1-based place among the document's views:
      // the second of two views gets ":2" after the document's title.
      title += QString(":%1").arg(at - views.begin() + 1);
    }
    setWindowTitle(title);
    // The parent widget, when there is one, is given the same title.
    if (parentWidget()) parentWidget()->setWindowTitle(title);
  };
  connect(document_, &KestrelDocument::titleChanged, this, updateTitle);
  updateTitle();
  RefillConstantBar();
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::AddViewButtons(const std::array<QAction *, 5> &actions) {
  for (QAction *a : actions) bar_->addAction(a);
}

void CChildFrame::setRouter(CommandRouter *router) { view_->setRouter(router); }

void CChildFrame::RefillConstantBar() { bar_->Fill(document_->doc()); }

QString CChildFrame::PaneText(int pane) const {
  const CKestrelDoc &d = document_->doc();
  switch (pane) {
    case kFrequencyPane:
      return view_->FrequencyPaneText();
    case kDynamicConstantPane:
      return QString::fromStdString(d.DynamicConstantStatus());
    case kModePane:
      return view_->ModePaneText();
    case kIncrementPane:
      return QString::fromStdString(d.IncrementStatus());
    case kAssignedPane:
      return QString::fromStdString(d.AssignedStatus());
    case kResidualPane:
      return QString::fromStdString(d.ResidualStatus());
    case kModelPane:
      return view_->ModelPaneText();
    default:
      return {};
  }
}

void CChildFrame::UpdatePanes() {
  for (int i = 0; i < kPaneCount; ++i) {
    QLabel *label = panes_[static_cast<std::size_t>(i)];
    const QString text = PaneText(i);
    // Setting only a changed text avoids repainting the panes that stay the same.
    if (label->text() != text) label->setText(text);
  }
  bar_->ShowCurrent(document_->doc());
  view_->UpdateCursor();
}

void CChildFrame::UpdateFrequencyPane() {
  QLabel *label = panes_[kFrequencyPane];
  const QString text = PaneText(kFrequencyPane);
  if (label->text() != text) label->setText(text);
}

void CChildFrame::CloseWindow() {
  // closing_ tells closeEvent that the document has already been dealt with, so no save question
  // follows.
  closing_ = true;
  // With a parent, the parent widget is closed rather than this window alone.
  if (parentWidget())
    parentWidget()->close();
  else
    close();
}

void CChildFrame::closeEvent(QCloseEvent *event) {
  // Closing the document's last window closes the document, which may ask
  // to save it first.
  if (!closing_ && document_->views().size() == 1 && !document_->SaveModified()) {
    // When SaveModified returns false, for example after a cancelled save question, the window
    // stays open. A window that is not the document's last closes without asking.
    event->ignore();
    return;
  }
  event->accept();
}

bool CChildFrame::event(QEvent *event) {
  // Command prompts belong in the main window's message pane, not among
  // the document's panes.
  if (event->type() == QEvent::StatusTip) {
    QWidget *top = window();
    // The tip is passed on only when the top-level window is another window. Returning true in
    // every case keeps QMainWindow from showing the tip over this window's panes.
    if (parentWidget() && top != this) QApplication::sendEvent(top, event);
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace kestrel::ui
