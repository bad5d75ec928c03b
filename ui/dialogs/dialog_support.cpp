/*
 * Shared dialog support: number parsing and validated line edits, message boxes, file choosers, a
 * document-colored palette and a painted icon. DoubleField and IntField parse their text and check
 * it against an optional range. On a problem they warn through a MessageSink and take the focus
 * back. TwoNumberDlg builds on two DoubleFields and closes only when both read cleanly.
 * DocumentMessages and CurrentFileChoosers hand out function-local statics, so every caller shares
 * the same fallback sink and the same chooser functions. QtNameFilters turns '|'-separated filter
 * strings into the name filters the Qt file dialogs take.
 */
#include "ui/dialogs/dialog_support.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/c_locale.h"
#include "base/text_format.h"
#include "document/document.h"

namespace kestrel::dialogs {

namespace {

// All drawing is in a 32×32 coordinate space scaled to the requested size; for size 16 the scale
// is 0.5, so the same picture comes out at every size.
QPixmap PaintIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 32.0;
  p.scale(s, s);
  // A band of sticks under its simulated envelope, on a dark plate.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(24, 48, 96));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  p.setPen(QPen(QColor(200, 210, 230), 1.2));
  p.drawLine(QPointF(4, 26), QPointF(28, 26));
  p.setPen(QPen(QColor(120, 200, 255), 1.6));
  const double sticks[][2] = {{8, 10}, {11, 16}, {14, 19}, {17, 14}, {20, 8}, {23, 4}};
  for (const auto &stick : sticks)
    p.drawLine(QPointF(stick[0], 26), QPointF(stick[0], 26 - stick[1]));
  QPainterPath envelope;
  envelope.moveTo(4, 26);
  // Each envelope point is a sum of Gaussians over the sticks, clipped to 22 so it stays above the
  // plate's top edge (26 − 22 = 4). At x = 14 the stick there gives 19, and the sticks at 11 and
  // 17 add 16·e⁻³ ≈ 0.80 and 14·e⁻³ ≈ 0.70; y ≈ 20.5 is drawn at 5.5.
  for (double x = 4; x <= 28; x += 0.5) {
    double y = 0;
    for (const auto &stick : sticks)
      y += stick[1] * std::exp(-(x - stick[0]) * (x - stick[0]) / 3.0);
    envelope.lineTo(x, 26 - std::min(y, 22.0));
  }
  p.setPen(QPen(QColor(255, 200, 60), 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawPath(envelope);
  return pixmap;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return QMessageBox::NoIcon;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  // Reached only for a value outside the enumerators.
  return QMessageBox::NoIcon;
}

QString FromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// CRLF pairs become single newlines before the text goes into the box.
QString BoxText(std::string_view text) {
  QString s = FromStd(text);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

QStringList DefaultOpenFiles(QWidget *parent, const QString &filter) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(QtNameFilters(filter));
  // A cancelled chooser gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString DefaultSaveFile(QWidget *parent, const QString &defaultName, const QString &defaultSuffix,
                        const QString &filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(QtNameFilters(filter));
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.selectFile(defaultName);
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) gives an empty string when nothing was selected.
  return dialog.selectedFiles().value(0);
}

}  // namespace

// Searches all descendants and returns the first one, in findChildren order, whose "controlId"
// property converts to id; null when none matches.
QWidget *FindControl(const QObject *root, int id) {
  for (QWidget *w : root->findChildren<QWidget *>())
    if (w->property("controlId").toInt() == id) return w;
  return nullptr;
}

// The buttons are parented to the dialog. The row layout is returned unparented, for the caller to
// place in its own layout. OK is the default button.
QHBoxLayout *OkCancel(QDialog *dialog) {
  auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

QIcon DialogIcon() {
  // Built on the first call and shared afterwards, with pixmaps painted at 16, 32 and 48 pixels.
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 32, 48}) i.addPixmap(PaintIcon(size));
    return i;
  }();
  return icon;
}

// %.15g keeps 15 significant digits and drops trailing zeros; 0.1 shows as "0.1" and 1e20 as
// "1e+20".
QString FormatDouble(double value) { return QString::fromStdString(Format("%.15g", value)); }

