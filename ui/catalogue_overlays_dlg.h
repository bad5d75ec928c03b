// The reference catalogues of a document in the desktop: File > "Add
// catalogue..." lays catalogue files over the spectrum, File > "Catalogue
// overlays..." lists them for recolouring and removal. Every change goes
// through KestrelDocument::Changed, so the document is marked modified and
// every window of it repaints at once; the list dialog therefore acts as
// it is used, and Close only closes it.
#pragma once

#include <QDialog>
#include <cstdint>

class QListWidget;
class QPushButton;

namespace kestrel::ui {

class KestrelDocument;

// Asks for catalogue files (several at once) and lays each one that reads
// over the spectrum; each that does not is named with the reason.
void AddCatalogueCommand(KestrelDocument &document);

class CCatalogueOverlaysDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCatalogueOverlaysDlg(KestrelDocument &document, QWidget *parent = nullptr);

  QListWidget *list() const { return list_; }
  // Removes the selected overlay.
  void RemoveSelected();
  // Gives the selected overlay a colour (0x00BBGGRR).
  void SetSelectedColour(std::uint32_t colour);

 private:
  void Refill();
  void ChooseColour();
  void UpdateButtons();

  KestrelDocument &document_;
  QListWidget *list_ = nullptr;
  QPushButton *colour_ = nullptr;
  QPushButton *remove_ = nullptr;
};

void CatalogueOverlaysCommand(KestrelDocument &document);

}  // namespace kestrel::ui
