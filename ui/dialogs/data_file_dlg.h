// "Add your data file": the list of experimental data files to import.
#pragma once

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::dialogs {

// The filter of "&Browse...".
inline constexpr const char *kDataFileFilter =
    "Data files ( .dat)|*.dat|Text files ( .txt)|*.txt|All files (*.*)|*.*||";

class CAddDataFileDlg : public QDialog {
  Q_OBJECT
 public:
  CAddDataFileDlg(const std::vector<std::string> &files, const CKestrelDoc *colors = nullptr,
                  QWidget *parent = nullptr);

  // The list as the dialog holds it.
  std::vector<std::string> files() const;

  void AddTyped();
  void RemoveSelected();
  void Browse();

  QLineEdit *nameField() const { return nameField_; }
  QListWidget *fileList() const { return fileList_; }
  QPushButton *addButton() const { return addButton_; }
  QPushButton *removeButton() const { return removeButton_; }
  QPushButton *browseButton() const { return browseButton_; }

 private:
  void UpdateButtons();

  QLineEdit *nameField_;
  QListWidget *fileList_;
  QPushButton *addButton_;
  QPushButton *removeButton_;
  QPushButton *browseButton_;
};

// "&Import data files": on OK the dialog's list replaces dataFiles and every
// file is read again; the view then shows the whole spectrum and redraws.
// Returns true on OK.
bool ImportDataFilesCommand(QWidget *parent, CKestrelDoc &doc);

}  // namespace kestrel::dialogs
