/*
 * Sets up the main window: a multiple-document area of document frames with menus, toolbar and
 * status bar, all driven by the shared command table. CreateActions makes one QAction per command.
 * The menus, the toolbar and each frame's view buttons then reuse those actions by id. Two menu
 * sets are built once, 128 with no document and 129 with one active, and ShowMenu swaps them on
 * the bar. Triggering an action goes through RouteExecute, which runs the command in the active
 * frame's context. UpdateCommandUI then rewrites every action's enabled, checked and prompt state
 * from StateOf, refreshes each frame's panes and picks the message-pane text. It runs whenever a
 * menu opens, a document or view reports a change, or the active sub-window changes. An
 * application-wide event filter follows the lock keys for the status indicators.
 */
#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "document/document.h"
#include "ui/artwork.h"
#include "ui/child_frame.h"
#include "ui/commands.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"

namespace kestrel::ui {
namespace {

// The command's own prompt, "status text\ntooltip", kept on its action.
const char *kPromptProperty = "kestrelPrompt";

// A disabled command that can say why tells it in its tooltip and as its
// status prompt, so that a greyed button is no riddle; once enabled it
// shows its own prompt again.
void ShowReason(QAction *action, const std::string &reason) {
  // The prompt stored at creation is split at its first newline: "Save\nSave the file" gives
  // status "Save" and tip "Save the file". A prompt without a newline serves as both.
  const QString prompt = action->property(kPromptProperty).toString();
  const int nl = prompt.indexOf('\n');
  QString status = nl < 0 ? prompt : prompt.left(nl);
  QString tip = nl < 0 ? prompt : prompt.mid(nl + 1);
  // With a reason, the status line becomes the reason alone and the tip keeps the prompt with the
  // reason on a new line. With an empty reason both go back to the stored prompt.
  if (!reason.empty()) {
    status = QString::fromStdString(reason);
    tip += QStringLiteral("\n") + status;
  }
  // UpdateCommandUI calls this for every action on every refresh, so each value is set only when
  // it differs.
  if (action->statusTip() != status) action->setStatusTip(status);
  if (action->toolTip() != tip) action->setToolTip(tip);
}

// Shown in the message pane while no command prompt is.
const char *kIdleMessage = "Kestrel, Vantor's Group: rotationally resolved spectra";
// Shown instead while picked lines wait for the click that gives their
// measured position: nothing else tells a new user that a click is due.
const char *kPositionPrompt = "Click the measured position of the picked lines";

// The width fits the widest label, "SCRL", plus 10 pixels, so all three indicators have the same
// size.
QLabel *Indicator(const char *text) {
  auto *label = new QLabel(QString::fromLatin1(text));
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
  return label;
}

}  // namespace

// Actions must exist before the menus and the toolbar, which fetch them by id through Action. The
// frame starts on the no-document menus.
CMainFrame::CMainFrame(CKestrelApp *app) : app_(app) {
  setWindowTitle(QStringLiteral("Kestrel"));
  setWindowIcon(ApplicationIcon());
  setAcceptDrops(true);
  mdi_ = new QMdiArea;
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  ShowMenu(128);
  connect(mdi_, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
  qApp->installEventFilter(this);
  resize(1100, 750);
  UpdateCommandUI();
}

// The frame stops filtering application events before anything else is torn down.
CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  // Close the document windows while this frame is complete.
  for (QMdiSubWindow *w : mdi_->subWindowList()) delete w;
}

// Null for an id without an action, such as the two dynamic commands CreateActions skips.
QAction *CMainFrame::Action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Each action belongs to the frame and carries its id in data(). The id is captured by value in
// the trigger lambda, so every trigger reaches RouteExecute with its own command.
void CMainFrame::CreateActions() {
  for (const Command &info : AllCommands()) {
    // No action is made for these two ids, so Action returns null for them.
    if (info.id == cmd::kDynamicConstant || info.id == cmd::kDynamicState) continue;
    const QString prompt = QString::fromUtf8(info.prompt);
    const int nl = prompt.indexOf('\n');
    auto *action = new QAction(QString::fromUtf8(info.text), this);
    action->setStatusTip(nl < 0 ? prompt : prompt.left(nl));
    action->setToolTip(nl < 0 ? prompt : prompt.mid(nl + 1));
    // The full prompt is kept so that ShowReason can restore it after a reason has replaced it.
    action->setProperty(kPromptProperty, prompt);
    action->setCheckable(info.checkable);
    // The key string may hold several sequences; each becomes a shortcut of the same action.
    action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(info.keys)));
    action->setData(info.id);
    const QIcon icon = CommandIcon(info.id);
    if (!icon.isNull()) {
      action->setIcon(icon);
      // The icon shows on the toolbar but not in the menus.
      action->setIconVisibleInMenu(false);
    }
    const int id = info.id;
    connect(action, &QAction::triggered, this, [this, id] { RouteExecute(id); });
    actions_[id] = action;
  }
  // Keys without a menu item still need a place to live.
  addAction(Action(cmd::kNextPane));
  addAction(Action(cmd::kPrevPane));
}

