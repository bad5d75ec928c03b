// A project saved when the Pi block F = 1 still carried the function
// J = 1/2, Omega = 3/2 (four components instead of three), opened with the
// present plug-in through the host's project reader: the record on such a
// level is left out with a message that names it, and a record on a block
// whose size did not change is kept and finds its level again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "host/ini_file.h"
#include "base/recording_platform.h"
#include "io/project_file.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

constexpr const char *kModelName = "LinearHF_new(I=1/2,S=1/2)";


struct Document {
  RecordingPlatform platform;
  std::unique_ptr<CKestrelDoc> doc =
      std::make_unique<CKestrelDoc>(platform.platform(), KESTREL_BUILD_INI);
};

int LinearHfsIndex() {
  for (int i = 1; i < 20; i++)
    if (ReadIniString(KESTREL_BUILD_INI, "Models", ModelKey(i)) == kModelName) return i;
  return 0;
}

std::unique_ptr<CAssignment> Record(const CKestrelDoc &d, const CTransition &t) {
  auto a = std::make_unique<CAssignment>();
  a->lower = *d.groundLevels[static_cast<size_t>(t.groundIndex)];
  a->upper = *d.excitedLevels[static_cast<size_t>(t.excitedIndex)];
  a->lowerQNCount = d.QNCount(d.groundType);
  a->upperQNCount = d.QNCount(d.UpperType());
  a->calcFrequency = t.frequency;
  a->intensity = t.intensity;
  a->positioned = 1;
  a->measuredFrequency = t.frequency + d.Te;
  return a;
}

TEST(LinearHfsProject, RecordOnAResizedBlockIsLeftOutWithAMessage) {
  const int index = LinearHfsIndex();
  if (index == 0) GTEST_SKIP() << "this build does not list " << kModelName;
  Document saved;
  CKestrelDoc &s = *saved.doc;
  s.modelIndex = index;
  s.groundType = 0;   // Sigma
  s.excitedType = 1;  // Pi
  ASSERT_EQ(s.ReloadModel(), 1);
  ASSERT_TRUE(s.Calculate());

  // One line into Pi F = 1 (three functions now, four before) and one into
  // Pi F = 2 (four functions then and now).
  const CTransition *into_f1 = nullptr;
  const CTransition *into_f2 = nullptr;
  for (const CTransition &t : s.transitions) {
    const int f = s.excitedLevels[static_cast<size_t>(t.excitedIndex)]->qn[0];
    if (f == 1 && !into_f1) into_f1 = &t;
    if (f == 2 && !into_f2) into_f2 = &t;
  }
  ASSERT_TRUE(into_f1 && into_f2);
  auto old_record = Record(s, *into_f1);
  ASSERT_EQ(old_record->upper.size, 3);
  // The earlier layout: J = 1/2, Omega = 3/2 second, with no share in any
  // real level.
  old_record->upper.vector.insert(old_record->upper.vector.begin() + 1, 0.0);
  old_record->upper.size = 4;
  s.activeAssignments.push_back(std::move(old_record));
  s.activeAssignments.push_back(Record(s, *into_f2));
  const CState kept_upper = s.activeAssignments[1]->upper;

  test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.File("old.kst");
  ASSERT_TRUE(SaveProject(s, path));

  Document opened;
  ASSERT_TRUE(LoadProject(*opened.doc, path));
  CKestrelDoc &o = *opened.doc;
  const std::vector<RecordedMessage> &messages = opened.platform.messages.messages;
  ASSERT_EQ(messages.size(), 1u);
  // The message names the file, the model and the record that was dropped.
  const std::string &text = messages[0].text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find(kModelName), std::string::npos) << text;
  EXPECT_NE(text.find("upper level of active assignment 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("assignment 2"), std::string::npos) << text;
  EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
  ASSERT_EQ(o.activeAssignments.size(), 1u);
  EXPECT_EQ(o.activeAssignments[0]->upper.qn, kept_upper.qn);

  // Same constants: re-tracking finds the kept record's level unchanged.
  ASSERT_TRUE(o.Calculate());
  EXPECT_NEAR(o.activeAssignments[0]->upper.energy, kept_upper.energy, 1e-9);
  EXPECT_EQ(o.activeAssignments[0]->upper.qn, kept_upper.qn);
  EXPECT_GT(o.activeAssignments[0]->intensity, 0.0);
}

}  // namespace
}  // namespace kestrel
