// CChildFrame: one document window, holding a spectrum view, the constant
// bar and the seven-pane status bar. CConstantBar: the "Dynamic constant"
// and "State" lists and the five view buttons.
#pragma once

#include <QMainWindow>
#include <QToolBar>
#include <array>

#include "ui/commands.h"

class QComboBox;
class QLabel;
class QAction;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

class CKestrelView;
class KestrelDocument;

class CConstantBar : public QToolBar {
  Q_OBJECT
 public:
  explicit CConstantBar(QWidget *parent = nullptr);

  // Clears and refills both lists from the document: the constant names of
  // the dynamic constant's state type, and "Ground State" with "Excited
  // State" unless in microwave mode.
  void Fill(const CKestrelDoc &doc);
  // Shows the document's current indices, except in a list that is open.
  void ShowCurrent(const CKestrelDoc &doc);

  QComboBox *constantList() const { return constants_; }
  QComboBox *stateList() const { return states_; }

 signals:
  void constantChosen(int index);
  void stateChosen(int index);

 private:
  QComboBox *constants_;
  QComboBox *states_;
};

class CChildFrame : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window around a new view of document.
  CChildFrame(KestrelDocument *document, QWidget *parent = nullptr);
  ~CChildFrame() override;

  CKestrelView *view() const { return view_; }
  KestrelDocument *document() const { return document_; }
  CConstantBar *constantBar() const { return bar_; }

  // The five view buttons of the constant bar are the main window's
  // actions, shared with everything else that sends those commands.
  void AddViewButtons(const std::array<QAction *, 5> &actions);
  void RefillConstantBar();
  // Refreshes the panes and the lists from the document and the view.
  void UpdatePanes();
  // Refreshes the pane of the frequency under the mouse only.
  void UpdateFrequencyPane();
  // The text of pane (a Pane).
  QString PaneText(int pane) const;
  // Closes the window without asking (the document has been dealt with).
  void CloseWindow();
  void setRouter(CommandRouter *router);

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool event(QEvent *event) override;

 private:
  KestrelDocument *document_;
  CKestrelView *view_;
  CConstantBar *bar_;
  std::array<QLabel *, kPaneCount> panes_{};
  bool closing_ = false;
};

}  // namespace kestrel::ui
