/*
 * Builds the "Pick assigned lines" dialog, its small uncertainty dialog and the read-only "Lines
 * identified" dialog. CPickLinesDlg keeps two PickLists (records plus their row texts) as its
 * model and one QListWidget per list as the view, where row i of a view always stands for
 * records[i] of its list. Fill rebuilds a whole view, which drops its selection; Refill only
 * rewrites each row's right-hand column, so order and selection survive. Moving rows goes through
 * MoveRows and then refills both views, while sigma and blend edits change the records themselves
 * at once and reject restores them from original_. UpdateButtons runs after every selection change
 * and every move.
 */
#include "ui/pick_lines_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/assign_lines.h"
#include "base/text_format.h"
#include "document/document.h"
#include "numerics/eigen.h"
#include "ui/artwork.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/fit_dialogs.h"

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
  // Keys that are already ascending, ties included, leave the list untouched, so records of equal
  // residual keep the order they arrived in.
  if (std::is_sorted(key.begin(), key.end())) return;
  std::vector<int> order(records.size());
  // indexx fills order with positions into records taken in ascending key order; for keys 0.3,
  // 0.1, 0.2 the loop below gathers records 1, 2, 0.
  indexx(static_cast<int>(records.size()), key.data(), order.data());
  std::vector<CAssignment *> sorted;
  for (int i : order) sorted.push_back(records[static_cast<std::size_t>(i)]);
  records.swap(sorted);
}

// The platform's fixed-pitch font, so header, rows and the sigma/blend column line up character by
// character.
QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// Where a row keeps the text of its uncertainty and blend column. The row's
// own text stays the pick list's row, as before.
constexpr int kColumnRole = Qt::UserRole + 1;
// Characters of that column: "sigma" (10) and "blend" (6).
constexpr int kColumnChars = 17;

// Pads "sigma" to 10 characters and "blend" to 6, left aligned, with one space between: 10 + 1 + 6
// = 17, the kColumnChars that the delegate reserves.
QString ColumnHeader() { return QStringLiteral("%1 %2").arg("sigma", -10).arg("blend", -6); }

// Recreates every item, so any selection in the view is lost; list.rows[i] and list.records[i]
// must describe the same record.
void Fill(QListWidget *view, const PickList &list) {
  view->clear();
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    auto *item = new QListWidgetItem(QString::fromStdString(list.rows[i]), view);
    item->setData(kColumnRole, CPickLinesDlg::ColumnText(*list.records[i]));
  }
}

// Draws a row's text and, in a column of its own at the right edge, its
// uncertainty and blend mark.
class RecordColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Lets the style draw background, focus and selection, then draws the row text and the column
  // itself into two separate rectangles.
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QString text = o.text;
    // Without clearing, the style would draw the full row text across the area that the column
    // uses.
    o.text.clear();
    const QWidget *widget = o.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    const int column = ColumnWidth(o.fontMetrics);
    // The text starts 4 pixels in and stops 4 pixels short of the column's left edge.
    QRect textRect = o.rect.adjusted(4, 0, -column - 4, 0);
    QRect columnRect = o.rect;
    columnRect.setLeft(o.rect.right() - column);
    painter->save();
    painter->setFont(o.font);
    // Selected rows use the highlighted text colour, so both texts stay readable on the selection
    // background.
    painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                     : QPalette::Text));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Long rows are cut with an ellipsis rather than running under the column.
    painter->drawText(textRect, flags, o.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    painter->drawText(columnRect, flags, index.data(kColumnRole).toString());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the column plus the two 4-pixel margins of paint, so the view's horizontal extent
    // counts the column too.
    size.rwidth() += ColumnWidth(option.fontMetrics) + 8;
    return size;
  }

  static int ColumnWidth(const QFontMetrics &metrics) {
    // In the fixed font this is 17 character cells, the same width as the header text from
    // ColumnHeader.
    return metrics.horizontalAdvance(QString(kColumnChars, QLatin1Char('0')));
  }
};

}  // namespace