// Each menu refreshes the command states just before it opens, so its items are current whatever
// happened since the last refresh.
void CMainFrame::CreateMenus() {
  auto menu = [this](const char *title) {
    auto *m = new QMenu(QString::fromUtf8(title), this);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    return m;
  };
  auto add = [this](QMenu *m, std::initializer_list<int> ids) {
    for (int id : ids) {
      // An id of 0 in these lists stands for a separator, not a command.
      if (id == 0)
        m->addSeparator();
      else
        m->addAction(Action(id));
    }
  };
  // Every recent-file slot is added; RebuildRecentFiles decides which ones show and what they say.
  auto recent = [&](QMenu *m) {
    for (int i = 0; i < cmd::kFileMruCount; ++i) m->addAction(Action(cmd::kFileMruFirst + i));
  };

  // Menu 128: no document.
  QMenu *file0 = menu("&File");
  add(file0, {cmd::kFileNew, cmd::kFileOpen, cmd::kFilePrintSetup, 0});
  recent(file0);
  add(file0, {0, cmd::kAppExit});
  QMenu *view0 = menu("&View");
  add(view0, {cmd::kViewToolbar, cmd::kViewStatusBar});
  QMenu *help0 = menu("&Help");
  add(help0, {cmd::kHelpManual, cmd::kAppAbout});
  menus128_ = {file0, view0, help0};

  // Menu 129: a document is active.
  QMenu *file = menu("&File");
  add(file, {cmd::kFileNew, cmd::kFileOpen, cmd::kFileClose, cmd::kFileSave, cmd::kFileSaveAs, 0,
             cmd::kImportData, cmd::kAddCatalogue, cmd::kCatalogueOverlays});
  QMenu *exportMenu = file->addMenu(QStringLiteral("&Export simulation"));
  add(exportMenu, {cmd::kExportSpectrum, cmd::kExportStickPlot});
  add(file, {cmd::kExportAssignment, cmd::kExportPicture, 0, cmd::kFilePrint,
             cmd::kFilePrintPreview, cmd::kFilePrintSetup, 0});
  recent(file);
  add(file, {0, cmd::kAppExit});

  QMenu *edit = menu("&Edit");
  add(edit, {cmd::kEditUndo, 0, cmd::kEditCopy, 0,
             cmd::kEditAssignment, cmd::kClearAssignment, cmd::kMemory, cmd::kAcuteCursor});
  QMenu *colours = edit->addMenu(QStringLiteral("Custom Colors"));
  add(colours, {cmd::kDialogColor, cmd::kTextColor, cmd::kControlColor, cmd::kViewColor, 0,
                cmd::kSetDefaultColors});

  QMenu *view = menu("&View");
  add(view, {cmd::kViewToolbar, cmd::kViewStatusBar, 0, cmd::kShowSticks, cmd::kRemoveSticks,
             cmd::kPlotTag, cmd::kAxesLabels, 0, cmd::kAllowZoom, cmd::kShowAllMode, cmd::kOverlap,
             cmd::kAutoYScaling, cmd::kSnapToPeaks, 0, cmd::kTheorOffset, cmd::kExperOffset,
             cmd::kGraphColor, cmd::kViewWindow, 0, cmd::kLoomisWood});

  QMenu *constants = menu("&Constants");
  add(constants, {cmd::kMolConstants, cmd::kParameters});
  QMenu *increment = constants->addMenu(QStringLiteral("&Increment"));
  add(increment, {cmd::kIncrement01Percent, cmd::kIncrement05Percent, cmd::kIncrement1Percent,
                  cmd::kIncrement5Percent, cmd::kIncrement001, cmd::kIncrement01});
  add(constants, {0, cmd::kQuickSimulation, cmd::kNormalSimulation});

  // "&File" has Alt+F already; the fit menu takes its next free letter.
  QMenu *fit = menu("F&it");
  add(fit, {cmd::kNormalDerivatives, cmd::kNumericalDerivatives, cmd::kFitSettings, 0});
  QMenu *capture = fit->addMenu(QStringLiteral("Assignment capture"));
  add(capture, {cmd::kCaptureDefault, cmd::kCaptureEnergyOrdered, cmd::kCaptureWavefunctionLinear,
                cmd::kCaptureWavefunctionSquare});

  windowMenu_ = menu("&Window");
  // The Window menu is rebuilt each time it opens: the four fixed commands, then one checkable
  // entry per sub-window, numbered from 1 in the area's order. The entry of the active window is
  // checked.
  connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
    windowMenu_->clear();
    for (int id : {cmd::kWindowNew, cmd::kWindowCascade, cmd::kWindowTile, cmd::kWindowArrange})
      windowMenu_->addAction(Action(id));
    const QList<QMdiSubWindow *> windows = mdi_->subWindowList();
    if (!windows.isEmpty()) windowMenu_->addSeparator();
    int n = 0;
    for (QMdiSubWindow *w : windows) {
      QAction *a = windowMenu_->addAction(QString("&%1 %2").arg(++n).arg(w->windowTitle()));
      a->setCheckable(true);
      a->setChecked(w == mdi_->activeSubWindow());
      // Choosing an entry activates the sub-window captured when the menu was built.
      connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
    }
  });
  QMenu *help = menu("&Help");
  add(help, {cmd::kHelpManual, cmd::kAppAbout});
  menus129_ = {file, edit, view, constants, fit, windowMenu_, help};
}

