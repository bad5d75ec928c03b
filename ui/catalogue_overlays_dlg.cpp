/*
 * Adds catalogue overlays to a document from the files the user chooses, and shows a dialog that
 * lists them for recolouring and removal, each with a colour swatch, its path and its line count.
 * Row i of the list is overlay i of the document's catalogueOverlays, because Refill adds the
 * overlays in that order. Each change edits the document, calls Changed(Change::Display) and then
 * refills the list, so the list and the document stay in step. Colours are held as 0x00BBGGRR, and
 * ToQColor and FromQColor convert between that form and QColor.
 */
#include "ui/catalogue_overlays_dlg.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmap>
#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/catalogue.h"
#include "base/text_format.h"
#include "document/document.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/kestrel_document.h"

namespace kestrel::ui {
namespace {

const QString kCatalogueFilter =
    QStringLiteral("Catalogue Files (*.cat)|*.cat|All Files (*)|*||");

// Red is the lowest byte: 0x0000FF00 becomes green 255, and FromQColor packs the three values back
// in the same order.
QColor ToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t FromQColor(const QColor &c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QIcon Swatch(std::uint32_t colour) {
  QPixmap pixmap(14, 14);
  pixmap.fill(ToQColor(colour));
  return QIcon(pixmap);
}

}  // namespace

void AddCatalogueCommand(KestrelDocument &document) {
  // An empty choice leaves the loop with no work and leaves the document unchanged.
  const QStringList files =
      dialogs::CurrentFileChoosers().openFiles(KestrelDocument::DialogParent(), kCatalogueFilter);
  CKestrelDoc &doc = document.doc();
  bool added = false;
  for (const QString &file : files) {
    std::string why;
    // A file that fails is reported with its reason, and the loop goes on with the remaining
    // files.
    if (app::AddCatalogueOverlay(doc, dialogs::ToStd(file), why))
      added = true;
    else
      doc.ShowMessage(Format("The catalogue '%s' cannot be laid over the spectrum:\n%s.",
                             dialogs::ToStd(file).c_str(), why.c_str()),
                      kAppTitle, MessageIcon::Error);
  }
  // Changed is called once for the whole batch, and only when at least one overlay was added.
  if (added) document.Changed(Change::Display);
}

CCatalogueOverlaysDlg::CCatalogueOverlaysDlg(KestrelDocument &document, QWidget *parent)
    : QDialog(parent), document_(document) {
  setWindowTitle(QStringLiteral("Catalogue overlays"));
  setWindowIcon(dialogs::DialogIcon());
  list_ = new QListWidget;
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  colour_ = new QPushButton(QStringLiteral("&Colour..."));
  remove_ = new QPushButton(QStringLiteral("&Remove"));
  auto *close = new QPushButton(QStringLiteral("Close"));
  close->setDefault(true);
  connect(colour_, &QPushButton::clicked, this, &CCatalogueOverlaysDlg::ChooseColour);
  connect(remove_, &QPushButton::clicked, this, &CCatalogueOverlaysDlg::RemoveSelected);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(colour_);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(560, 240);
  Refill();
}

void CCatalogueOverlaysDlg::Refill() {
  // The old row is kept where it still exists. With row 2 of three selected and the last overlay
  // removed, clamp(2, 0, 1) selects row 1. When no row was selected before, the first row is
  // selected.
  const int row = list_->currentRow();
  list_->clear();
  for (const CatalogueOverlay &o : document_.doc().catalogueOverlays) {
    auto *item = new QListWidgetItem(
        Swatch(o.colour), QStringLiteral("%1  (%2 lines)")
                              .arg(QString::fromStdString(o.path))
                              .arg(static_cast<qulonglong>(o.lines.size())));
    list_->addItem(item);
  }
  if (list_->count() > 0) list_->setCurrentRow(std::clamp(row, 0, list_->count() - 1));
  UpdateButtons();
}

void CCatalogueOverlaysDlg::UpdateButtons() {
  const bool any = list_->currentRow() >= 0;
  colour_->setEnabled(any);
  remove_->setEnabled(any);
}

void CCatalogueOverlaysDlg::RemoveSelected() {
  const int row = list_->currentRow();
  // A false return from RemoveCatalogueOverlay means that nothing was removed, so neither the
  // document nor the list is touched.
  if (row < 0 || !app::RemoveCatalogueOverlay(document_.doc(), static_cast<std::size_t>(row)))
    return;
  document_.Changed(Change::Display);
  Refill();
}

void CCatalogueOverlaysDlg::SetSelectedColour(std::uint32_t colour) {
  const int row = list_->currentRow();
  auto &overlays = document_.doc().catalogueOverlays;
  // The row is checked against the document's overlays as well as against -1 before it is used as
  // an index.
  if (row < 0 || static_cast<std::size_t>(row) >= overlays.size()) return;
  // The mask drops the top byte, so only blue, green and red are kept.
  overlays[static_cast<std::size_t>(row)].colour = colour & 0xFFFFFFu;
  document_.Changed(Change::Display);
  Refill();
}

void CCatalogueOverlaysDlg::ChooseColour() {
  const int row = list_->currentRow();
  const auto &overlays = document_.doc().catalogueOverlays;
  if (row < 0 || static_cast<std::size_t>(row) >= overlays.size()) return;
  const QColor chosen =
      QColorDialog::getColor(ToQColor(overlays[static_cast<std::size_t>(row)].colour), this);
  // A cancelled colour dialog returns an invalid colour, and the overlay keeps its colour.
  if (chosen.isValid()) SetSelectedColour(FromQColor(chosen));
}

void CatalogueOverlaysCommand(KestrelDocument &document) {
  // The dialog is modal, so this call returns once it is closed; every change has already been
  // applied by then.
  CCatalogueOverlaysDlg dialog(document, KestrelDocument::DialogParent());
  dialog.exec();
}

}  // namespace kestrel::ui
