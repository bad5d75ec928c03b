// "Export picture...": the size, resolution and contents of the picture,
// asked before the file is chosen and remembered between runs in the
// per-user settings store.
#pragma once

#include <QDialog>
#include <QString>

#include "base/platform.h"
#include "render/page_layout.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kestrel::ui {

struct PictureChoices {
  // The size, in pixels or, when millimetres is set, in millimetres.
  int width = 1200, height = 600;
  int millimetres = 0;
  int dpi = 96;
  int axis = 1;
  int title = 1;
  int data = 1;
};

inline constexpr const char *kPictureSection = "Export picture";

// The choices last made, or the defaults for those never stored or out of
// range (a settings file edited by hand). No store: the defaults.
PictureChoices LoadPictureChoices(SettingsStore *settings);
void SavePictureChoices(SettingsStore *settings, const PictureChoices &choices);

// The picture file's size in pixels and its contents; the title text is
// used when the title is chosen. The view's own switches decide the rest
// (sticks).
render::Figure FigureOf(const PictureChoices &choices, const std::string &titleText,
                        const render::ViewState &view);

class CExportPictureDlg : public QDialog {
  Q_OBJECT
 public:
  // A refused size is explained through messages.
  CExportPictureDlg(const PictureChoices &choices, const QString &title, MessageSink &messages,
                    QWidget *parent = nullptr);
  // The values entered; only meaningful after OK.
  PictureChoices Choices() const;
  QString TitleText() const;

  QSpinBox *widthField() const { return width_; }
  QSpinBox *heightField() const { return height_; }
  QComboBox *unitField() const { return unit_; }
  QSpinBox *dpiField() const { return dpi_; }
  QCheckBox *axisBox() const { return axis_; }
  QCheckBox *titleBox() const { return title_; }
  QLineEdit *titleField() const { return titleText_; }
  QCheckBox *dataBox() const { return data_; }

  // Refuses a size whose pixels a picture cannot have, naming the limit.
  void accept() override;

 private:
  MessageSink &messages_;
  QSpinBox *width_ = nullptr;
  QSpinBox *height_ = nullptr;
  QComboBox *unit_ = nullptr;
  QSpinBox *dpi_ = nullptr;
  QCheckBox *axis_ = nullptr;
  QCheckBox *title_ = nullptr;
  QLineEdit *titleText_ = nullptr;
  QCheckBox *data_ = nullptr;
};

}  // namespace kestrel::ui