void CMainFrame::CreateToolBar() {
  toolBar_ = addToolBar(QStringLiteral("Toolbar"));
  toolBar_->setObjectName("MainToolBar");
  toolBar_->setMovable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  // The toolbar uses the same 0-as-separator convention as the menus.
  const int layout[] = {cmd::kFileNew,
                        cmd::kFileOpen,
                        cmd::kFileSave,
                        0,
                        cmd::kEditCopy,
                        0,
                        cmd::kFilePrint,
                        0,
                        cmd::kEditUndo,
                        cmd::kAcuteCursor,
                        cmd::kMolConstants,
                        cmd::kParameters,
                        0,
                        cmd::kEditAssignment,
                        cmd::kClearAssignment,
                        0,
                        cmd::kStartFit,
                        0,
                        cmd::kRecalculate,
                        cmd::kDeleteZeroIntensities,
                        cmd::kGetInfo,
                        cmd::kAppAbout};
  for (int id : layout) {
    if (id == 0)
      toolBar_->addSeparator();
    else
      toolBar_->addAction(Action(id));
  }
}

void CMainFrame::CreateStatusBar() {
  message_ = new QLabel(QString::fromUtf8(kIdleMessage));
  // The message pane stretches over the free width; the indicators stay at the right edge,
  // disabled meaning off.
  statusBar()->addWidget(message_, 1);
  capsLock_ = Indicator("CAP");
  numLock_ = Indicator("NUM");
  scrollLock_ = Indicator("SCRL");
  for (QLabel *l : {capsLock_, numLock_, scrollLock_}) {
    l->setEnabled(false);
    statusBar()->addPermanentWidget(l);
  }
}

void CMainFrame::ShowMenu(int id) {
  // UpdateCommandUI asks for menu 128 on every refresh with no window open, so an unchanged id
  // returns here without touching the bar.
  if (menuId_ == id) return;
  menuId_ = id;
  menuBar()->clear();
  for (QMenu *m : id == 128 ? menus128_ : menus129_) menuBar()->addMenu(m);
}

QStringList CMainFrame::MenuTitles() const {
  QStringList titles;
  for (QAction *a : menuBar()->actions()) titles << a->text();
  return titles;
}

