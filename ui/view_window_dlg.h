// "Set View Window": the visible window as two absolute frequencies.
#pragma once

#include <QDialog>

#include "render/view_logic.h"

class QLineEdit;

namespace kestrel::dialogs {
class DoubleField;
}

namespace kestrel::ui {

// The desktop works in the picture's vocabulary (view state, gestures,
// colours, the window rules) as its own.
using namespace kestrel::render;

class CViewWindowDlg : public QDialog {
  Q_OBJECT
 public:
  CViewWindowDlg(const FrequencyWindow &window, QWidget *parent = nullptr);
  // The values entered; only meaningful after OK.
  FrequencyWindow Window() const;
  QLineEdit *minimumField() const;
  QLineEdit *maximumField() const;

  void accept() override;

 private:
  FrequencyWindow window_;
  dialogs::DoubleField *minimum_ = nullptr;
  dialogs::DoubleField *maximum_ = nullptr;
};

}  // namespace kestrel::ui
