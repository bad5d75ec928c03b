// A project document as the desktop program holds it: the engine's
// CKestrelDoc together with its title, its file, its windows and the
// commands that the document handles.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "base/platform.h"
#include "ui/command_target.h"

namespace kestrel {
class CKestrelDoc;
}

class QWidget;

namespace kestrel::ui {

class CKestrelView;

class KestrelDocument : public QObject, public CommandTarget {
  Q_OBJECT
 public:
  // Builds the engine document (model 1 of iniPath, or of the usual
  // kestrel.ini when iniPath is empty) with the given platform.
  KestrelDocument(Platform platform, const std::string &iniPath, QObject *parent = nullptr);
  ~KestrelDocument() override;

  CKestrelDoc &doc() { return *doc_; }
  const CKestrelDoc &doc() const { return *doc_; }

  QString title() const { return title_; }
  void setTitle(const QString &title);
  // The project file; empty until saved or opened.
  QString path() const { return path_; }
  void setPath(const QString &path);

  const std::vector<CKestrelView *> &views() const { return views_; }
  void AddView(CKestrelView *view);
  void RemoveView(CKestrelView *view);

  // Refills the constant bars of every window of the document.
  void RefillConstantBars();

  // Saves to path (the project writer reports failures); true when written.
  bool SaveTo(const QString &path);
  // Save, asking for a name when the document has none; false when not saved.
  bool Save();
  bool SaveAs();
  // Asks "Save changes to ...?" when modified: true to go on (saved or
  // discarded), false when the user cancelled or saving failed.
  bool SaveModified();

  // The constant-bar lists' commands.
  void SelectDynamicConstant(int index);
  void SelectDynamicState(int index);

  bool UpdateCommand(int id, CommandState &state) override;
  bool ExecuteCommand(int id) override;

  // Parent for the document's dialogs.
  static QWidget *DialogParent();

 signals:
  void titleChanged();
  // The last window of the document has closed.
  void lastViewClosed(KestrelDocument *document);
  // A colour of the document changed; its views repaint.
  void colorsChanged();

 private:
  void EditAssignment();
  void ChooseColor(int command);
  void SetDefaultColors();

  std::unique_ptr<CKestrelDoc> doc_;
  QString title_;
  QString path_;
  std::vector<CKestrelView *> views_;
};

}  // namespace kestrel::ui