CPickLinesDlg::CPickLinesDlg(CKestrelDoc &doc, PickMode mode,
                             const AssignmentDialogLists &lists, QWidget *parent)
    : QDialog(parent), doc_(doc), mode_(mode) {
  setWindowTitle(QStringLiteral("Pick assigned lines"));
  setWindowIcon(DialogIcon());
  setSizeGripEnabled(true);

  // The sort must come before the row texts are built, so rows[i] and records[i] keep matching.
  assigned_.records = lists.assigned;
  removed_.records = lists.removed;
  if (mode_ == PickMode::Edit) {
    SortByResidual(doc_, assigned_.records);
    SortByResidual(doc_, removed_.records);
  }
  for (CAssignment *r : assigned_.records) assigned_.rows.push_back(PickRowText(doc_, *r, mode_));
  for (CAssignment *r : removed_.records) removed_.rows.push_back(PickRowText(doc_, *r, mode_));
  // Captured before any edit, from both lists, so reject can restore records whichever list they
  // end up in.
  for (CAssignment *r : AllRecords()) original_.push_back({r, {r->sigma, r->blend}});

  const QString header = QString::fromStdString(PickHeaderText(doc_));
  header1_ = new QLabel(header);
  header2_ = new QLabel(header);
  assignedView_ = new QListWidget;
  removedView_ = new QListWidget;
  for (QListWidget *view : {assignedView_, removedView_}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setFont(FixedFont());
    // Parented to its view, so the delegate is deleted with it.
    view->setItemDelegate(new RecordColumnDelegate(view));
  }
  for (QLabel *label : {header1_, header2_}) label->setFont(FixedFont());
  // Builds a fresh label on each call, because one widget can sit in only one layout; it is called
  // once per column.
  const auto columnHeader = [] {
    auto *label = new QLabel(ColumnHeader());
    label->setFont(FixedFont());
    label->setObjectName(QStringLiteral("sigmaBlendHeader"));
    return label;
  };
  assignedView_->setObjectName("List1");
  removedView_->setObjectName("List2");
  Fill(assignedView_, assigned_);
  Fill(removedView_, removed_);

  remove_ = new QPushButton(QStringLiteral("&Remove"));
  add_ = new QPushButton(QStringLiteral("&Add"));
  sigma_ = new QPushButton(QStringLiteral("&Sigma..."));
  sigma_->setObjectName(QStringLiteral("sigmaButton"));
  sigma_->setToolTip(QStringLiteral("Set the measurement uncertainty of the selected lines"));
  blend_ = new QPushButton(QStringLiteral("&Blend"));
  blend_->setObjectName(QStringLiteral("blendButton"));
  blend_->setToolTip(
      QStringLiteral("Make the selected lines one blend (one measured line), or a line each again"));
  count_ = new QLineEdit;
  count_->setReadOnly(true);
  count_->setMaximumWidth(80);

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Assigned")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Removed")), 0, 1);
  for (int column = 0; column < 2; ++column) {
    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(column == 0 ? header1_ : header2_, 1);
    headerRow->addWidget(columnHeader());
    grid->addLayout(headerRow, 1, column);
  }
  grid->addWidget(assignedView_, 2, 0);
  grid->addWidget(removedView_, 2, 1);
  auto *row = new QHBoxLayout;
  row->addWidget(remove_);
  row->addWidget(add_);
  row->addSpacing(20);
  row->addWidget(sigma_);
  row->addWidget(blend_);
  row->addSpacing(20);
  row->addWidget(new QLabel(QStringLiteral("Number of lines")));
  row->addWidget(count_);
  row->addLayout(dialogs::OkCancel(this), 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(row);
  resize(980, 360);

  connect(remove_, &QPushButton::clicked, this, &CPickLinesDlg::RemoveSelected);
  connect(add_, &QPushButton::clicked, this, &CPickLinesDlg::AddSelected);
  connect(sigma_, &QPushButton::clicked, this, &CPickLinesDlg::EditSigma);
  connect(blend_, &QPushButton::clicked, this, &CPickLinesDlg::ToggleBlend);
  // Sigma and Blend depend on the selection across both lists, so a change in either list updates
  // all buttons.
  connect(assignedView_, &QListWidget::itemSelectionChanged, this, &CPickLinesDlg::UpdateButtons);
  connect(removedView_, &QListWidget::itemSelectionChanged, this, &CPickLinesDlg::UpdateButtons);
  // Double-click moves every selected row of that list, not only the clicked one.
  connect(assignedView_, &QListWidget::itemDoubleClicked, this, &CPickLinesDlg::RemoveSelected);
  connect(removedView_, &QListWidget::itemDoubleClicked, this, &CPickLinesDlg::AddSelected);
  // Sets the buttons and the count for the lists as opened, before any selection exists.
  UpdateButtons();
}

