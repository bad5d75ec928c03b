/*
 * Edits, remembers and applies the picture-export choices. A table ties each settings key to a
 * PictureChoices field and its allowed range, so one loop loads and one loop saves all of them.
 * PixelsOf turns a side given in millimetres into pixels at the chosen dpi; both FigureOf and the
 * dialog's accept check use it, so the size that is checked is the size that is rendered. The
 * dialog is seeded from a PictureChoices, its Choices() reads the widgets back after OK, and
 * FigureOf then builds the render::Figure.
 */
#include "ui/export_picture_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string>

#include "render/qt/picture.h"
#include "ui/dialogs/dialog_support.h"

namespace kestrel::ui {
namespace {

// A side in millimetres is at most this long: a poster, not a wall.
constexpr int kMaxMillimetres = 2000;

// field is a pointer to member, so c.*k.field reads or writes the named int of any PictureChoices;
// lowest and highest are inclusive bounds for a loaded value.
struct Key {
  const char *name;
  int PictureChoices::*field;
  int lowest, highest;
};
// A field missing from this table is neither loaded nor saved. The flags are bounded to 0 or 1.
constexpr Key kKeys[] = {
    {"Width", &PictureChoices::width, 1, render::kMaxPictureSide},
    {"Height", &PictureChoices::height, 1, render::kMaxPictureSide},
    {"Millimetres", &PictureChoices::millimetres, 0, 1},
    {"Dpi", &PictureChoices::dpi, render::kMinPictureDpi, render::kMaxPictureDpi},
    {"Axis", &PictureChoices::axis, 0, 1},
    {"Title", &PictureChoices::title, 0, 1},
    {"Data", &PictureChoices::data, 0, 1},
};

// In millimetre mode the side is converted at c.dpi, so the same width gives more pixels at a
// higher dpi; in pixel mode dpi plays no part.
int PixelsOf(const PictureChoices &c, int side) {
  return c.millimetres ? render::PixelsOfMillimetres(side, c.dpi) : side;
}

}  // namespace

PictureChoices LoadPictureChoices(SettingsStore *settings) {
  PictureChoices c;
  if (settings == nullptr) return c;
  for (const Key &k : kKeys) {
    // The current default is passed as the fallback, so a missing key keeps it. An out-of-range
    // stored value is ignored, for example a Dpi below render::kMinPictureDpi keeps 96.
    const int value = settings->GetProfileInt(kPictureSection, k.name, c.*k.field);
    if (value >= k.lowest && value <= k.highest) c.*k.field = value;
  }
  // Each stored value may be sound and the size they make together not.
  if (!render::PictureSizeProblem(PixelsOf(c, c.width), PixelsOf(c, c.height)).empty()) {
    // Only the size reverts, to 1200 x 600 pixels; dpi and the content flags keep their loaded
    // values.
    const PictureChoices defaults;
    c.width = defaults.width;
    c.height = defaults.height;
    c.millimetres = defaults.millimetres;
  }
  return c;
}

// With no store nothing is written; otherwise every key is written on each save, changed or not.
void SavePictureChoices(SettingsStore *settings, const PictureChoices &choices) {
  if (settings == nullptr) return;
  for (const Key &k : kKeys) settings->WriteProfileInt(kPictureSection, k.name, choices.*k.field);
}

// The title is an empty string when its box is off. showSticks comes from the view, not from the
// stored choices.
render::Figure FigureOf(const PictureChoices &choices, const std::string &titleText,
                        const render::ViewState &view) {
  render::Figure f;
  f.width = PixelsOf(choices, choices.width);
  f.height = PixelsOf(choices, choices.height);
  f.dpi = choices.dpi;
  f.axis = choices.axis;
  f.showTraces = choices.data;
  f.showSticks = view.showSticks;
  f.title = choices.title ? titleText : std::string();
  return f;
}

// The widgets are built first and their values set last, after ranges(), because a QSpinBox starts
// with a range of 0 to 99 and would clamp a width of 1200 down to 99.
CExportPictureDlg::CExportPictureDlg(const PictureChoices &choices, const QString &title,
                                     MessageSink &messages, QWidget *parent)
    : QDialog(parent), messages_(messages) {
  setWindowTitle("Export picture");
  setWindowIcon(dialogs::DialogIcon());
  auto *form = new QFormLayout;

  width_ = new QSpinBox(this);
  height_ = new QSpinBox(this);
  unit_ = new QComboBox(this);
  unit_->addItems({"pixels", "mm"});
  auto *size = new QHBoxLayout;
  size->addWidget(width_);
  size->addWidget(new QLabel("x", this));
  size->addWidget(height_);
  size->addWidget(unit_);
  form->addRow("Size:", size);
  // Changing the unit does not convert the numbers. setRange clamps a value above the new maximum,
  // so 3000 pixels becomes 2000 when switching to mm.
  auto ranges = [this](int unit) {
    const int most = unit == 1 ? kMaxMillimetres : render::kMaxPictureSide;
    width_->setRange(1, most);
    height_->setRange(1, most);
  };
  connect(unit_, &QComboBox::currentIndexChanged, this, ranges);

  dpi_ = new QSpinBox(this);
  dpi_->setRange(render::kMinPictureDpi, render::kMaxPictureDpi);
  dpi_->setToolTip("Pixels per inch: the size on paper of SVG and PDF, and of text in points");
  form->addRow("Resolution (dpi):", dpi_);

  axis_ = new QCheckBox("Frequency axis with its labels", this);
  form->addRow(axis_);
  title_ = new QCheckBox("Title:", this);
  titleText_ = new QLineEdit(title, this);
  // The title text is editable only while its box is checked.
  connect(title_, &QCheckBox::toggled, titleText_, &QWidget::setEnabled);
  form->addRow(title_, titleText_);
  data_ = new QCheckBox("Measured data", this);
  form->addRow(data_);

  // Setting index 0 on a new combo box is no change and emits no signal, hence the explicit
  // ranges() call that follows; the same holds for setEnabled at the title text, since toggled
  // fires only on a change.
  unit_->setCurrentIndex(choices.millimetres ? 1 : 0);
  ranges(unit_->currentIndex());
  width_->setValue(choices.width);
  height_->setValue(choices.height);
  dpi_->setValue(choices.dpi);
  axis_->setChecked(choices.axis != 0);
  title_->setChecked(choices.title != 0);
  titleText_->setEnabled(choices.title != 0);
  data_->setChecked(choices.data != 0);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(dialogs::OkCancel(this));
}

// Reads the widgets on each call; the millimetre flag is 1 exactly when the combo shows its second
// item, "mm".
PictureChoices CExportPictureDlg::Choices() const {
  PictureChoices c;
  c.width = width_->value();
  c.height = height_->value();
  c.millimetres = unit_->currentIndex() == 1 ? 1 : 0;
  c.dpi = dpi_->value();
  c.axis = axis_->isChecked() ? 1 : 0;
  c.title = title_->isChecked() ? 1 : 0;
  c.data = data_->isChecked() ? 1 : 0;
  return c;
}

QString CExportPictureDlg::TitleText() const { return titleText_->text(); }

// The check is on pixels: 500 mm can be refused at a high dpi where 500 pixels would pass. The
// message gives the pixel size, and focus returns to the width.
void CExportPictureDlg::accept() {
  const PictureChoices c = Choices();
  const int w = PixelsOf(c, c.width), h = PixelsOf(c, c.height);
  const std::string problem = render::PictureSizeProblem(w, h);
  if (!problem.empty()) {
    messages_.ShowMessage("The picture would be " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels; its size " + problem + ".",
                          "Export picture", MessageIcon::Warning);
    width_->setFocus();
    return;
  }
  QDialog::accept();
}

}  // namespace kestrel::ui
