// The small dialogs of the view and the document: plot offset and scale,
// the transition buffer's size, the plot title and the simulated trace's
// colour. Each works on copies and hands its values back on OK.
#pragma once

#include <QDialog>
#include <QString>

#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QRadioButton;

namespace kestrel {
class CKestrelDoc;
class MessageSink;
}  // namespace kestrel

namespace kestrel::dialogs {

class IntField;

// "Dialog" with "Y-offset:" and "Y-scale:", both fractions of the view height.
class CPlotOffsetDlg : public TwoNumberDlg {
  Q_OBJECT
 public:
  CPlotOffsetDlg(double offset, double scale, MessageSink &messages,
                 const CKestrelDoc *colors = nullptr, QWidget *parent = nullptr);
  double offset() const { return first(); }
  double scale() const { return second(); }
  DoubleField *offsetField() const { return firstField(); }
  DoubleField *scaleField() const { return secondField(); }
};

// "Dialog" with "Allocate memory": the transition buffer's capacity.
class CMemoryDlg : public QDialog {
  Q_OBJECT
 public:
  CMemoryDlg(int memorySize, MessageSink &messages, const CKestrelDoc *colors = nullptr,
             QWidget *parent = nullptr);
  int memorySize() const { return memorySize_; }
  IntField *sizeField() const { return sizeField_; }
  void accept() override;

 private:
  MessageSink &messages_;
  IntField *sizeField_;
  int memorySize_;
};

// "Plot title": the title text and its height in percent.
class CPlotTitleDlg : public QDialog {
  Q_OBJECT
 public:
  CPlotTitleDlg(const QString &title, double position, MessageSink &messages,
                const CKestrelDoc *colors = nullptr, QWidget *parent = nullptr);
  QString title() const { return title_; }
  double position() const { return position_; }
  QLineEdit *titleField() const { return titleField_; }
  DoubleField *positionField() const { return positionField_; }
  void accept() override;

 private:
  MessageSink &messages_;
  QLineEdit *titleField_;
  DoubleField *positionField_;
  QString title_;
  double position_;
};

// "Choose the color": Black, Green, Red, Blue for colorIndex 1 to 4.
class CColorChoiceDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CColorChoiceDlg(int colorIndex, const CKestrelDoc *colors = nullptr,
                           QWidget *parent = nullptr);
  int colorIndex() const { return colorIndex_; }
  // The button of colour index 1 to 4.
  QRadioButton *button(int index) const { return buttons_[index - 1]; }

 private:
  QRadioButton *buttons_[4] = {};
  int colorIndex_;
};

// Commands 32815 and 32816: the theoretical or experimental offset and scale
// of a view. True on OK, with both values stored (the view repaints).
bool PlotOffsetCommand(QWidget *parent, const CKestrelDoc &doc, MessageSink &messages,
                       double &offset, double &scale);
// Command 32821: memorySize on OK; no recalculation and no repaint.
bool MemoryCommand(QWidget *parent, CKestrelDoc &doc);
// Command 32831: plotTitle and titlePosition on OK, then every view repaints.
bool PlotTitleCommand(QWidget *parent, CKestrelDoc &doc);
// Command 32774: colorIndex on OK; every view repaints after OK and Cancel.
bool ColorCommand(QWidget *parent, CKestrelDoc &doc);

}  // namespace kestrel::dialogs
