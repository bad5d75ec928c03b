// A document of the line-list test model, for the tests of the line lists
// and of the catalogue export.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::test {

class LineListDoc : public ::testing::Test {
 protected:
  RecordingPlatform host;
  CKestrelDoc doc{host.platform(), KESTREL_LINE_LIST_INI};

  void SetUp() override { ASSERT_TRUE(doc.HasModel()) << "line_list_model is not built"; }
  // Ground and excited types, Nmax and the mode, on the model loaded again.
  void SetUpModel(int ground, int excited, int nMax, bool microwave = false) {
    doc.groundType = ground;
    doc.excitedType = excited;
    ASSERT_EQ(doc.ReloadModel(), 1);
    doc.params[7] = nMax;
    doc.microwave = microwave ? 1 : 0;
    doc.Te = 100.0;
  }
  // The same, then a calculation.
  void Setup(int ground, int excited, int nMax, bool microwave = false) {
    SetUpModel(ground, excited, nMax, microwave);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(doc.Calculate());
  }
  // The stick of the given labels (upper N, 2J, lower N, 2J for doublets).
  const CTransition *Find(std::vector<int> upper, std::vector<int> lower) const {
    for (const CTransition &t : doc.transitions)
      if (doc.excitedLevels[t.excitedIndex]->qn == upper &&
          doc.groundLevels[t.groundIndex]->qn == lower)
        return &t;
    return nullptr;
  }
};

}  // namespace kestrel::test
