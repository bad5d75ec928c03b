// A document on the toy two-level plug-in with sticks and traces set by
// hand, for the view's rules and pictures with and without Qt.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::render::test {

// A document bound to the toy two-level model (four constants E0, Slope, V,
// Gap; parameters 1 and 2 the widths).
class ToyViewDocTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
    ASSERT_TRUE(doc->HasModel());
  }

  // Replaces the stick list by lines of the given frequencies, strength 1.
  void SetSticks(const std::vector<double> &frequencies, double intensity = 1.0) {
    doc->transitions.clear();
    for (double f : frequencies) doc->transitions.push_back({f, intensity, 0, 0});
  }
  void SetWidth(double doppler, double natural = 0.0) {
    doc->params[1] = doppler;
    doc->params[2] = natural;
  }
  // One trace through the given points.
  void AddTrace(std::vector<double> x, std::vector<double> y) {
    doc->traces.push_back({std::move(x), std::move(y)});
  }
};

}  // namespace kestrel::render::test
