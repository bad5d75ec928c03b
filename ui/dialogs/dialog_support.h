// What every dialog of the desktop program shares: its icon, number fields
// that read and write in the C locale, the document's colours, messages
// through the platform's message interface, and the file choosers.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/platform.h"

class QDialog;
class QWidget;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::dialogs {

// Icon 149, the large icon every dialog sets when it opens; painted in code.
QIcon DialogIcon();

// Gives a control a readable object name and keeps its numeric control id
// as the property "controlId", so that tests and scripts can reach it by
// either.
template <typename T>
T *NameControl(T *control, const char *name, int id) {
  control->setObjectName(QString::fromLatin1(name));
  control->setProperty("controlId", id);
  return control;
}
// The control under root that carries the numeric id, or null.
QWidget *FindControl(const QObject *root, int id);

// The right-aligned "OK" (default) and "Cancel" row of the small dialogs.
QHBoxLayout *OkCancel(QDialog *dialog);

// The text a number field shows: 15 significant digits in the C locale.
QString FormatDouble(double value);
// A finite number in the C locale, surrounding blanks allowed; nothing else.
std::optional<double> ParseDouble(const QString &text);
// A decimal integer that fits an int, surrounding blanks allowed.
std::optional<int> ParseInt(const QString &text);

// An edit field holding a double. It remembers the value it was given, so a
// field the user did not touch reads back exactly that value, not its
// 15-digit rounding.
class DoubleField : public QLineEdit {
 public:
  explicit DoubleField(QWidget *parent = nullptr);
  void SetValue(double value);
  // Reads the field; on a text that is not a number, or a value outside
  // [min, max] when a range is given, tells the user through `messages`,
  // puts the focus back on the field with its text selected and returns
  // nothing.
  std::optional<double> Read(MessageSink &messages);
  void SetRange(double min, double max);

 private:
  double shownValue_ = 0.0;
  QString shownText_;
  std::optional<std::pair<double, double>> range_;
};

// An edit field holding an int, with an optional range; Read as above.
class IntField : public QLineEdit {
 public:
  explicit IntField(QWidget *parent = nullptr);
  void SetValue(int value);
  void SetRange(int min, int max);
  std::optional<int> Read(MessageSink &messages);

 private:
  std::optional<std::pair<int, int>> range_;
};

// The refusal texts of the number fields.
QString NotANumberText();
QString NumberRangeText(double min, double max);
QString NotAnIntegerText();
QString IntegerRangeText(int min, int max);

// Sets icon 149 and paints the dialog in the document's colours: text in
// textColor, the dialog's background in dialogColor and every control's in
// controlColor. Unless it is resizable, a dialog whose layout is in place
// keeps the size the layout gives it: a frame that can be resized gets a
// resize handle under the buttons from some window managers, a strip that
// looks like a stray piece of the dialog.
void PrepareDialog(QDialog *dialog, const CKestrelDoc *doc, bool resizable = false);

// A dialog of two numbers, each beside its label above the OK/Cancel row.
// OK reads both; a value that is refused keeps the dialog open with the
// focus on its field, and nothing is taken until both are good.
class TwoNumberDlg : public QDialog {
 protected:
  TwoNumberDlg(const QString &title, const QString &firstLabel, double first,
               const QString &secondLabel, double second, MessageSink &messages,
               const CKestrelDoc *colors, QWidget *parent);
  double first() const { return first_; }
  double second() const { return second_; }
  DoubleField *firstField() const { return firstField_; }
  DoubleField *secondField() const { return secondField_; }

 public:
  void accept() override;

 private:
  MessageSink &messages_;
  DoubleField *firstField_;
  DoubleField *secondField_;
  double first_, second_;
};
// A stored colour (red in the low byte) as red, green, blue.
struct Rgb {
  int r, g, b;
};
Rgb ColorParts(std::uint32_t stored);

// A message sink that shows message boxes: the one way the desktop program
// shows a message. The shell's own sink hands its boxes to it. Without a
// parent a box belongs to the active window. CR LF line ends of the core's
// texts show as plain line breaks.
class QtMessageSink : public MessageSink {
 public:
  explicit QtMessageSink(QWidget *parent = nullptr) : parent_(parent) {}
  void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool Ask(std::string_view text, std::string_view caption, MessageIcon icon,
           QuestionButtons buttons) override;
  Choice AskYesNoCancel(std::string_view text, std::string_view caption,
                        MessageIcon icon) override;

 private:
  QWidget *parent_;
};

// Where a dialog working on doc reports: the document's own platform sink
// (the shell's, which also holds messages back while a view paints), or
// message boxes for a document built without one.
MessageSink &DocumentMessages(CKestrelDoc &doc);

// The standard file choosers, replaceable so that tests and scripted runs
// need no modal file dialog. Filters are given as "text|pattern|...||".
struct FileChoosers {
  // Paths picked in an open-file dialog with multiple selection, in the
  // order it returns them; empty on Cancel.
  std::function<QStringList(QWidget *parent, const QString &filter)> openFiles;
  // The path chosen in a save dialog that starts on `defaultName` and adds
  // `defaultSuffix` to a name without one; empty on Cancel. The dialog does
  // not ask about overwriting: the caller does, through its message sink.
  std::function<QString(QWidget *parent, const QString &defaultName, const QString &defaultSuffix,
                        const QString &filter)>
      saveFile;
};
// The choosers in use (Qt's file dialogs unless replaced).
FileChoosers &CurrentFileChoosers();
// Turns a "text|pattern|text|pattern||" filter into Qt name filters.
QStringList QtNameFilters(const QString &filter);

// Text for the platform's message interface.
std::string ToStd(const QString &text);

}  // namespace kestrel::dialogs
