// The desktop program on the toy model with its first document open in one
// painted and calculated window. After each test the file choosers are put
// back and every document is marked clean, so that closing never asks.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/recording_platform.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/kestrel_app.h"
#include "ui/kestrel_document.h"
#include "ui/kestrel_view.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {

class AppWindowTest : public ::testing::Test {
 public:
  RecordingPlatform host;
  std::unique_ptr<CKestrelApp> app;
  dialogs::FileChoosers savedChoosers;

  void SetUp() override {
    savedChoosers = dialogs::CurrentFileChoosers();
    app = std::make_unique<CKestrelApp>(host.platform(), nullptr, KESTREL_TOY_INI);
    ASSERT_EQ(app->InitInstance({"kestrel"}), -1);
    view().resize(600, 400);
    PaintAndCalculate(view());
  }
  void TearDown() override {
    dialogs::CurrentFileChoosers() = savedChoosers;
    for (KestrelDocument *d : app->Documents()) d->MarkClean();
  }
  CMainFrame &frame() { return *app->mainFrame(); }
  CKestrelView &view() { return *frame().ActiveView(); }
  KestrelDocument &document() { return *view().document(); }
  CKestrelDoc &doc() { return view().doc(); }
};

}  // namespace kestrel::ui::test
