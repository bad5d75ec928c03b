// The Loomis-Wood window of a document (View > "Loomis-Wood..."): a series
// chosen by its text (app/loomis_wood.h), its strips stacked below, and the
// assignment by one click per line.
//
// A click in a strip assigns that strip's member at the clicked position
// (the nearest peak top within a few pixels when "Snap to peaks" is on),
// or moves its measured position when it has one; Delete removes it; Up and
// Down (and Page Up, Page Down) move between strips; Enter assigns the
// current strip's member at the peak nearest to its calculated position.
// "Fit" runs the document's fit and shows its report; Undo (Ctrl+Z) takes
// back the last assignment edit or accepted fit made here, and, with
// nothing of its own left, the document's last change of the constants.
// The strips follow every change of the document: a wheel step, an
// accepted fit or an edit made elsewhere re-centres them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/loomis_wood.h"
#include "render/loomis_wood.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

class KestrelDocument;
class LoomisWoodWindow;

// The drawing of the strips, with the mouse and the keyboard.
class LoomisWoodStrips : public QWidget {
  Q_OBJECT
 public:
  explicit LoomisWoodStrips(LoomisWoodWindow &window);
  QSize sizeHint() const override { return {900, 600}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  LoomisWoodWindow &window_;
};

class LoomisWoodWindow : public QWidget {
  Q_OBJECT
 public:
  // The window of the document, made when it has none yet, shown and raised.
  static LoomisWoodWindow *Open(KestrelDocument *document);
  // The document's window, or null.
  static LoomisWoodWindow *Of(const KestrelDocument *document);

  explicit LoomisWoodWindow(KestrelDocument *document, QWidget *parent = nullptr);
  ~LoomisWoodWindow() override;

  KestrelDocument *document() const { return document_; }
  CKestrelDoc &doc() const;

  // Reads the series text; false, with the reason shown, when it is refused.
  bool SetSeries(const QString &text);
  const app::LoomisWoodSeries &series() const { return series_; }
  const std::vector<app::LoomisWoodMember> &members() const { return members_; }
  // The strips' layout as last drawn (its size is the strip area's).
  render::LoomisWoodLayout Layout() const;
  int current() const { return current_; }
  void SetCurrent(int member);
  bool snapping() const;

  // The user's gestures, in the strip area's pixels.
  void ClickAt(QPoint p);
  void AssignCurrentAtPeak();
  void DeleteCurrent();
  // "Fit": the document's fit with its report; true when a fit was accepted.
  bool Fit();
  // Undo: true when something was taken back.
  bool Undo();
  // The last message of the window ("J'' = 5 assigned at ...").
  QString message() const;

  // Replaces the report dialog of "Fit" (scripted runs): given the report,
  // returns true to accept the fit.
  std::function<bool(const QString &report)> askFit;

 private:
  friend class LoomisWoodStrips;
  // A closed window is no longer the document's, even before it is deleted.
  void closeEvent(QCloseEvent *event) override;
  void Unregister();
  // Members anew from the document, then a repaint.
  void Refresh();
  void Say(const QString &text);
  void ScrollTo(int member);
  // The edit made, reported to the document; false when nothing changed.
  bool Edited(app::MemberEdit edit, const app::LoomisWoodMember &m, double at);
  bool Busy() const;

  KestrelDocument *document_;
  app::LoomisWoodSeries series_;
  bool haveSeries_ = false;
  std::vector<app::LoomisWoodMember> members_;
  app::AssignmentUndo undo_;
  int current_ = -1;
  int firstStrip_ = 0;
  int stripHeight_ = 48;

  QLineEdit *seriesEdit_;
  QLabel *halfWidthLabel_;
  QCheckBox *snap_;
  QPushButton *fitButton_;
  QPushButton *undoButton_;
  LoomisWoodStrips *strips_;
  QScrollBar *scroll_;
  QLabel *status_;
};

}  // namespace kestrel::ui
