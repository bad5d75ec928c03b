#include "ui/pick_lines_dlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "numerics/eigen.h"
#include "ui/artwork.h"

namespace kestrel::ui {
namespace {

// Orders a list by ascending |residual| unless it is in that order already
// (the edit command hands the lists over sorted, and a second sort could
// swap records of equal residual).
void SortByResidual(const CKestrelDoc &doc, std::vector<CAssignment *> &records) {
  if (records.size() <= 1) return;
  std::vector<double> key(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    key[i] = std::fabs(doc.AssignmentResidual(*records[i]));
  if (std::is_sorted(key.begin(), key.end())) return;
  std::vector<int> order(records.size());
  indexx(static_cast<int>(records.size()), key.data(), order.data());
  std::vector<CAssignment *> sorted;
  for (int i : order) sorted.push_back(records[static_cast<std::size_t>(i)]);
  records.swap(sorted);
}

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

void Fill(QListWidget *view, const PickList &list) {
  view->clear();
  for (const std::string &row : list.rows) view->addItem(QString::fromStdString(row));
}

}  // namespace

CPickLinesDlg::CPickLinesDlg(const CKestrelDoc &doc, PickMode mode,
                             const AssignmentDialogLists &lists, QWidget *parent)
    : QDialog(parent), doc_(doc), mode_(mode) {
  setWindowTitle(QStringLiteral("Pick assigned lines"));
  setWindowIcon(DialogIcon());
  setSizeGripEnabled(true);

  assigned_.records = lists.assigned;
  removed_.records = lists.removed;
  if (mode_ == PickMode::Edit) {
    SortByResidual(doc_, assigned_.records);
    SortByResidual(doc_, removed_.records);
  }
  for (CAssignment *r : assigned_.records) assigned_.rows.push_back(PickRowText(doc_, *r, mode_));
  for (CAssignment *r : removed_.records) removed_.rows.push_back(PickRowText(doc_, *r, mode_));

  const QString header = QString::fromStdString(PickHeaderText(doc_));
  header1_ = new QLabel(header);
  header2_ = new QLabel(header);
  assignedView_ = new QListWidget;
  removedView_ = new QListWidget;
  for (QListWidget *view : {assignedView_, removedView_}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setFont(FixedFont());
  }
  for (QLabel *label : {header1_, header2_}) label->setFont(FixedFont());
  assignedView_->setObjectName("List1");
  removedView_->setObjectName("List2");
  Fill(assignedView_, assigned_);
  Fill(removedView_, removed_);

  remove_ = new QPushButton(QStringLiteral("&Remove"));
  add_ = new QPushButton(QStringLiteral("&Add"));
  count_ = new QLineEdit;
  count_->setReadOnly(true);
  count_->setMaximumWidth(80);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Assigned")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Removed")), 0, 1);
  grid->addWidget(header1_, 1, 0);
  grid->addWidget(header2_, 1, 1);
  grid->addWidget(assignedView_, 2, 0);
  grid->addWidget(removedView_, 2, 1);
  auto *row = new QHBoxLayout;
  row->addWidget(remove_);
  row->addWidget(add_);
  row->addSpacing(20);
  row->addWidget(new QLabel(QStringLiteral("Number of lines")));
  row->addWidget(count_);
  row->addStretch(1);
  row->addWidget(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(row);
  resize(980, 360);

  connect(remove_, &QPushButton::clicked, this, &CPickLinesDlg::RemoveSelected);
  connect(add_, &QPushButton::clicked, this, &CPickLinesDlg::AddSelected);
  connect(assignedView_, &QListWidget::itemSelectionChanged, this, &CPickLinesDlg::UpdateButtons);
  connect(removedView_, &QListWidget::itemSelectionChanged, this, &CPickLinesDlg::UpdateButtons);
  connect(assignedView_, &QListWidget::itemDoubleClicked, this, &CPickLinesDlg::RemoveSelected);
  connect(removedView_, &QListWidget::itemDoubleClicked, this, &CPickLinesDlg::AddSelected);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  UpdateButtons();
}

AssignmentDialogLists CPickLinesDlg::Lists() const { return {assigned_.records, removed_.records}; }

QString CPickLinesDlg::countText() const { return count_->text(); }
QString CPickLinesDlg::headerText() const { return header1_->text(); }

void CPickLinesDlg::RemoveSelected() { Move(assignedView_, assigned_, removedView_, removed_); }
void CPickLinesDlg::AddSelected() { Move(removedView_, removed_, assignedView_, assigned_); }

void CPickLinesDlg::Move(QListWidget *fromView, PickList &from, QListWidget *toView, PickList &to) {
  std::vector<int> selected;
  for (int i = 0; i < fromView->count(); ++i)
    if (fromView->item(i)->isSelected()) selected.push_back(i);
  if (!MoveRows(from, to, selected)) return;
  Fill(fromView, from);
  Fill(toView, to);
  UpdateButtons();
}

void CPickLinesDlg::UpdateButtons() {
  remove_->setEnabled(!assignedView_->selectedItems().isEmpty());
  add_->setEnabled(!removedView_->selectedItems().isEmpty());
  count_->setText(QString::number(assigned_.records.size()));
}

CLinesIdentifiedDlg::CLinesIdentifiedDlg(const LinesIdentifiedTexts &texts, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Lines identified"));
  setWindowIcon(DialogIcon());
  setSizeGripEnabled(true);
  upper_ = new QLineEdit(QString::fromStdString(texts.upperHeader));
  lower_ = new QLineEdit(QString::fromStdString(texts.lowerHeader));
  list_ = new QPlainTextEdit;
  QString listing = QString::fromStdString(texts.list);
  listing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  list_->setPlainText(listing);
  list_->setLineWrapMode(QPlainTextEdit::NoWrap);
  for (QLineEdit *e : {upper_, lower_}) {
    e->setReadOnly(true);
    e->setFont(FixedFont());
  }
  list_->setReadOnly(true);
  list_->setFont(FixedFont());
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Excited")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Ground")), 0, 1);
  grid->addWidget(upper_, 1, 0);
  grid->addWidget(lower_, 1, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  resize(720, 340);
}

QString CLinesIdentifiedDlg::upperText() const { return upper_->text(); }
QString CLinesIdentifiedDlg::lowerText() const { return lower_->text(); }
QString CLinesIdentifiedDlg::listText() const { return list_->toPlainText(); }

}  // namespace kestrel::ui
