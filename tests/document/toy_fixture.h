// Documents bound to the toy plug-ins (toy/toy_model.c), whose levels and
// strengths the tests know in closed form.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/recording_platform.h"
#include "document/document.h"

// Incremented by every toy library when it is mapped, decremented when unmapped.
extern "C" int kestrel_test_live_toys;

namespace kestrel::test {

inline constexpr int kToyA = 1;        // "Toy two-level (A)", 10 parameters
inline constexpr int kToyB = 2;        // "Toy&Crossing(A-E,I=1/2)", 11 parameters
inline constexpr int kToyBroken = 3;   // lacks Inten
inline constexpr int kToyMissing = 4;  // library file does not exist
inline constexpr int kToyAbsent = 5;   // no such key

// Eigenvalues of the toy's two-level block b, from the closed form.
inline double ToyTwoLevel(const std::vector<double> &c, int b, int rank) {
  const double centre = c[0] - c[1] * b + c[3] / 2.0;
  const double half = std::sqrt(c[3] * c[3] / 4.0 + c[2] * c[2]);
  return rank == 0 ? centre - half : centre + half;
}

class ToyDocTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  void SetUp() override { doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI); }

  // An extra export of the toy plug-in currently bound to the document.
  template <typename Fn>
  Fn ToyHook(const char *name) {
    return reinterpret_cast<Fn>(dlsym(doc->model.library().handle, name));
  }

  // Switches the model the way the constants dialog does.
  int SwitchModel(int index) {
    doc->modelIndex = index;
    doc->groundType = 0;
    doc->excitedType = 0;
    return doc->ReloadModel();
  }
  void SetTypes(int ground, int excited) {
    doc->groundType = ground;
    doc->excitedType = excited;
    ASSERT_EQ(doc->ReloadModel(), 1);
  }
};

}  // namespace kestrel::test