// Copies of the record vectors; the records themselves stay the caller's.
AssignmentDialogLists CPickLinesDlg::Lists() const { return {assigned_.records, removed_.records}; }

QString CPickLinesDlg::countText() const { return count_->text(); }
QString CPickLinesDlg::headerText() const { return header1_->text(); }

void CPickLinesDlg::RemoveSelected() { Move(assignedView_, assigned_, removedView_, removed_); }
void CPickLinesDlg::AddSelected() { Move(removedView_, removed_, assignedView_, assigned_); }

void CPickLinesDlg::Move(QListWidget *fromView, PickList &from, QListWidget *toView, PickList &to) {
  std::vector<int> selected;
  // Indices are collected in ascending row order.
  for (int i = 0; i < fromView->count(); ++i)
    if (fromView->item(i)->isSelected()) selected.push_back(i);
  // When MoveRows reports false, both views and their selections are left as they were.
  if (!MoveRows(from, to, selected)) return;
  Fill(fromView, from);
  Fill(toView, to);
  UpdateButtons();
}

void CPickLinesDlg::UpdateButtons() {
  // Remove and Add look only at their own list, while Sigma and Blend count selected rows of both
  // lists.
  remove_->setEnabled(!assignedView_->selectedItems().isEmpty());
  add_->setEnabled(!removedView_->selectedItems().isEmpty());
  const std::size_t selected = SelectedRecords().size();
  sigma_->setEnabled(selected >= 1);
  blend_->setEnabled(selected >= 2);
  // The count is of the "Assigned" list only.
  count_->setText(QString::number(assigned_.records.size()));
}

QString CPickLinesDlg::ColumnText(const CAssignment &record) {
  // "%.4g" gives at most four significant digits, so 0.012345 shows as "0.01235"; an unset
  // uncertainty shows as "-".
  const QString sigma =
      record.HasSigma() ? QString::fromStdString(Format("%.4g", record.sigma)) : QStringLiteral("-");
  const QString blend = record.blend != 0 ? QStringLiteral("B%1").arg(record.blend) : QString();
  // Pads like ColumnHeader so "B" falls under "blend": sigma unset with blend 2 gives "-", 9
  // spaces, a space and "B2", while blend 0 trims to just "-".
  return QStringLiteral("%1 %2").arg(sigma, -10).arg(blend, -6).trimmed();
}

QString CPickLinesDlg::ColumnOf(const QListWidget *view, int row) {
  const QListWidgetItem *item = view->item(row);
  // An empty string for a row outside the view.
  return item != nullptr ? item->data(kColumnRole).toString() : QString();
}

std::vector<CAssignment *> CPickLinesDlg::AllRecords() const {
  std::vector<CAssignment *> all = assigned_.records;
  all.insert(all.end(), removed_.records.begin(), removed_.records.end());
  return all;
}

std::vector<CAssignment *> CPickLinesDlg::SelectedRecords() const {
  std::vector<CAssignment *> selected;
  for (const auto &[view, list] : {std::pair{assignedView_, &assigned_}, {removedView_, &removed_}})
    for (int i = 0; i < view->count(); ++i)
      if (view->item(i)->isSelected()) selected.push_back(list->records[static_cast<std::size_t>(i)]);
  return selected;
}

// Rewrites the column of every row in place: the rows keep their order and
// their selection.
void CPickLinesDlg::Refill() {
  for (const auto &[view, list] : {std::pair{assignedView_, &assigned_}, {removedView_, &removed_}})
    for (int i = 0; i < view->count(); ++i)
      view->item(i)->setData(kColumnRole,
                             ColumnText(*list->records[static_cast<std::size_t>(i)]));
}

