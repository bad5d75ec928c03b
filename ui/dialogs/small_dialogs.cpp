/*
 * Runs the small dialogs for plot offset and scale, memory size, plot title and trace colour, plus
 * the command functions that show them. Each constructor copies the passed values into its fields.
 * accept() reads the fields and, when a read yields no value, returns with the dialog still open
 * and the stored values unchanged; otherwise it updates the members and closes. The command
 * functions run a dialog modally and, only on OK, hand its values to the caller or to the app
 * setters.
 */
#include "ui/dialogs/small_dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/document_settings.h"
#include "document/document.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

CPlotOffsetDlg::CPlotOffsetDlg(double offset, double scale, MessageSink &messages,
                               const CKestrelDoc *colors, QWidget *parent)
    : TwoNumberDlg(QStringLiteral("Dialog"), QStringLiteral("Y-offset:"), offset,
                   QStringLiteral("Y-scale:"), scale, messages, colors, parent) {
  // Offset and scale share one range, app::kPlotOffsetMin to app::kPlotOffsetMax, so neither field
  // can take a value the other could not.
  for (DoubleField *f : {offsetField(), scaleField()})
    f->SetRange(app::kPlotOffsetMin, app::kPlotOffsetMax);
}

CMemoryDlg::CMemoryDlg(int memorySize, MessageSink &messages, const CKestrelDoc *colors,
                       QWidget *parent)
    : QDialog(parent), messages_(messages), memorySize_(memorySize) {
  setWindowTitle(QStringLiteral("Dialog"));
  sizeField_ = new IntField(this);
  NameControl(sizeField_, "size", 1023);
  sizeField_->SetRange(app::kMemoryMin, app::kMemoryMax);
  sizeField_->SetValue(memorySize);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Allocate memory"), this));
  layout->addWidget(sizeField_);
  layout->addWidget(new QLabel(QStringLiteral("needed for calculations(base is 10000)"), this));
  layout->addLayout(OkCancel(this));
  PrepareDialog(this, colors);
}

// A failed read leaves memorySize_ at the value the dialog was opened with, so memorySize() never
// reports an entry that was not accepted.
void CMemoryDlg::accept() {
  const std::optional<int> v = sizeField_->Read(messages_);
  if (!v) return;
  memorySize_ = *v;
  QDialog::accept();
}

CPlotTitleDlg::CPlotTitleDlg(const QString &title, double position, MessageSink &messages,
                             const CKestrelDoc *colors, QWidget *parent)
    : QDialog(parent), messages_(messages), title_(title), position_(position) {
  setWindowTitle(QStringLiteral("Plot title"));
  titleField_ = new QLineEdit(title, this);
  NameControl(titleField_, "title", 1023);
  titleField_->setMinimumWidth(280);
  positionField_ = new DoubleField(this);
  NameControl(positionField_, "position", 1024);
  positionField_->SetRange(app::kTitlePositionMin, app::kTitlePositionMax);
  positionField_->SetValue(position);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Plot title"), this), 0, 0, 1, 2);
  grid->addWidget(titleField_, 1, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Title position (%)"), this), 2, 0);
  grid->addWidget(positionField_, 2, 1);
  grid->addLayout(OkCancel(this), 3, 0, 1, 2);
  PrepareDialog(this, colors);
}

// The position is read before the title is taken, so a refused position leaves both title_ and
// position_ untouched and the dialog open.
void CPlotTitleDlg::accept() {
  const std::optional<double> position = positionField_->Read(messages_);
  if (!position) return;
  title_ = titleField_->text();
  position_ = *position;
  QDialog::accept();
}

// The clamp keeps colorIndex_ in 1 to 4, so the index into buttons_ below is always 0 to 3; for
// example, 0 or 7 both become 1.
CColorChoiceDlg::CColorChoiceDlg(int colorIndex, const CKestrelDoc *colors, QWidget *parent)
    : QDialog(parent), colorIndex_(colorIndex >= 2 && colorIndex <= 4 ? colorIndex : 1) {
  setWindowTitle(QStringLiteral("Choose the color"));
  auto *group = new QGroupBox(QStringLiteral("Graph color"), this);
  auto *groupLayout = new QVBoxLayout(group);
  auto *exclusive = new QButtonGroup(this);
  const char *names[4] = {"Black", "Green", "Red", "Blue"};
  const char *controlNames[4] = {"black", "green", "red", "blue"};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QRadioButton(QString::fromLatin1(names[i]), group);
    NameControl(buttons_[i], controlNames[i], 1005 + i);
    // Button ids are i + 1, so an id from the group is already a colour index: Red, at i = 2, has
    // id 3.
    exclusive->addButton(buttons_[i], i + 1);
    groupLayout->addWidget(buttons_[i]);
  }
  // Any index but green, red or blue shows, and is taken, as black.
  buttons_[colorIndex_ - 1]->setChecked(true);
  // colorIndex_ follows every click, not only OK, so it can differ from the opening value after
  // Cancel; ColorCommand reads it only when the dialog was accepted.
  connect(exclusive, &QButtonGroup::idClicked, this, [this](int id) { colorIndex_ = id; });
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(group);
  setMinimumWidth(240);  // room for the caption
  layout->addLayout(OkCancel(this));
  PrepareDialog(this, colors);
}

// offset and scale are in/out: they seed the dialog and are overwritten only on OK. The document
// is only used for the dialog's colours, and nothing is stored in it.
bool PlotOffsetCommand(QWidget *parent, const CKestrelDoc &doc, MessageSink &messages,
                       double &offset, double &scale) {
  CPlotOffsetDlg dlg(offset, scale, messages, &doc, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  offset = dlg.offset();
  scale = dlg.scale();
  return true;
}

bool MemoryCommand(QWidget *parent, CKestrelDoc &doc) {
  CMemoryDlg dlg(doc.memorySize, DocumentMessages(doc), &doc, parent);
  // Because && short-circuits, SetMemorySize runs only on OK, and the result is then whatever the
  // setter returns.
  return dlg.exec() == QDialog::Accepted && app::SetMemorySize(doc, dlg.memorySize());
}

bool PlotTitleCommand(QWidget *parent, CKestrelDoc &doc) {
  CPlotTitleDlg dlg(QString::fromStdString(doc.plotTitle), doc.titlePosition, DocumentMessages(doc),
                    &doc, parent);
  return dlg.exec() == QDialog::Accepted &&
         app::SetPlotTitle(doc, dlg.title().toStdString(), dlg.position());
}

bool ColorCommand(QWidget *parent, CKestrelDoc &doc) {
  CColorChoiceDlg dlg(doc.colorIndex, &doc, parent);
  const bool ok = dlg.exec() == QDialog::Accepted && app::SetColorIndex(doc, dlg.colorIndex());
  // The repaint runs after both OK and Cancel, and whether or not SetColorIndex succeeded.
  doc.UpdateAllViews();
  return ok;
}

}  // namespace kestrel::dialogs
