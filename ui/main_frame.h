// CMainFrame: the main window with its menu bar, main toolbar, status bar
// and the area that holds the document windows. It owns one QAction per
// command of the registry, bound once, and refreshes their states when a
// document, a view or the active window changes; nothing is polled.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <vector>

#include "ui/commands.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace kestrel::ui {

class CChildFrame;
class CKestrelApp;
class CKestrelView;
class KestrelDocument;

class CMainFrame : public QMainWindow, public CommandRouter {
  Q_OBJECT
 public:
  explicit CMainFrame(CKestrelApp *app);
  ~CMainFrame() override;

  // Opens a new window on document and activates it.
  CChildFrame *AddFrame(KestrelDocument *document);
  CChildFrame *ActiveFrame() const;
  CKestrelView *ActiveView() const;
  std::vector<CChildFrame *> Frames() const;
  QMdiArea *mdiArea() const { return mdi_; }

  QAction *Action(int id) const;
  // The menus of the bar as shown now (128 without a document, 129 with one).
  int MenuId() const { return menuId_; }
  QStringList MenuTitles() const;

  // Recomputes every action's enabled and checked state, the panes of every
  // window and the message pane. Runs after a command, when a document or a
  // view reports a change and when another window becomes active.
  void UpdateCommandUI();
  // How many times the commands were refreshed (for tests that check that
  // nothing refreshes without a cause).
  int RefreshCount() const { return refreshCount_; }
  void RebuildRecentFiles(const QStringList &files);

  // What the active window gives the commands to act on.
  CommandContext Context() const;
  CommandState RouteUpdate(int id) override;
  void RouteExecute(int id) override;

  bool ToolBarShown() const;
  void ShowToolBar(bool shown);
  bool StatusBarShown() const;
  void ShowStatusBar(bool shown);
  void Cascade();
  void Tile();
  void ArrangeIcons();
  // A line in the message pane until the next command.
  void ShowHint(const QString &text);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void ShowMenu(int id);
  void OnSubWindowActivated(QMdiSubWindow *window);
  void UpdateIndicators();

  CKestrelApp *app_;
  QMdiArea *mdi_ = nullptr;
  QToolBar *toolBar_ = nullptr;
  std::map<int, QAction *> actions_;
  std::vector<QMenu *> menus128_, menus129_;
  QMenu *windowMenu_ = nullptr;
  int menuId_ = 0;
  QLabel *message_ = nullptr;
  QLabel *capsLock_ = nullptr;
  QLabel *numLock_ = nullptr;
  QLabel *scrollLock_ = nullptr;
  bool caps_ = false, num_ = false, scroll_ = false;
  bool refreshing_ = false;
  int refreshCount_ = 0;
  QString hint_;
};

// The About box: caption "About Kestrel", the application icon, two lines
// of credit and OK.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget *parent = nullptr);
};

}  // namespace kestrel::ui