void CPickLinesDlg::SetSigma(double sigma) {
  // Zero, a negative value or NaN is stored as 0, which means "not set"; -1 becomes 0.
  for (CAssignment *r : SelectedRecords()) r->sigma = sigma > 0.0 ? sigma : 0.0;
  Refill();
}

void CPickLinesDlg::EditSigma() {
  const std::vector<CAssignment *> selected = SelectedRecords();
  if (selected.empty()) return;
  // The first selected record's value is what the small dialog shows, and mixed tells it that the
  // others differ.
  const double first = selected.front()->sigma;
  const bool mixed = std::any_of(selected.begin(), selected.end(),
                                 [first](const CAssignment *r) { return r->sigma != first; });
  CUncertaintyDlg ask(static_cast<int>(selected.size()), first, mixed,
                      dialogs::DocumentMessages(doc_), this);
  // Cancel, or OK on an untouched field of mixed values, changes nothing.
  if (ask.exec() != QDialog::Accepted || !ask.changed()) return;
  SetSigma(ask.sigma());
}

void CPickLinesDlg::ToggleBlend() {
  // A non-empty result is the reason the blend was refused; it is shown as a warning and the
  // column is not rewritten.
  const std::string refused = app::ToggleBlend(doc_, SelectedRecords(), AllRecords());
  if (!refused.empty()) {
    dialogs::DocumentMessages(doc_).ShowMessage(refused, kAppTitle, MessageIcon::Warning);
    return;
  }
  Refill();
}

void CPickLinesDlg::reject() {
  // Only sigma and blend need undoing here: moves changed nothing but the dialog's own copies of
  // the lists.
  for (const auto &[record, was] : original_) {
    record->sigma = was.first;
    record->blend = was.second;
  }
  QDialog::reject();
}

CUncertaintyDlg::CUncertaintyDlg(int lines, double shown, bool mixed, MessageSink &messages,
                                 QWidget *parent)
    : QDialog(parent), messages_(messages), shown_(shown), mixed_(mixed) {
  setWindowTitle(QStringLiteral("Measurement uncertainty"));
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("sigmaEdit"));
  // This exact text is what accept compares against to tell an untouched field from an edited one.
  shownText_ = mixed ? QString() : dialogs::UncertaintyText(shown);
  field_->setText(shownText_);
  field_->setPlaceholderText(mixed ? QStringLiteral("several values") : QStringLiteral("not set"));
  auto *label = new QLabel(
      lines == 1 ? QStringLiteral("Uncertainty of the selected line (working unit; empty: not set)")
                 : QStringLiteral("Uncertainty of the %1 selected lines (working unit; empty: not set)")
                       .arg(lines));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(field_);
  layout->addLayout(dialogs::OkCancel(this));
  dialogs::PrepareDialog(this, nullptr);
}

void CUncertaintyDlg::accept() {
  const QString text = field_->text();
  // Untouched field: with mixed values changed_ stays false, with one value that value is returned
  // unrounded, negatives read as 0.
  if (text == shownText_) {
    // Untouched: several values stay as they are, one value reads back
    // exactly, not as its rounding.
    changed_ = !mixed_;
    sigma_ = shown_ > 0.0 ? shown_ : 0.0;
    QDialog::accept();
    return;
  }
  double sigma = 0.0;
  // Text that does not parse gets a warning and the dialog stays open with the text selected,
  // since QDialog::accept is not called.
  if (!app::ParseUncertainty(dialogs::ToStd(text), sigma)) {
    messages_.ShowMessage(dialogs::ToStd(dialogs::BadUncertaintyText(text)), kAppTitle,
                          MessageIcon::Warning);
    field_->setFocus();
    field_->selectAll();
    return;
  }
  changed_ = true;
  sigma_ = sigma;
  QDialog::accept();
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
  // Windows line ends become plain newlines before the text is shown.
  listing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  list_->setPlainText(listing);
  // No wrapping, so each line's fixed-width columns stay on one row.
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
