// Every seed of the fuzz corpus, and every truncation of a valid project
// file, goes through the real readers: each is read or refused cleanly,
// and a refused project leaves the document as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "document/data_file.h"
#include "io/cat_format.h"
#include "io/lin_format.h"
#include "io/project_file.h"
#include "test_support.h"

namespace kestrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestDocument;
using test::WriteFile;

const std::string kCorpus = std::string(KESTREL_TEST_DATA_DIR) + "/io/corpus";

std::vector<std::filesystem::path> Seeds(const std::string &extension) {
  std::vector<std::filesystem::path> seeds;
  for (const auto &entry : std::filesystem::directory_iterator(kCorpus))
    if (entry.path().extension() == extension) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// The fields of a new document on model A that a refused read must keep.
void ExpectUntouched(const CKestrelDoc &d, const std::string &what) {
  EXPECT_EQ(d.modelIndex, 1) << what;
  EXPECT_EQ(d.groundType, 0) << what;
  EXPECT_EQ(d.excitedType, 0) << what;
  EXPECT_EQ(d.groundConst, (std::vector<double>{1.5, 1.75, 2.0})) << what;
  EXPECT_EQ(d.params.size(), 9u) << what;
  EXPECT_TRUE(d.activeAssignments.empty()) << what;
  EXPECT_TRUE(d.plotTitle.empty()) << what;
  EXPECT_EQ(d.Te, 22500.0) << what;
}

TEST(IoCorpus, EveryProjectSeedIsReadOrRefusedCleanly) {
  TempDir dir;
  const std::string ini = test::WriteTestIni(dir);
  const auto seeds = Seeds(".kst");
  ASSERT_GE(seeds.size(), 4u);
  for (const auto &seed : seeds) {
    TestDocument t(ini);
    const bool read = LoadProject(*t.doc, seed.string());
    const std::string name = seed.filename().string();
    if (name == "project_new.kst" || name == "project_full.kst" ||
        name == "project_weighted.kst" || name == "project_overlay.kst") {
      EXPECT_TRUE(read) << name << ": " << ::testing::PrintToString(t.MessageTexts());
    } else {
      EXPECT_FALSE(read) << name;
    }
    if (!read) {
      EXPECT_FALSE(t.MessageTexts().empty()) << name << " refused without a word";
      ExpectUntouched(*t.doc, name);
    }
    if (name == "project_full.kst") {
      // Its data file does not exist: reported, left out, the rest read.
      EXPECT_EQ(t.MessageTexts(),
                std::vector<std::string>{
                    "The data file '/nonexistent/kestrel-io-seed/trace.dat' could not be found\n"
                    "(it does not exist)"});
      EXPECT_EQ(t.doc->activeAssignments.size(), 2u);
      EXPECT_EQ(t.doc->inactiveAssignments.size(), 1u);
      EXPECT_EQ(t.doc->plotTitle.size(), 300u);
      EXPECT_TRUE(t.doc->dataFiles.empty());
    }
    if (name == "project_weighted.kst") {
      // project_full.kst in the later format, with uncertainties and a blend.
      ASSERT_EQ(t.doc->activeAssignments.size(), 2u);
      ASSERT_EQ(t.doc->inactiveAssignments.size(), 1u);
      EXPECT_EQ(t.doc->defaultSigma, 0.005);
      EXPECT_EQ(t.doc->activeAssignments[0]->sigma, 0.002);
      EXPECT_EQ(t.doc->activeAssignments[0]->blend, 1);
      EXPECT_EQ(t.doc->activeAssignments[1]->sigma, 0.0);
      EXPECT_EQ(t.doc->activeAssignments[1]->blend, 1);
      EXPECT_EQ(t.doc->inactiveAssignments[0]->sigma, 0.01);
      EXPECT_EQ(t.doc->inactiveAssignments[0]->blend, 0);
    }
    if (name == "project_overlay.kst") {
      // project_weighted.kst with two catalogue overlays whose files do not
      // exist: each is named, both are left out, the rest is read.
      const std::vector<std::string> said = t.MessageTexts();
      ASSERT_EQ(said.size(), 3u) << ::testing::PrintToString(said);
      EXPECT_NE(said[1].find("The catalogue file '/nonexistent/kestrel-io-seed/contaminant.cat' "
                             "could not be read and is left out of the overlays"),
                std::string::npos)
          << said[1];
      EXPECT_NE(said[2].find("reference.cat"), std::string::npos) << said[2];
      EXPECT_TRUE(t.doc->catalogueOverlays.empty());
      EXPECT_EQ(t.doc->activeAssignments.size(), 2u);
      EXPECT_EQ(t.doc->defaultSigma, 0.005);
      EXPECT_EQ(t.doc->plotTitle.size(), 300u);
    }
    if (name == "project_too_new.kst") {
      // Sound, but of a format this reader cannot read: said so, not "damaged".
      ASSERT_EQ(t.MessageTexts().size(), 1u);
      EXPECT_NE(t.MessageTexts()[0].find("saved by a newer Kestrel in project format 4"),
                std::string::npos)
          << t.MessageTexts()[0];
      EXPECT_EQ(t.MessageTexts()[0].find("damaged and"), std::string::npos) << t.MessageTexts()[0];
    }
  }
}

TEST(IoCorpus, EveryDataSeedParsesToOnePointPerDataLine) {
  const auto seeds = Seeds(".dat");
  ASSERT_GE(seeds.size(), 3u);
  for (const auto &seed : seeds) {
    const std::string content = ReadFile(seed.string());
    const DataTrace trace = ParseDataText(content);
    EXPECT_EQ(trace.x.size(), CountDataLines(content)) << seed;
    EXPECT_EQ(trace.y.size(), trace.x.size()) << seed;
    for (size_t i = 0; i < trace.x.size(); ++i) {
      EXPECT_TRUE(std::isfinite(trace.x[i]) && trace.x[i] >= 0.0) << seed << " point " << i;
      EXPECT_TRUE(std::isfinite(trace.y[i]) && trace.y[i] >= 0.0) << seed << " point " << i;
    }
  }
}

// The seeds of the line-file fuzzer are whole, valid files of each kind, so
// that its mutations start from files the readers accept.
TEST(IoCorpus, TheLineFileSeedsAreRead) {
  const auto catalogues = Seeds(".cat");
  ASSERT_EQ(catalogues.size(), 1u);
  const CatParse cat = ParseCatalogue(ReadFile(catalogues.front().string()));
  EXPECT_TRUE(cat.ok()) << cat.error << " (line " << cat.errorLine << ")";
  EXPECT_EQ(cat.lines.size(), 12u);
  const auto lineFiles = Seeds(".lin");
  ASSERT_EQ(lineFiles.size(), 1u);
  const LinParse lin = ParseLinFile(ReadFile(lineFiles.front().string()));
  EXPECT_TRUE(lin.ok()) << lin.error << " (line " << lin.errorLine << ")";
  ASSERT_EQ(lin.lines.size(), 4u);
  // The CR LF line and the blank line between are read as the others.
  EXPECT_EQ(lin.lines[2].qn[7], 1);
  EXPECT_EQ(lin.lines[3].frequency, 1.5e6);
}

class IoCorpusTruncation : public ::testing::TestWithParam<const char *> {};

// Every format: a later-format file cut anywhere, even just before the
// items an earlier format lacks, is refused.
TEST_P(IoCorpusTruncation, EveryTruncationOfAValidProjectIsRefused) {
  TempDir dir;
  const std::string ini = test::WriteTestIni(dir);
  const std::string valid = ReadFile(kCorpus + "/" + GetParam());
  ASSERT_GT(valid.size(), 500u);
  TestDocument t(ini);
  const std::string path = dir.File("cut.kst");
  for (size_t length = 0; length < valid.size(); ++length) {
    WriteFile(path, valid.substr(0, length));
    t.platform.messages.Clear();
    EXPECT_FALSE(LoadProject(*t.doc, path)) << "cut at " << length;
    // Exactly one message each time: the damaged file (the missing data
    // file is never reached, because nothing is applied before the end).
    ASSERT_EQ(t.MessageTexts().size(), 1u) << "cut at " << length;
    // An empty file is no project at all; anything longer is a cut one.
    EXPECT_NE(t.MessageTexts()[0].find(length == 0 ? "is not a Kestrel project: the file is empty"
                                                   : "is damaged and was not opened"),
              std::string::npos)
        << "cut at " << length << ": " << t.MessageTexts()[0];
    ExpectUntouched(*t.doc, "cut at " + std::to_string(length));
  }
  WriteFile(path, valid);
  EXPECT_TRUE(LoadProject(*t.doc, path));
}

std::string SeedName(const ::testing::TestParamInfo<const char *> &info) {
  const char *const names[] = {"FirstFormat", "LaterFormat", "WithCatalogueOverlays"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Seeds, IoCorpusTruncation,
                         ::testing::Values("project_full.kst", "project_weighted.kst",
                                           "project_overlay.kst"),
                         SeedName);

}  // namespace
}  // namespace kestrel