std::optional<double> ParseDouble(const QString &text) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return std::nullopt;
  char *end = nullptr;
  errno = 0;
  const locale_t c = CLocale();
  // Uses strtod_l with the locale from CLocale when there is one, and plain strtod otherwise.
  const double v = c != nullptr ? strtod_l(s.c_str(), &end, c) : std::strtod(s.c_str(), &end);
  // Overflow gives infinity: refused with the rest of the non-finite values.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> ParseInt(const QString &text) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return std::nullopt;
  char *end = nullptr;
  errno = 0;
  // Base 10 only. A value that fits a long but not an int is refused; on a 64-bit long,
  // "3000000000" parses and then fails the int-range test.
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size() || errno == ERANGE || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(v);
}

QString NotANumberText() { return QStringLiteral("Please enter a number."); }
QString NumberRangeText(double min, double max) {
  return QStringLiteral("Please enter a number between %1 and %2.")
      .arg(FormatDouble(min), FormatDouble(max));
}
QString NotAnIntegerText() { return QStringLiteral("Please enter an integer."); }
QString IntegerRangeText(int min, int max) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

DoubleField::DoubleField(QWidget *parent) : QLineEdit(parent) {}

// The value and its formatted text are both kept, so Read can return the exact double when the
// user leaves the text alone, not one re-parsed from 15 digits.
void DoubleField::SetValue(double value) {
  shownValue_ = value;
  shownText_ = FormatDouble(value);
  setText(shownText_);
}

void DoubleField::SetRange(double min, double max) { range_ = std::make_pair(min, max); }

std::optional<double> DoubleField::Read(MessageSink &messages) {
  // Only unchanged, non-empty text reuses the stored value; anything typed is parsed afresh.
  std::optional<double> v = text() == shownText_ && !shownText_.isEmpty()
                                ? std::optional(shownValue_)
                                : ParseDouble(text());
  QString problem;
  // With a range set, unparsable text gets the range message rather than the plain "enter a
  // number" one.
  if (!v)
    problem = range_ ? NumberRangeText(range_->first, range_->second) : NotANumberText();
  else if (range_ && (*v < range_->first || *v > range_->second))
    problem = NumberRangeText(range_->first, range_->second);
  if (problem.isEmpty()) return v;
  // After the warning the field takes focus with its text selected, so the user can retype at
  // once; the caller gets nullopt.
  messages.ShowMessage(ToStd(problem), kAppTitle, MessageIcon::Warning);
  setFocus();
  selectAll();
  return std::nullopt;
}

IntField::IntField(QWidget *parent) : QLineEdit(parent) {}

// Unlike DoubleField there is no cached value, since an int's decimal text parses back exactly.
void IntField::SetValue(int value) { setText(QString::number(value)); }

void IntField::SetRange(int min, int max) { range_ = std::make_pair(min, max); }

std::optional<int> IntField::Read(MessageSink &messages) {
  const std::optional<int> v = ParseInt(text());
  QString problem;
  if (!v)
    problem = range_ ? IntegerRangeText(range_->first, range_->second) : NotAnIntegerText();
  else if (range_ && (*v < range_->first || *v > range_->second))
    problem = IntegerRangeText(range_->first, range_->second);
  if (problem.isEmpty()) return v;
  messages.ShowMessage(ToStd(problem), kAppTitle, MessageIcon::Warning);
  setFocus();
  selectAll();
  return std::nullopt;
}

// The low byte is red, the next green and the next blue; 0x00FF8000 gives r = 0, g = 128, b = 255.
Rgb ColorParts(std::uint32_t stored) {
  return {static_cast<int>(stored & 0xFF), static_cast<int>((stored >> 8) & 0xFF),
          static_cast<int>((stored >> 16) & 0xFF)};
}

