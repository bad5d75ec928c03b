// Documents for the desktop program's tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <vector>

#include "tests/render/view_fixture.h"

namespace kestrel::ui::test {

// A view's paint that finds no lines has them calculated from the event
// loop; this paints, lets that calculation run, and paints its result.
inline void PaintAndCalculate(QWidget &view) {
  view.grab();
  QCoreApplication::processEvents();
  view.grab();
}

using ToyDocTest = render::test::ToyViewDocTest;

}  // namespace kestrel::ui::test
