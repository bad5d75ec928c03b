// CKestrelView: the spectrum view of one document window. It owns its view
// state, paints the document through the plot renderer and turns mouse and
// key events into the gestures of the view logic.
#pragma once

#include <QWidget>
#include <functional>

#include "render/view_state.h"
#include "ui/command_target.h"
#include "ui/view_logic.h"

class QPrinter;
class QDialog;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

class CChildFrame;
class KestrelDocument;

class CKestrelView : public QWidget, public CommandTarget {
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

  bool UpdateCommand(int id, CommandState &state) override;
  bool ExecuteCommand(int id) override;

  // Runs a modal dialog of the view and returns its result; tests replace
  // it to answer without a user.
  std::function<int(QDialog &)> runDialog;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;

 private:
  void Repaint();
  void Step(double direction);
  void Pick(const PickRequest &request);
  void ShowContextMenu(const QPoint &globalPos, bool nearLine);
  void ShowAssign();
  void EditConstants();
  void ChooseViewWindow();
  void Print();
  void PrintPreview();
  void ExportPicture();
  // Runs the calculation that a paint found missing, outside the paint.
  void CalculateForFirstPaint();
  CommandState StateOf(int id);
  void Execute(int id);

  KestrelDocument *document_;
  CChildFrame *frame_ = nullptr;
  CommandRouter *router_ = nullptr;
  ViewState state_;
  int listenerId_ = 0;
  // A calculation that the document refused (no model) is not retried at
  // every paint, only after the document changes.
  bool calculationRefused_ = false;
  bool calculationQueued_ = false;
  // The double click of Qt comes between a press and a release; the pick
  // runs at that release, so that the release cannot count as a click.
  bool pickOnRelease_ = false;
  PickRequest pendingPick_;
  bool acuteShown_ = false;
  int cursorKey_ = -1;
};

}  // namespace kestrel::ui
