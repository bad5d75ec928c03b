/*
 * Collects the list of experimental data file paths to import, starting from the document's
 * current list. Rows are added from the typed name once it is readable, or several at a time from
 * the file chooser, and selected rows can be removed. UpdateButtons runs after each change to the
 * name text or the selection and after each edit of the list, so Add and Remove stay in step with
 * what they can do. ImportDataFilesCommand runs the dialog modally and, on OK, hands the whole
 * list from files() to app::ReplaceDataFiles.
 */
#include "ui/dialogs/data_file_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/document_settings.h"
#include "document/data_file.h"
#include "document/document.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::dialogs {

// colors is used only by PrepareDialog for the dialog palette and may be null, which keeps the
// default palette.
CAddDataFileDlg::CAddDataFileDlg(const std::vector<std::string> &files, const CKestrelDoc *colors,
                                 QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Add your data file"));
  nameField_ = new QLineEdit(this);
  NameControl(nameField_, "fileName", 1019);
  nameField_->setMinimumWidth(360);
  fileList_ = new QListWidget(this);
  NameControl(fileList_, "fileList", 1015);
  // Extended selection lets Remove delete several rows in one press.
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const std::string &f : files) fileList_->addItem(QString::fromStdString(f));
  addButton_ = new QPushButton(QStringLiteral("&Add"), this);
  NameControl(addButton_, "addFile", 1016);
  addButton_->setAutoDefault(false);
  removeButton_ = new QPushButton(QStringLiteral("&Remove"), this);
  NameControl(removeButton_, "removeFile", 1017);
  removeButton_->setAutoDefault(false);
  browseButton_ = new QPushButton(QStringLiteral("&Browse..."), this);
  NameControl(browseButton_, "browse", 1018);
  // Add and Remove are not auto-default and Browse is the default button, so Enter in the name
  // field opens the file chooser instead of adding the name or closing the dialog.
  browseButton_->setDefault(true);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setAutoDefault(false);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setAutoDefault(false);

  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 0, 0);
  grid->addWidget(nameField_, 0, 1);
  grid->addWidget(fileList_, 1, 0, 1, 2);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *b : {addButton_, removeButton_, browseButton_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // The button column spans both grid rows, beside the name field and the list.
  grid->addLayout(buttons, 0, 2, 2, 1);

  connect(nameField_, &QLineEdit::textChanged, this, &CAddDataFileDlg::UpdateButtons);
  connect(fileList_, &QListWidget::itemSelectionChanged, this, &CAddDataFileDlg::UpdateButtons);
  connect(addButton_, &QPushButton::clicked, this, &CAddDataFileDlg::AddTyped);
  connect(removeButton_, &QPushButton::clicked, this, &CAddDataFileDlg::RemoveSelected);
  connect(browseButton_, &QPushButton::clicked, this, &CAddDataFileDlg::Browse);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Called once here so the buttons start in the right state: with an empty name and no selection,
  // both Add and Remove begin disabled.
  UpdateButtons();
  // Must come after the grid exists, because PrepareDialog fixes the size through the dialog's
  // layout only when one is set.
  PrepareDialog(this, colors);
}

// Rows come back in list order, duplicates included.
std::vector<std::string> CAddDataFileDlg::files() const {
  std::vector<std::string> out;
  for (int i = 0; i < fileList_->count(); ++i)
    out.push_back(fileList_->item(i)->text().toStdString());
  return out;
}

// Readability is checked again on every keystroke, so Add is enabled only while the typed path can
// be read.
void CAddDataFileDlg::UpdateButtons() {
  const QString name = nameField_->text();
  addButton_->setEnabled(!name.isEmpty() && DataFileReadable(name.toStdString()));
  removeButton_->setEnabled(!fileList_->selectedItems().isEmpty());
}

void CAddDataFileDlg::AddTyped() {
  // The button may be pressed from a script while disabled; the rule holds.
  const QString name = nameField_->text();
  if (name.isEmpty() || !DataFileReadable(name.toStdString())) return;
  // The name field is not cleared, and a path already in the list is added again.
  fileList_->addItem(name);
  UpdateButtons();
}

void CAddDataFileDlg::RemoveSelected() {
  std::vector<int> rows;
  for (QListWidgetItem *item : fileList_->selectedItems()) rows.push_back(fileList_->row(item));
  // Rows are removed from the highest down, so each removal leaves the remaining lower indices
  // valid; for selected rows 1 and 3, row 3 is taken before row 1. takeItem gives up ownership,
  // hence the delete.
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) delete fileList_->takeItem(row);
  UpdateButtons();
}

void CAddDataFileDlg::Browse() {
  const QStringList chosen =
      CurrentFileChoosers().openFiles(this, QString::fromLatin1(kDataFileFilter));
  // A cancelled chooser returns an empty list, so nothing is added.
  for (const QString &path : chosen) fileList_->addItem(path);
  UpdateButtons();
}

bool ImportDataFilesCommand(QWidget *parent, CKestrelDoc &doc) {
  CAddDataFileDlg dlg(doc.dataFiles, &doc, parent);
  // On cancel the document is left untouched.
  if (dlg.exec() != QDialog::Accepted) return false;
  app::ReplaceDataFiles(doc, dlg.files());
  return true;
}

}  // namespace kestrel::dialogs
