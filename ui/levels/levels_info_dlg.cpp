/*
 * Builds the two Qt dialogs of the level browser: an editor for one quantum-number constraint, and
 * the browser window, which gathers input into an app::LevelBrowser and shows what that browser
 * computes. The browser dialog reads its edits into the browser's query (ReadControls), asks it to
 * Show, then takes back the page text, paging state, listed-line count and diagram geometry; the
 * paging buttons only move the browser's page and reload the listing. Double-clicking a constraint
 * row opens CQNSelectDlg with that row's stored values and writes the answer back through
 * SetConstraint. Closing by any route reads the controls once more and lets the browser's Close
 * decide whether the document's selection changed. The file chooser, colour chooser and sub-dialog
 * runner are function members, so they can be replaced without a user.
 */
#include "ui/levels/levels_info_dlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "document/document.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {
namespace {

// Tags a widget with its numeric id through dialogs::NameControl and returns it with its own type,
// so a control can be created, tagged and stored in one expression.
template <typename T>
T *Tag(T *widget, const char *name, int id) {
  return dialogs::NameControl(widget, name, id);
}

// Unpacks a colour stored with red in the low byte, green in bits 8 to 15 and blue in bits 16 to
// 23; higher bits are ignored. For example, 0x0080FF gives red 255, green 128, blue 0.
QColor FromColorRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// The inverse packing of FromColorRef: alpha is dropped and the top byte stays zero. For example,
// QColor(255, 128, 0) packs to 0x0080FF.
std::uint32_t ToColorRef(const QColor &c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// The core writes CR LF; the edit box wants plain line feeds.
QString DisplayLines(std::string_view text) {
  // The length is passed explicitly, so the view does not need to end in a null byte.
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.remove(QLatin1Char('\r'));
  return s;
}

// Uses the C locale, so the decimal point is always '.', which matches the C-locale parsing in
// ReadControls. 'g' drops trailing zeros, so 2000.0 shows as "2000".
QString NumberText(double v) { return QLocale::c().toString(v, 'g', 15); }

// The wait cursor for as long as a listing is being built.
class WaitCursor {
 public:
  // The override cursor is restored in the destructor, so every early return of the scope that
  // owns a WaitCursor (as in OnShow) still gives the arrow back.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

// The frame of the diagram: paints what the browser's geometry gives for
// its own rectangle.
class DiagramFrame : public QFrame {
 public:
  // Keeps a reference to the browser that the dialog owns; the frame holds no picture of its own.
  DiagramFrame(const app::LevelBrowser &browser, QWidget *parent)
      : QFrame(parent), browser_(browser) {
    setFrameShape(QFrame::NoFrame);
    // Keeps the diagram from collapsing when the listing column takes up the stretch.
    setMinimumSize(150, 150);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    // The geometry is asked for anew at every paint, in the frame's own coordinates, so a resize
    // redraws the diagram to fit the new size.
    const app::DiagramPicture picture = browser_.Diagram({0, 0, width(), height()});
    QPainter painter(this);
    painter.fillRect(rect(), FromColorRef(picture.background));
    painter.setPen(QPen(FromColorRef(picture.pen), 1, Qt::SolidLine));
    for (const app::DiagramLine &l : picture.lines) painter.drawLine(l.x0, l.y0, l.x1, l.y1);
  }

 private:
  const app::LevelBrowser &browser_;
};

// AcceptSave with AnyFile lets the user name a file that does not exist yet; the default suffix is
// added when the typed name has none.
QString RunSaveDialog(QWidget *parent, const SaveFileRequest &request) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setNameFilters(request.filters);
  dialog.selectFile(request.defaultName);
  // Both cancel paths give an empty string, which the callers treat as cancellation.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// A plain label parented to the dialog; it carries no control id.
QLabel *Caption(const QString &text, QWidget *parent) { return new QLabel(text, parent); }

}  // namespace

// ---- Select by Quantum Numbers --------------------------------------------

CQNSelectDlg::CQNSelectDlg(QWidget *parent, const QString &name, int base, int logic, int maximum,
                           int minimum, MessageSink *messages)
    : QDialog(parent), messages_(messages), logic_(logic), maximum_(maximum), minimum_(minimum) {
  setWindowTitle(QStringLiteral("Select by Quantum Numbers"));
  setWindowIcon(dialogs::DialogIcon());
  // Shown as "/base" beside each edit. Because the stored values are the value times base, a
  // maximum of 7 with base 2 reads as 7/2; with base 1 nothing is shown.
  const QString baseText = base != 1 ? QStringLiteral("/%1").arg(base) : QString();

  // Row 0 holds the captions; row 1 holds the name, then the maximum and its base, then the
  // minimum and its base.
  auto *grid = new QGridLayout;
  grid->addWidget(Tag(new QLabel(name, this), "quantumNumberName", 1075), 1, 0);
  grid->addWidget(Caption(QStringLiteral("Max"), this), 0, 1);
  grid->addWidget(Caption(QStringLiteral("Min"), this), 0, 3);
  maxEdit_ = Tag(new QLineEdit(QString::number(maximum), this), "maximum", 1076);
  minEdit_ = Tag(new QLineEdit(QString::number(minimum), this), "minimum", 1077);
  grid->addWidget(maxEdit_, 1, 1);
  grid->addWidget(Tag(new QLabel(baseText, this), "maximumBase", 1078), 1, 2);
  grid->addWidget(minEdit_, 1, 3);
  grid->addWidget(Tag(new QLabel(baseText, this), "minimumBase", 1079), 1, 4);

  auto *logicBox = new QGroupBox(QStringLiteral("Logic"), this);
  auto *logicLayout = new QHBoxLayout(logicBox);
  logicGroup_ = new QButtonGroup(this);
  // The button ids 0 to 2 are the logic values themselves, and the control ids run from 1005 to
  // 1007.
  const char *texts[] = {"Not used", "AND", "OR"};
  const char *logicNames[] = {"notUsed", "and", "or"};
  for (int i = 0; i < 3; ++i) {
    auto *radio = Tag(new QRadioButton(QString::fromLatin1(texts[i]), logicBox), logicNames[i], 1005 + i);
    logicGroup_->addButton(radio, i);
    logicLayout->addWidget(radio);
  }
  // A logic value outside 0..2 falls back to "Not used"; for example, 5 checks button 0.
  if (auto *b = logicGroup_->button(logic >= 0 && logic <= 2 ? logic : 0)) b->setChecked(true);

  auto *ok = Tag(new QPushButton(QStringLiteral("OK"), this), "ok", 1);
  auto *cancel = Tag(new QPushButton(QStringLiteral("Cancel"), this), "cancel", 2);
  // Enter in either edit presses OK, so typed values always go through the check in accept.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto *left = new QVBoxLayout;
  left->addLayout(grid);
  left->addWidget(logicBox);
  auto *top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(buttons);
}

QWidget *CQNSelectDlg::Control(int id) const { return dialogs::FindControl(this, id); }

// Both edits are parsed as C-locale integers after trimming: " 12 " is accepted, while "1.5" and
// "" are refused. The stored values change only when both parse, so Cancel always returns the
// values the dialog was opened with.
void CQNSelectDlg::accept() {
  bool okMax = false, okMin = false;
  const int maximum = QLocale::c().toInt(maxEdit_->text().trimmed(), &okMax);
  const int minimum = QLocale::c().toInt(minEdit_->text().trimmed(), &okMin);
  if (!okMax || !okMin) {
    if (messages_)
      messages_->ShowMessage("Please enter an integer.", kAppTitle, MessageIcon::Warning);
    // When both edits are bad, the maximum gets the focus, because okMax is false.
    QLineEdit *bad = okMax ? minEdit_ : maxEdit_;
    bad->setFocus();
    bad->selectAll();
    return;
  }
  maximum_ = maximum;
  minimum_ = minimum;
  // checkedId is -1 when no button is checked; that is read as 0, "Not used".
  logic_ = logicGroup_->checkedId() >= 0 ? logicGroup_->checkedId() : 0;
  QDialog::accept();
}

// ---- Get Energy Levels Info -------------------------------------------------

CLevelsInfoDlg::CLevelsInfoDlg(CKestrelDoc &doc, QWidget *parent)
    : QDialog(parent), doc_(doc), browser_(doc) {
  setWindowTitle(QStringLiteral("Get Energy Levels Info"));
  setWindowIcon(dialogs::DialogIcon());
  setSizeGripEnabled(true);
  // The default choosers open real Qt dialogs parented to this one.
  chooseSaveFile = [this](const SaveFileRequest &r) { return RunSaveDialog(this, r); };
  chooseColor = [this](const QColor &initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    // QColorDialog returns an invalid colour on Cancel; that becomes "no colour".
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  runQNSelect = [](CQNSelectDlg &dialog) { return dialog.exec(); };

  // Left column: energy window, constraints, show mode, highlight.
  auto *left = new QVBoxLayout;
  left->addWidget(Caption(QStringLiteral("Limit by:"), this));
  energy_ = Tag(new QRadioButton(QStringLiteral("Energy"), this), "energy", 1005);
  // A lone radio button that flips on each click, as a switch.
  energy_->setAutoExclusive(false);
  left->addWidget(energy_);
  auto *window = new QGridLayout;
  window->addWidget(Caption(QStringLiteral("Maximum"), this), 0, 0);
  window->addWidget(Caption(QStringLiteral("Minimum"), this), 0, 1);
  // The energy edits start from the browser's query, not from fixed defaults.
  maxEdit_ = Tag(new QLineEdit(NumberText(browser_.query.energyMax), this), "energyMaximum", 1066);
  minEdit_ = Tag(new QLineEdit(NumberText(browser_.query.energyMin), this), "energyMinimum", 1067);
  window->addWidget(maxEdit_, 1, 0);
  window->addWidget(minEdit_, 1, 1);
  left->addLayout(window);
  left->addWidget(Caption(QStringLiteral("Excited State"), this));
  upperList_ = Tag(new QListWidget(this), "upperList", 1021);
  left->addWidget(upperList_, 1);
  left->addWidget(Caption(QStringLiteral("Ground State"), this));
  groundList_ = Tag(new QListWidget(this), "groundList", 1069);
  left->addWidget(groundList_, 1);
  // Ctrl+C copies the chosen rows of a list as text, as it copies the
  // selected text of the listing.
  for (QListWidget *list : {upperList_, groundList_}) {
    auto *copy = new QAction(list);
    copy->setShortcut(QKeySequence::Copy);
    // A widget shortcut fires only while its own list has the focus, so the two lists and the
    // listing's own Ctrl+C do not take each other's key.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, list, [list] {
      QStringList rows;
      for (const QListWidgetItem *item : list->selectedItems()) rows << item->text();
      // With no row selected, the current row is copied instead.
      if (rows.isEmpty() && list->currentItem()) rows << list->currentItem()->text();
      // The rows are joined with line feeds; nothing reaches the clipboard when both fall-backs
      // are empty.
      if (!rows.isEmpty()) QApplication::clipboard()->setText(rows.join('\n'));
    });
    list->addAction(copy);
  }

  auto *showBox = new QGroupBox(QStringLiteral("Show"), this);
  auto *showLayout = new QVBoxLayout(showBox);
  showGroup_ = new QButtonGroup(this);
  const char *modes[] = {"Transitions", "Excited States", "Ground States"};
  const char *modeNames[] = {"transitions", "excitedStates", "groundStates"};
  for (int i = 0; i < 3; ++i) {
    auto *radio = Tag(new QRadioButton(QString::fromLatin1(modes[i]), showBox), modeNames[i], 1070 + i);
    // The ids start at 1 so that ReadControls can cast them straight to app::ShowMode.
    showGroup_->addButton(radio, i + 1);
    showLayout->addWidget(radio);
  }
  // The dialog always opens on Transitions.
  showGroup_->button(1)->setChecked(true);
  auto *highlight = new QHBoxLayout;
  project_ = Tag(new QCheckBox(QStringLiteral("Project selection"), this), "projectSelection", 1089);
  project_->setChecked(browser_.query.project != 0);
  auto *rgb = Tag(new QPushButton(QStringLiteral("RGB"), this), "rgb", 1090);
  highlight->addWidget(project_);
  highlight->addWidget(rgb);
  left->addWidget(showBox);
  left->addLayout(highlight);

  // Middle: the listing with its buttons.
  auto *middle = new QVBoxLayout;
  middle->addWidget(Caption(QStringLiteral("List:"), this));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The headers use the same fixed font as the listing, so their columns line up with its text.
  upperHeader_ = Tag(new QLabel(QString::fromStdString(browser_.UpperHeader()), this), "upperHeader", 1082);
  groundHeader_ = Tag(new QLabel(QString::fromStdString(browser_.GroundHeader()), this), "groundHeader", 1083);
  upperHeader_->setFont(fixed);
  groundHeader_->setFont(fixed);
  middle->addWidget(upperHeader_);
  middle->addWidget(groundHeader_);
  listing_ = Tag(new QPlainTextEdit(this), "listing", 1025);
  listing_->setReadOnly(true);
  // No wrapping, so the fixed-width columns of long rows stay aligned.
  listing_->setLineWrapMode(QPlainTextEdit::NoWrap);
  listing_->setFont(fixed);
  middle->addWidget(listing_, 1);
  auto *actions = new QHBoxLayout;
  auto *show = Tag(new QPushButton(QStringLiteral("Show"), this), "show", 1074);
  // Enter in the energy boxes lists rather than closing the browser.
  show->setDefault(true);
  auto *exportInfo = Tag(new QPushButton(QStringLiteral("Export Info"), this), "exportInfo", 1081);
  auto *exportSticks = Tag(new QPushButton(QStringLiteral("Export Stick Plot"), this), "exportSticks", 1088);
  actions->addWidget(show);
  actions->addWidget(exportInfo);
  actions->addWidget(exportSticks);
  actions->addStretch(1);
  middle->addLayout(actions);
  auto *paging = new QHBoxLayout;
  next_ = Tag(new QPushButton(QStringLiteral("Next"), this), "next", 1084);
  prev_ = Tag(new QPushButton(QStringLiteral("Prev"), this), "previous", 1085);
  page_ = Tag(new QLineEdit(this), "page", 1086);
  page_->setReadOnly(true);
  page_->setMaximumWidth(60);
  count_ = Tag(new QLineEdit(this), "count", 1087);
  count_->setReadOnly(true);
  count_->setMaximumWidth(90);
  paging->addWidget(prev_);
  paging->addWidget(next_);
  paging->addWidget(Caption(QStringLiteral("Page"), this));
  paging->addWidget(page_);
  paging->addStretch(1);
  paging->addWidget(Caption(QStringLiteral("Number of listed lines"), this));
  paging->addWidget(count_);
  middle->addLayout(paging);

  // Right: the diagram and OK.
  auto *right = new QVBoxLayout;
  right->addWidget(Caption(QStringLiteral("Diagram"), this));
  diagram_ = Tag(new DiagramFrame(browser_, this), "diagram", 1080);
  right->addWidget(diagram_, 1);
  auto *ok = Tag(new QPushButton(QStringLiteral("OK"), this), "ok", 1);
  // Keeps OK from taking over Enter when it has the focus, so Enter stays with Show.
  ok->setAutoDefault(false);
  right->addWidget(ok);

  auto *top = new QHBoxLayout(this);
  // Only the middle column takes the extra width.
  top->addLayout(left, 0);
  top->addLayout(middle, 1);
  top->addLayout(right, 0);
  resize(900, 560);

  // Connected to clicked and not toggled: OnEnergy flips the query flag and then sets the button
  // from it, so the query, not the button, decides the state.
  connect(energy_, &QRadioButton::clicked, this, [this] { OnEnergy(); });
  connect(show, &QPushButton::clicked, this, [this] { OnShow(); });
  connect(next_, &QPushButton::clicked, this, [this] { OnNext(); });
  connect(prev_, &QPushButton::clicked, this, [this] { OnPrev(); });
  connect(rgb, &QPushButton::clicked, this, [this] { OnRgb(); });
  connect(exportInfo, &QPushButton::clicked, this, [this] { OnExportInfo(); });
  connect(exportSticks, &QPushButton::clicked, this, [this] { OnExportSticks(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The row index is checked against the constraint count in EditConstraint, so a row beyond the
  // model's quantum numbers does nothing.
  connect(upperList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { EditConstraint(true, upperList_->row(item)); });
  connect(groundList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { EditConstraint(false, groundList_->row(item)); });

  // The state at start: the listing and the diagram stay empty until "Show".
  energy_->setChecked(browser_.query.energyLimited != 0);
  FillLists();
  // Paging stays disabled until the first Show gives the browser pages.
  next_->setEnabled(false);
  prev_->setEnabled(false);
  page_->setEnabled(false);
}

CLevelsInfoDlg::~CLevelsInfoDlg() = default;

QWidget *CLevelsInfoDlg::Control(int id) const { return dialogs::FindControl(this, id); }

// Rebuilds both lists from the browser's lines. It runs again after each constraint edit so the
// edited row shows its new text; the lists' selections are lost.
void CLevelsInfoDlg::FillLists() {
  upperList_->clear();
  for (const std::string &line : browser_.UpperLines())
    upperList_->addItem(QString::fromStdString(line));
  groundList_->clear();
  for (const std::string &line : browser_.GroundLines())
    groundList_->addItem(QString::fromStdString(line));
}

// Reads the maximum before the minimum. With report, the first edit that is bad stops the read, so
// a bad maximum leaves the minimum, the show mode and the project flag unread. Text that parses to
// a non-finite value such as "inf" counts as bad.
bool CLevelsInfoDlg::ReadControls(bool report) {
  const QLocale c = QLocale::c();
  for (auto [edit, target] : {std::pair{maxEdit_, &browser_.query.energyMax},
                              std::pair{minEdit_, &browser_.query.energyMin}}) {
    bool ok = false;
    const double v = c.toDouble(edit->text().trimmed(), &ok);
    if (ok && std::isfinite(v)) {
      *target = v;
    } else if (report) {
      doc_.ShowMessage("Please enter a number.", kAppTitle, MessageIcon::Warning);
      edit->setFocus();
      edit->selectAll();
      return false;
    }
  }
  // Any id outside 1..3, including -1 when nothing is checked, is read as Transitions.
  const int mode = showGroup_->checkedId();
  browser_.showMode =
      mode >= 1 && mode <= 3 ? static_cast<app::ShowMode>(mode) : app::ShowMode::Transitions;
  browser_.query.project = project_->isChecked() ? 1 : 0;
  return true;
}

void CLevelsInfoDlg::ShowPage() {
  // The page field is enabled only when there is more than one page; Next and Prev follow the
  // browser's own rules.
  const bool several = browser_.pageCount() > 1;
  page_->setText(QString::number(browser_.currentPage()));
  page_->setEnabled(several);
  next_->setEnabled(browser_.CanGoNext());
  prev_->setEnabled(browser_.CanGoPrev());
  // DisplayLines strips the CR of each CR LF line end before the text reaches the edit box.
  listing_->setPlainText(DisplayLines(browser_.PageText()));
}

void CLevelsInfoDlg::OnEnergy() {
  // Toggles the query flag and makes the button show it, whatever state the click left the button
  // in.
  browser_.query.energyLimited = browser_.query.energyLimited ? 0 : 1;
  energy_->setChecked(browser_.query.energyLimited != 0);
}

void CLevelsInfoDlg::OnShow() {
  // The wait cursor is set before reading, so it also covers the warning box when an edit is
  // refused.
  WaitCursor wait;
  if (!ReadControls(true)) return;
  // A window the browser refuses leaves the listing, the count and the diagram as they were and
  // puts the focus in the maximum edit.
  if (browser_.Show() == app::ShowResult::BadEnergyWindow) {
    maxEdit_->setFocus();
    return;
  }
  ShowPage();
  count_->setText(QString::number(browser_.listedLines()));
  // Schedules a repaint; DiagramFrame then asks the browser for geometry from the new selection.
  diagram_->update();
}

void CLevelsInfoDlg::OnNext() {
  // No bounds are checked here; that is the browser's matter, and the buttons are disabled
  // wherever CanGoNext or CanGoPrev says no.
  browser_.NextPage();
  ShowPage();
}

void CLevelsInfoDlg::OnPrev() {
  browser_.PrevPage();
  ShowPage();
}

void CLevelsInfoDlg::OnRgb() {
  // Cancel keeps the stored colour; a chosen colour is packed as ColorRef and stored in the query.
  if (const std::optional<QColor> c = chooseColor(FromColorRef(browser_.query.color)))
    browser_.query.color = ToColorRef(*c);
}

void CLevelsInfoDlg::OnExportInfo() {
  // The save dialog suggests "States.sti".
  const QString path = chooseSaveFile(
      {QStringLiteral("sti"),
       QStringLiteral("States"),
       {QStringLiteral("State info files (*.sti)"), QStringLiteral("All files (*)")}});
  if (path.isEmpty()) return;
  // Reads the controls without warnings, so the export uses the current edits and show mode; an
  // unparsable edit keeps its previous value. The export's result is not used.
  ReadControls(false);
  (void)browser_.ExportInfo(QFile::encodeName(path).toStdString());
}

void CLevelsInfoDlg::OnExportSticks() {
  // The save dialog suggests "Stickplot.dat"; the sticks are written from the browser's state as
  // last read.
  const QString path =
      chooseSaveFile({QStringLiteral("dat"),
                      QStringLiteral("Stickplot"),
                      {QStringLiteral("Data files (*.dat)"), QStringLiteral("All files (*)")}});
  if (path.isEmpty()) return;
  (void)browser_.ExportSticks(QFile::encodeName(path).toStdString());
}

void CLevelsInfoDlg::EditConstraint(bool upper, int row) {
  // The range check guards the row index into the per-row logic, maximum and minimum arrays of the
  // query.
  const int count = upper ? browser_.upperCount() : browser_.groundCount();
  if (row < 0 || row >= count) return;
  const int type = upper ? browser_.upperType() : browser_.groundType();
  const LevelFilter &q = browser_.query;
  // A null name is shown as an empty label.
  const char *name = doc_.model.QNName(type, row);
  CQNSelectDlg dialog(this, QString::fromUtf8(name != nullptr ? name : ""),
                      doc_.model.QNBase(type, row), (upper ? q.upperLogic : q.groundLogic)[row],
                      (upper ? q.upperMax : q.groundMax)[row],
                      (upper ? q.upperMin : q.groundMin)[row], doc_.platform().messages);
  // Cancel leaves the constraint and the lists untouched.
  if (runQNSelect(dialog) != QDialog::Accepted) return;
  browser_.SetConstraint(upper, row, dialog.logic(), dialog.maximum(), dialog.minimum());
  // Rebuilds the lists so the edited row shows the new constraint.
  FillLists();
}

// Reads the controls before Close, so edits typed after the last Show still reach the browser;
// Close's result is kept for selectionChanged. QDialog::done is called last, so accept, reject and
// closing the window all pass through here.
void CLevelsInfoDlg::done(int result) {
  ReadControls(false);
  selectionChanged_ = browser_.Close();
  QDialog::done(result);
}

// Without a model it returns false and shows nothing. The exec result is ignored, because every
// way of closing runs done and so sets selectionChanged.
bool GetInfoCommand(QWidget *parent, CKestrelDoc &doc) {
  if (!doc.HasModel()) return false;
  CLevelsInfoDlg dialog(doc, parent);
  dialog.exec();
  return dialog.selectionChanged();
}

}  // namespace kestrel::ui
