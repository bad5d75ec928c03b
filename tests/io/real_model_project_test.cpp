// Projects of every model plug-in this build makes: a calculated level pair
// stored as an assignment must pass the reader's checks against the real
// plug-in (block sizes, quantum-number counts) and come back unchanged, and
// the model must be found again at its place in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ini_file.h"
#include "io/exports.h"
#include "io/project_file.h"
#include "test_support.h"

namespace kestrel {
namespace {

using test::TempDir;
using test::TestDocument;

class RealModelProject : public ::testing::TestWithParam<int> {};

std::unique_ptr<CAssignment> FromTransition(const CKestrelDoc &d, const CTransition &t) {
  auto a = std::make_unique<CAssignment>();
  a->lower = *d.groundLevels[static_cast<size_t>(t.groundIndex)];
  a->upper = *d.excitedLevels[static_cast<size_t>(t.excitedIndex)];
  a->lowerQNCount = d.QNCount(d.groundType);
  a->upperQNCount = d.QNCount(d.UpperType());
  a->calcFrequency = t.frequency;
  a->intensity = t.intensity;
  a->positioned = 1;
  a->measuredFrequency = t.frequency + d.Te + 0.01;
  return a;
}

TEST_P(RealModelProject, CalculatedAssignmentsRoundTrip) {
  const int index = GetParam();
  const std::string ini = KESTREL_BUILD_INI;
  if (ReadIniString(ini, "Models", ModelKey(index)).empty())
    FAIL() << "this build lists no model " << index;
  TestDocument saved(ini);
  saved.doc->modelIndex = index;
  ASSERT_EQ(saved.doc->ReloadModel(), 1) << "model " << index << ": " << saved.doc->LastLoadError();
  CKestrelDoc &s = *saved.doc;
  ASSERT_TRUE(s.Calculate());
  if (s.transitions.empty()) GTEST_SKIP() << "model " << index << " gives no lines by default";
  s.activeAssignments.push_back(FromTransition(s, s.transitions.front()));
  s.inactiveAssignments.push_back(FromTransition(s, s.transitions.back()));
  if (!s.groundConst.empty()) s.groundConst[0] *= 1.01;

  TempDir dir;
  const std::string path = dir.File("real.kst");
  ASSERT_TRUE(SaveProject(s, path));
  TestDocument opened(ini);
  ASSERT_TRUE(LoadProject(*opened.doc, path)) << ::testing::PrintToString(opened.MessageTexts());
  const CKestrelDoc &o = *opened.doc;
  EXPECT_EQ(o.modelIndex, index);
  EXPECT_EQ(o.modelName, s.modelName);
  EXPECT_EQ(o.groundConst, s.groundConst);
  EXPECT_EQ(o.params, s.params);
  ASSERT_EQ(o.activeAssignments.size(), 1u);
  ASSERT_EQ(o.inactiveAssignments.size(), 1u);
  EXPECT_EQ(o.activeAssignments[0]->lower.vector, s.activeAssignments[0]->lower.vector);
  EXPECT_EQ(o.inactiveAssignments[0]->upper.qn, s.inactiveAssignments[0]->upper.qn);

  // The writers run over a real model without complaint.
  EXPECT_TRUE(ExportReport(s, dir.File("report.asn")));
  EXPECT_TRUE(ExportStickPlot(s, dir.File("sticks.dat")));
  EXPECT_EQ(test::SplitCrlf(test::ReadFile(dir.File("sticks.dat"))).size(),
            3 * s.transitions.size());
}

INSTANTIATE_TEST_SUITE_P(BuiltModels, RealModelProject, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "lib" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kestrel