void PrepareDialog(QDialog *dialog, const CKestrelDoc *doc, bool resizable) {
  dialog->setWindowIcon(DialogIcon());
  if (!resizable && dialog->layout() != nullptr)
    dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Without a document only the icon and the size rule apply, and the default palette stays.
  if (doc == nullptr) return;
  const auto color = [](std::uint32_t stored) {
    const Rgb c = ColorParts(stored);
    return QColor(c.r, c.g, c.b);
  };
  QPalette palette = dialog->palette();
  const QColor text = color(doc->textColor);
  const QColor control = color(doc->controlColor);
  // Only the Active and Inactive groups are set; the Disabled group keeps its default colors.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, color(doc->dialogColor));
    palette.setColor(group, QPalette::Base, control);
    palette.setColor(group, QPalette::Button, control);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::ButtonText, text);
  }
  dialog->setPalette(palette);
  // Needed for the Window color to be painted behind the dialog.
  dialog->setAutoFillBackground(true);
}

void QtMessageSink::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), FromStd(caption), BoxText(text), QMessageBox::Ok,
                  parent_ != nullptr ? parent_ : QApplication::activeWindow());
  box.exec();
}

bool QtMessageSink::Ask(std::string_view text, std::string_view caption, MessageIcon icon,
                        QuestionButtons buttons) {
  const bool okCancel = buttons == QuestionButtons::OkCancel;
  QMessageBox box(
      BoxIcon(icon), FromStd(caption), BoxText(text),
      okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No,
      parent_ != nullptr ? parent_ : QApplication::activeWindow());
  const int answer = box.exec();
  // Only Ok or Yes counts as true; any other answer, closing the box included, gives false.
  return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

Choice QtMessageSink::AskYesNoCancel(std::string_view text, std::string_view caption,
                                     MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), FromStd(caption), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  parent_ != nullptr ? parent_ : QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Yes);
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return Choice::Yes;
  if (answer == QMessageBox::No) return Choice::No;
  // Any answer other than Yes or No, including Escape, counts as Cancel.
  return Choice::Cancel;
}

MessageSink &DocumentMessages(CKestrelDoc &doc) {
  // Documents without their own sink all share this one fallback.
  static QtMessageSink boxes;
  return doc.platform().messages != nullptr ? *doc.platform().messages : boxes;
}

FileChoosers &CurrentFileChoosers() {
  // Returned by non-const reference, so whatever is assigned into it is what every later caller,
  // such as the data file dialog's Browse, uses.
  static FileChoosers choosers{DefaultOpenFiles, DefaultSaveFile};
  return choosers;
}

// Descriptions and patterns alternate. "Text|*.txt;*.log|All|*.*||" gives "Text (*.txt *.log)" and
// "All (*)". The loop ends at an empty description or when a description has no pattern part after
// it.
QStringList QtNameFilters(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "*.*" would miss the many POSIX files that have no dot.
    for (QString &pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

std::string ToStd(const QString &text) { return text.toStdString(); }

TwoNumberDlg::TwoNumberDlg(const QString &title, const QString &firstLabel, double first,
                           const QString &secondLabel, double second, MessageSink &messages,
                           const CKestrelDoc *colors, QWidget *parent)
    : QDialog(parent), messages_(messages), first_(first), second_(second) {
  setWindowTitle(title);
  firstField_ = new DoubleField(this);
  NameControl(firstField_, "firstValue", 1023);
  firstField_->SetValue(first);
  secondField_ = new DoubleField(this);
  NameControl(secondField_, "secondValue", 1024);
  secondField_->SetValue(second);
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(firstLabel, this), 0, 0);
  grid->addWidget(firstField_, 0, 1);
  grid->addWidget(new QLabel(secondLabel, this), 1, 0);
  grid->addWidget(secondField_, 1, 1);
  grid->addLayout(OkCancel(this), 2, 0, 1, 2);
  PrepareDialog(this, colors);
}

void TwoNumberDlg::accept() {
  // Reading stops at the first bad field, leaving the dialog open; both values are stored only
  // once both read cleanly.
  const std::optional<double> first = firstField_->Read(messages_);
  if (!first) return;
  const std::optional<double> second = secondField_->Read(messages_);
  if (!second) return;
  first_ = *first;
  second_ = *second;
  QDialog::accept();
}

}  // namespace kestrel::dialogs
