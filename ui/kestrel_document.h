// A project document as the desktop program holds it: the engine's
// CKestrelDoc together with its title, its file and its windows. Every
// change goes through Changed, which marks the document modified when what a
// save would write has changed and tells every view of it what changed.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "base/platform.h"

namespace kestrel {
class CKestrelDoc;
}

class QWidget;

namespace kestrel::ui {

class CKestrelView;

// What a change touched; the changed signal carries a set of these bits.
enum class Change : unsigned {
  Constants = 1,
  Parameters = 2,
  Assignment = 4,
  Traces = 8,
  ViewWindow = 16,
  // Colours, the plot title and other things only drawn.
  Display = 32,
  Model = 64,
};

class KestrelDocument : public QObject {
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

  // Reports a change: the document becomes modified when what a save would
  // write differs from before, and every view repaints.
  void Changed(Change what);
  void Changed(unsigned what);
  // Takes the current state as the saved one (after opening or saving).
  void MarkClean();
  bool IsModified() const;
  // Goes back to a state seen before (a cancelled request) with its
  // modified mark; the views repaint.
  void Revert(bool modified);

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
  // File Close: asks, then closes every window of the document.
  void Close();

  // The constant-bar lists' commands.
  void SelectDynamicConstant(int index);
  void SelectDynamicState(int index);

  void EditAssignment();
  void ChooseColor(int command);
  void SetDefaultColors();

  // Parent for the document's dialogs.
  static QWidget *DialogParent();

 signals:
  void titleChanged();
  // The last window of the document has closed.
  void lastViewClosed(KestrelDocument *document);
  // Something changed (a set of Change bits); the views repaint.
  void changed(unsigned what);
  // A colour of the document changed.
  void colorsChanged();
  // The modified flag went from clear to set or back.
  void modifiedChanged(bool modified);

 private:
  std::string SavedImage() const;

  std::unique_ptr<CKestrelDoc> doc_;
  QString title_;
  QString path_;
  std::vector<CKestrelView *> views_;
  // The bytes a save would write, as of the last change seen.
  std::string lastImage_;
  bool wasModified_ = false;
  int listenerId_ = 0;
  bool inChange_ = false;
};

}  // namespace kestrel::ui