// With two files, slots 1 and 2 read "&1 <path>" and "&2 <path>" and the rest are hidden. With
// none, only the first slot shows, as "Recent File".
void CMainFrame::RebuildRecentFiles(const QStringList &files) {
  for (int i = 0; i < cmd::kFileMruCount; ++i) {
    QAction *a = Action(cmd::kFileMruFirst + i);
    if (i < files.size()) {
      a->setText(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
      a->setVisible(true);
    } else {
      a->setText(QStringLiteral("Recent File"));
      // An empty list shows one disabled "Recent File" entry.
      a->setVisible(i == 0 && files.isEmpty());
    }
  }
  UpdateCommandUI();
}

// Each frame gets the shared view-button actions and routes its commands through this frame.
CChildFrame *CMainFrame::AddFrame(KestrelDocument *document) {
  auto *frame = new CChildFrame(document);
  frame->AddViewButtons({Action(cmd::kShowWhole), Action(cmd::kScaleToScreen), Action(cmd::kZoomIn),
                         Action(cmd::kZoomOut), Action(cmd::kUndoView)});
  frame->setRouter(this);
  // The commands follow what the document and the view report, nothing else.
  connect(document, &KestrelDocument::changed, this, &CMainFrame::UpdateCommandUI,
          Qt::UniqueConnection);
  connect(frame->view(), &CKestrelView::viewChanged, this, &CMainFrame::UpdateCommandUI);
  connect(frame->view(), &CKestrelView::hint, this, &CMainFrame::ShowHint);
  QMdiSubWindow *window = mdi_->addSubWindow(frame);
  // Closing the sub-window deletes it together with its frame and view.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowIcon(DocumentIcon());
  window->setWindowTitle(frame->windowTitle());
  window->showMaximized();
  mdi_->setActiveSubWindow(window);
  frame->view()->setFocus();
  // A second window changes the titles of the first (":1", ":2").
  emit document->titleChanged();
  return frame;
}

CChildFrame *CMainFrame::ActiveFrame() const {
  QMdiSubWindow *w = mdi_->activeSubWindow();
  if (w == nullptr) {
    // Without focus (another program is active) the area reports no active
    // window; the current one is still the one shown.
    w = mdi_->currentSubWindow();
  }
  // The active or current sub-window's content is expected to be a document frame; anything else
  // gives null.
  return w ? qobject_cast<CChildFrame *>(w->widget()) : nullptr;
}

CKestrelView *CMainFrame::ActiveView() const {
  CChildFrame *frame = ActiveFrame();
  return frame ? frame->view() : nullptr;
}

std::vector<CChildFrame *> CMainFrame::Frames() const {
  std::vector<CChildFrame *> frames;
  for (QMdiSubWindow *w : mdi_->subWindowList())
    if (auto *f = qobject_cast<CChildFrame *>(w->widget())) frames.push_back(f);
  return frames;
}

// A null window with sub-windows still open means the area lost focus, so the menus stay as they
// are. A null window with none open switches to menu 128.
void CMainFrame::OnSubWindowActivated(QMdiSubWindow *window) {
  CChildFrame *frame = window ? qobject_cast<CChildFrame *>(window->widget()) : nullptr;
  if (frame == nullptr && !mdi_->subWindowList().isEmpty()) return;
  ShowMenu(frame ? 129 : 128);
  // The caption stays "Kestrel": the area itself adds the name of a
  // maximised window to it, and setting it here as well would fight that.
  if (frame) frame->view()->setFocus();
  UpdateCommandUI();
}

CommandContext CMainFrame::Context() const {
  // With no frame the context holds only the application and this frame; the document and view
  // stay null.
  CommandContext context{app_, const_cast<CMainFrame *>(this), nullptr, nullptr};
  if (CChildFrame *frame = ActiveFrame()) {
    context.document = frame->document();
    context.view = frame->view();
  }
  return context;
}

CommandState CMainFrame::RouteUpdate(int id) {
  const Command *command = FindCommand(id);
  // An unknown id gives a default state.
  return command ? StateOf(*command, Context()) : CommandState{};
}

void CMainFrame::RouteExecute(int id) {
  const Command *command = FindCommand(id);
  // A command runs only when StateOf reports it enabled for the context of this moment, whatever
  // the action's enabled flag shows.
  if (command == nullptr || command->run == nullptr) return;
  const CommandContext context = Context();
  if (!StateOf(*command, context).enabled) return;
  hint_.clear();
  // The guarded pointer becomes null if the command deletes the document, so the change below is
  // then skipped.
  const QPointer<KestrelDocument> document = context.document;
  command->run(context);
  // Whatever the command changed of what a save writes marks the document
  // modified, also where the command had no more precise word for it.
  if (document) document->Changed(Change::Display);
  UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI() {
  // Setting actions or updating panes may emit signals that lead back here; the flag turns such
  // nested calls into no-ops.
  if (refreshing_) return;
  refreshing_ = true;
  ++refreshCount_;
  // Closing the last window brings back the no-document menus.
  if (mdi_->subWindowList().isEmpty()) ShowMenu(128);
  const CommandContext context = Context();
  for (auto &[id, action] : actions_) {
    const Command *command = FindCommand(id);
    const CommandState s = command ? StateOf(*command, context) : CommandState{};
    if (action->isEnabled() != s.enabled) action->setEnabled(s.enabled);
    ShowReason(action, s.enabled ? std::string() : s.reason);
    if (action->isCheckable() && action->isChecked() != s.checked) action->setChecked(s.checked);
  }
  for (CChildFrame *frame : Frames()) frame->UpdatePanes();
  const CKestrelView *view = ActiveView();
  // The message pane shows a pending hint first, then the position prompt while the active view's
  // document waits for a click, else the idle text.
  QString message = QString::fromUtf8(
      view != nullptr && view->doc().assignPending != 0 ? kPositionPrompt : kIdleMessage);
  if (!hint_.isEmpty()) message = hint_;
  if (message_->text() != message) message_->setText(message);
  UpdateIndicators();
  refreshing_ = false;
}

// A hint stays until it is cleared or a command runs, since RouteExecute empties hint_.
void CMainFrame::ShowHint(const QString &text) {
  hint_ = text;
  // An empty hint gives the message pane back to the usual prompt.
  message_->setText(text.isEmpty() ? QString::fromUtf8(kIdleMessage) : text);
  // Clearing a hint refreshes in full, so the position prompt returns when it is due.
  if (text.isEmpty()) UpdateCommandUI();
}

void CMainFrame::UpdateIndicators() {
  capsLock_->setEnabled(caps_);
  numLock_->setEnabled(num_);
  scrollLock_->setEnabled(scroll_);
}

bool CMainFrame::ToolBarShown() const { return !toolBar_->isHidden(); }
void CMainFrame::ShowToolBar(bool shown) { toolBar_->setVisible(shown); }
bool CMainFrame::StatusBarShown() const { return !statusBar()->isHidden(); }
void CMainFrame::ShowStatusBar(bool shown) { statusBar()->setVisible(shown); }
void CMainFrame::Cascade() { mdi_->cascadeSubWindows(); }
void CMainFrame::Tile() { mdi_->tileSubWindows(); }

// Two minimised windows 160 pixels wide land at x = 0 and x = 160, their bottoms on the viewport's
// bottom edge. Windows that are not minimised are skipped.
void CMainFrame::ArrangeIcons() {
  // Minimised windows line up along the bottom edge of the area.
  int x = 0;
  for (QMdiSubWindow *w : mdi_->subWindowList()) {
    if (!w->isMinimized()) continue;
    const QSize size = w->size();
    w->move(x, mdi_->viewport()->height() - size.height());
    x += size.width();
  }
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  // Documents are asked in turn; the first refusal cancels the close, and later documents are not
  // asked.
  for (KestrelDocument *d : app_->Documents()) {
    if (!d->SaveModified()) {
      event->ignore();
      return;
    }
  }
  // Every document has been saved or its changes given up: no second question.
  for (KestrelDocument *d : app_->Documents()) d->MarkClean();
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event) {
  // Only local files are opened, each as its own document; other URLs in the drop are passed over.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) app_->OpenDocument(url.toLocalFile());
  event->acceptProposedAction();
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event) {
  // Lock keys are followed as they are pressed; the state before the first
  // press is not known to a portable program and shows as off.
  if (event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Each fresh press flips the remembered state, and auto-repeat is ignored so that holding a
    // key does not flicker it.
    if (!key->isAutoRepeat()) {
      if (key->key() == Qt::Key_CapsLock) caps_ = !caps_;
      if (key->key() == Qt::Key_NumLock) num_ = !num_;
      if (key->key() == Qt::Key_ScrollLock) scroll_ = !scroll_;
      if (key->key() == Qt::Key_CapsLock || key->key() == Qt::Key_NumLock ||
          key->key() == Qt::Key_ScrollLock)
        UpdateIndicators();
    }
  }
  // The filter only watches; the base result decides delivery, so no key is consumed here.
  return QMainWindow::eventFilter(watched, event);
}

// The About box: the application icon at 48 by 48 beside two lines of text, with an OK button that
// accepts the dialog.
CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Kestrel"));
  setWindowIcon(ApplicationIcon());
  auto *icon = new QLabel;
  icon->setPixmap(ApplicationIcon().pixmap(48, 48));
  auto *text =
      new QLabel(QStringLiteral("Kestrel: simulation and fitting of rotationally resolved spectra\n"
                                "Vantor's Group, molecular spectroscopy laboratory"));
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace kestrel::ui
