/*
 * Tests the project file, from its byte primitives up to saving and opening whole documents. The
 * archive tests check length-prefixed strings, little-endian numbers, and counts that are refused
 * when they exceed the bytes left. The image tests write a ProjectImage with WriteProjectImage and
 * read it back with ParseProject against TableModel. They patch 32-bit values at offsets counted
 * from DataFileCountOffset, so each damaged item must be refused with a reason that names it. The
 * format tests check which of three versions an image needs, and that each later version repeats
 * the earlier one's items unchanged before its own. The fixture tests run SaveProject and
 * LoadProject on documents in a temporary folder, including refused loads and failed saves.
 */
#include "io/project_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/archive.h"
#include "test_support.h"

namespace kestrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestDocument;
using test::WriteFile;

// Each int is cut to a char, so values such as 0xFF and 0xFE can be written as raw bytes.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// ---- Archive primitives ----------------------------------------------------

TEST(Archive, StringPrefixTakesTheSmallestOfTheThreeForms) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  // There are three prefix forms. One byte covers lengths 0..254. 0xFF followed by a 16-bit
  // little-endian length covers up to 65533: 300 = 0x012C gives FF 2C 01. 0xFF FF FF followed by a
  // 32-bit length covers the rest: 70000 = 0x00011170 gives FF FF FF 70 11 01 00. Length 255
  // already needs the second form because 0xFF is the marker.
  const Case cases[] = {
      {0, Bytes({0x00})},
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {300, Bytes({0xFF, 0x2C, 0x01})},
      {65533, Bytes({0xFF, 0xFD, 0xFF})},
      // 0xFFFE is the wide-string marker, so 65534 already needs 32 bits.
      {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Case &c : cases) {
    std::string text(c.length, 'a');
    // The text cycles through the alphabet instead of repeating one letter, so a shifted or
    // dropped byte changes what is read back.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    ArchiveWriter w;
    w.String(text);
    // The total size is exactly prefix plus text, so the writer adds nothing after the string.
    ASSERT_EQ(w.bytes().size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(w.bytes().substr(0, c.prefix.size()), c.prefix) << c.length;
    ArchiveReader r(reinterpret_cast<const unsigned char *>(w.bytes().data()), w.bytes().size());
    std::string back;
    ASSERT_TRUE(r.String(back, "text")) << r.error();
    EXPECT_EQ(back, text);
    // Nothing is left over, so the reader consumed exactly the prefix the writer chose.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(Archive, NumbersAreLittleEndian) {
  ArchiveWriter w;
  w.Int(-2);
  w.Int(0x01020304);
  w.Double(1.0);
  // -2 is FE FF FF FF in two's complement, 0x01020304 is written low byte first, and 1.0 is the
  // IEEE double 0x3FF0000000000000 written low byte first.
  EXPECT_EQ(w.bytes(),
            Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(Archive, DamagedInputIsRefusedWithAReason) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  };
  // The cases cover: no length byte at all, a one-byte length of 5 with only 2 bytes after it, a
  // 16-bit length of which only one byte is present, the 0xFFFE marker after 0xFF, and a 32-bit
  // length of 0x7FFFFFFF.
  const Case cases[] = {
      {"empty", "", "ends in the middle"},
      {"short length beyond the end", Bytes({0x05, 'a', 'b'}), "longer than the rest"},
      {"16-bit length cut off", Bytes({0xFF, 0x10}), "ends in the middle"},
      {"wide-character marker", Bytes({0xFF, 0xFE, 0xFF, 0x01, 'a', 0}), "wide-character"},
      {"32-bit length beyond the end", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       "longer than the rest"},
  };
  for (const Case &c : cases) {
    ArchiveReader r(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
    std::string s;
    EXPECT_FALSE(r.String(s, "title")) << c.name;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.name << ": " << r.error();
    int32_t n;
    // Once a read fails, the reader stays failed, so later reads cannot pick up from a broken
    // position.
    EXPECT_FALSE(r.Int(n, "anything")) << c.name << ": reads after a failure must fail";
  }
  // The first four bytes read as -1 when taken as an int32. From offset 4, 10 00 00 00 is a count
  // of 16 with only 3 bytes after it.
  const std::string counts = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 1, 2, 3});
  ArchiveReader negative(reinterpret_cast<const unsigned char *>(counts.data()), counts.size());
  int32_t n;
  EXPECT_FALSE(negative.Count(n, 1, "count"));
  EXPECT_NE(negative.error().find("negative"), std::string::npos);
  ArchiveReader large(reinterpret_cast<const unsigned char *>(counts.data()) + 4, 7);
  // With 1 as the second argument, 16 counted items are checked against the 3 remaining bytes and
  // refused.
  EXPECT_FALSE(large.Count(n, 1, "count"));  // 16 items, 3 bytes left
  EXPECT_NE(large.error().find("larger than the rest"), std::string::npos);
}

// ---- Parsing against a model described by a table -------------------------

// The counts of the test plug-in (tests/io/io_test_model.c).
class TableModel : public ProjectModel {
 public:
  // The counts are public and writable, so a test can give the model sizes no file could satisfy
  // (see the half-billion-constant test).
  int states = 2;
  int constants[2] = {3, 4};
  int parameters = 9;
  int StateCount() override { return states; }
  int ConstantCount(int type) override { return constants[type]; }
  int ParameterCount() override { return parameters; }
  int BlockQNCount(int) override { return 1; }
  int LabelQNCount(int) override { return 1; }
  // Mirrors the plug-in's HamSize: block value 4 of type 1 is J = 2 with 3 levels, and a J outside
  // 0..999 gives 0.
  int BlockSize(int type, const int *blk) override {
    const int j = type == 1 ? blk[0] / 2 : blk[0];
    return j >= 0 && j < 1000 ? j + 1 : 0;
  }
};

// Builds a level whose vector is a unit vector of length size with 1.0 at column. Its two quantum
// numbers are the block value and the rank, one block number plus one label as TableModel counts
// them.
StoredLevel Level(int blockValue, int size, double energy, int rank, int column) {
  StoredLevel l;
  l.qn = {blockValue, rank};
  for (int i = 0; i < size; ++i) l.vector.push_back(i == column ? 1.0 : 0.0);
  l.energy = energy;
  l.rank = rank;
  l.column = column;
  return l;
}

// A project for the test model with ground type 1 and excited type 0.
ProjectImage SampleImage() {
  // The ground type is 1, with four constants, and the excited type is 0, with three. fitFlags has
  // one entry more than the two constant lists together, like the fresh document's seven for 3 + 3
  // constants. params has the plug-in's nine, and index 7 (Jmax) is 4.0.
  ProjectImage p;
  p.modelName = test::kTestModelNames[0];
  p.excitedType = 0;
  p.groundType = 1;
  p.groundConst = {0.5, -1.25, 3e-7, 8.5};
  p.excitedConst = {0.75, 2.0, 1e10};
  p.fitFlags = {1, 0, 1, 0, 0, 1, 0, 1};
  p.params = {15.0, 0.02, 0.005, 1e-3, 0.5, 0.004, 1.0, 4.0, 0.25};
  p.dynConstIndex = 2;
  p.dynConstExcited = 1;
  p.colorIndex = 3;
  p.incrementMode = 6;
  p.Te = 18123.456;
  p.nGroundLevels = 0;
  p.nExcitedLevels = 0;
  p.memorySize = 25000;
  p.microwave = 0;
  StoredAssignment a;
  a.positioned = 1;
  a.measuredFrequency = 18130.5;
  a.calcFrequency = 7.0;
  a.intensity = 0.75;
  // Lower levels are of ground type 1, so block value 4 halves to J = 2 with 3 levels, and column
  // 2 is the last of them. The upper block value 1 in type 0 is J = 1 with 2 levels.
  a.lower = Level(4, 3, 3.0, 1, 2);  // J = 2 stored doubled
  a.upper = Level(1, 2, 10.0, 0, 1);
  StoredAssignment b = a;
  b.positioned = 0;
  b.measuredFrequency = 0.0;
  // Block value 2 in type 1 is J = 1, so this lower level has 2 entries.
  b.lower = Level(2, 2, 1.0, 1, 0);
  p.active = {a, b};
  p.inactive = {a};
  p.plotTitle = "HCO 0-0 band";
  p.titlePosition = 42.5;
  return p;
}

// The lookup ignores the stored name and always offers the given model, so these tests reach the
// items after the name.
ProjectParse Parse(const std::string &bytes, ProjectModel &model, ProjectImage &image,
                   std::string &error) {
  return ParseProject(
      reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
      [&](const std::string &) { return &model; }, image, error);
}

// Byte offset of item 17 (number of data files) of an image with a short name.
size_t DataFileCountOffset(const ProjectImage &p) {
  // The offset of the data-file count, traced through the layout. It is 1 length byte plus the
  // name (valid while the name is under 255 characters), 8 for the two int32 state types, 8 per
  // constant, 4 per fit flag, 8 per parameter, and then 16 + 8 + 16 bytes of fixed-size items.
  return 1 + p.modelName.size() + 8 + 8 * (p.groundConst.size() + p.excitedConst.size()) +
         4 * p.fitFlags.size() + 8 * p.params.size() + 16 + 8 + 16;
}

void PutInt(std::string &bytes, size_t offset, int32_t v) {
  // The file's numbers are little-endian, so copying the int32 as it sits in memory writes the
  // file's form only on a little-endian machine.
  std::memcpy(&bytes[offset], &v, 4);  // the test machine is little-endian like the file
}

TEST(ProjectParse, ImageRoundTripsEveryItem) {
  TableModel model;
  const ProjectImage p = SampleImage();
  ProjectImage back;
  std::string error;
  // Writing the parsed image again must give the same bytes, which compares every item at once.
  // The checks that follow only add readable failure messages.
  ASSERT_EQ(Parse(WriteProjectImage(p), model, back, error), ProjectParse::Ok) << error;
  EXPECT_EQ(WriteProjectImage(back), WriteProjectImage(p));
  EXPECT_EQ(back.groundConst, p.groundConst);
  EXPECT_EQ(back.active.size(), 2u);
  EXPECT_EQ(back.active[1].lower.vector, p.active[1].lower.vector);
  EXPECT_EQ(back.plotTitle, p.plotTitle);
}

TEST(ProjectParse, FileLayoutFollowsTheItemTable) {
  ProjectImage p = SampleImage();
  p.active.clear();
  p.inactive.clear();
  p.dataFiles = {"/d/x.dat"};
  const std::string bytes = WriteProjectImage(p);
  const size_t d = DataFileCountOffset(p);
  // With one data file, the count of 1 is followed by the path with a one-byte length (8 for
  // "/d/x.dat"), then the active and inactive counts.
  EXPECT_EQ(bytes.substr(d, 4), Bytes({1, 0, 0, 0}));
  EXPECT_EQ(bytes.substr(d + 4, 9), "\x08/d/x.dat");
  EXPECT_EQ(bytes.substr(d + 13, 8), Bytes({0, 0, 0, 0, 0, 0, 0, 0}));  // A = I = 0
  // After the count come 4 + 9 + 8 = 21 bytes for the count, the path and the two counts, then the
  // title with its one-byte length, then the 8-byte title position.
  EXPECT_EQ(bytes.size(), d + 21 + 1 + p.plotTitle.size() + 8);
}

TEST(ProjectParse, DamagedAndHostileFilesAreRefused) {
  const ProjectImage good = SampleImage();
  const std::string bytes = WriteProjectImage(good);
  const size_t d = DataFileCountOffset(good);
  // With no data files, the active count sits at d + 4 and the inactive count at d + 8, so the
  // first active record starts at d + 12.
  const size_t record = d + 4 + 8;  // first active record
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  };
  std::vector<Case> cases;
  const auto patched = [&](size_t offset, int32_t v) {
    std::string b = bytes;
    PutInt(b, offset, v);
    return b;
  };
  cases.push_back({"negative data file count", patched(d, -1), "negative"});
  cases.push_back({"huge data file count", patched(d, 0x7FFFFFFF), "larger than the rest"});
  cases.push_back({"negative assignment count", patched(d + 4, -3), "negative"});
  cases.push_back({"huge assignment count", patched(d + 8, 50000000), "larger than the rest"});
  // Offset 36 is 8 bytes past the quantum-number count's own 4 bytes at offset 28, room for the
  // lower level's two 4-byte quantum numbers. The count patched there is the level's vector
  // length.
  cases.push_back({"record vector count beyond the file", patched(record + 36, 0x10000000),
                   "larger than the file"});
  cases.push_back({"negative quantum-number count", patched(record + 28, -1), "negative"});
  // The two int32 state types directly follow the name. 2 is outside the model's types 0 and 1,
  // and so is -1 for the second.
  cases.push_back({"state type beyond the model", patched(1 + good.modelName.size(), 2),
                   "not one of the 2 state types"});
  cases.push_back({"negative state type", patched(1 + good.modelName.size() + 4, -1),
                   "not one of the 2 state types"});
  {
    std::string b = bytes;
    // The title "HCO 0-0 band" (12 bytes) stands before the final double.
    b.replace(b.size() - 8 - 13, 13, Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x00, 'x', 0x00}));
    cases.push_back({"wide-character title", b, "wide-character"});
  }
  // Dropping 3 bytes leaves only 5 of the final 8-byte title position.
  cases.push_back({"cut in the title position", bytes.substr(0, bytes.size() - 3),
                   "ends in the middle of the title position"});

  TableModel model;
  for (const Case &c : cases) {
    ProjectImage image;
    std::string error;
    // Every case must come back as Damaged, not Ok or a model refusal, and the error must contain
    // the item's reason.
    EXPECT_EQ(Parse(c.bytes, model, image, error), ProjectParse::Damaged) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ProjectParse, RecordsThatDoNotFitTheModelAreLeftOutAlone) {
  // Records carry their own counts: one that no longer fits the model (its
  // plug-in changed since the save) is dropped with the reason, and the rest
  // of the project, other records included, is read.
  const ProjectImage good = SampleImage();
  struct Case {
    const char *name;
    ProjectImage image;
    const char *reason;
    std::size_t active, inactive;  // records kept
  };
  std::vector<Case> cases;
  {
    ProjectImage p = good;
    // The extra quantum number is written with its record, so the record is still well formed but
    // no longer matches the model's 1 + 1 counts.
    p.active[0].lower.qn.push_back(7);  // three quantum numbers where the model has two
    cases.push_back({"quantum-number count not the model's", p,
                     "holds 3 quantum numbers where the model has 2", 1, good.inactive.size()});
  }
  {
    ProjectImage p = good;
    // The upper level is of excited type 0, block value 1, so J = 1 and its block has 2 levels. A
    // third vector entry cannot fit, and the only inactive record is dropped.
    p.inactive[0].upper.vector.push_back(0.0);  // J = 1 block has 2 levels, not 3
    cases.push_back(
        {"vector longer than its block", p, "does not fit", 2, good.inactive.size() - 1});
  }
  {
    ProjectImage p = good;
    // Column 2 is past the last index of a 2-level block.
    p.active[1].upper.column = 2;
    cases.push_back({"column outside its block", p, "outside its block", 1, good.inactive.size()});
  }
  {
    ProjectImage p = good;
    p.active[0].lower.rank = -1;
    cases.push_back({"negative rank", p, "outside its block", 1, good.inactive.size()});
  }

  TableModel model;
  for (const Case &c : cases) {
    ProjectImage back;
    std::string error;
    ASSERT_EQ(Parse(WriteProjectImage(c.image), model, back, error), ProjectParse::Ok) << c.name;
    // Each case drops exactly one record and reports it. Reading the title afterwards shows the
    // reader went on to the end of the file.
    ASSERT_EQ(back.leftOutRecords.size(), 1u) << c.name;
    EXPECT_NE(back.leftOutRecords[0].find(c.reason), std::string::npos)
        << c.name << ": " << back.leftOutRecords[0];
    EXPECT_EQ(back.active.size(), c.active) << c.name;
    EXPECT_EQ(back.inactive.size(), c.inactive) << c.name;
    EXPECT_EQ(back.plotTitle, good.plotTitle) << c.name;
  }
}

TEST(ProjectParse, ATinyFileCannotMakeTheReaderReserveGigabytes) {
  // A model that claims half a billion constants and a 20-byte file: the
  // counts are checked against the bytes left before any vector is sized.
  TableModel model;
  // These counts would ask for gigabytes. The file has only the name "abc", two zero state types
  // and 8 filler bytes, so the ground constants' 8 bytes each cannot fit in what is left.
  model.constants[0] = model.constants[1] = 500000000;
  model.parameters = 500000000;
  std::string bytes = Bytes({3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0});
  bytes.resize(20, '\x7F');
  ProjectImage image;
  std::string error;
  EXPECT_EQ(Parse(bytes, model, image, error), ProjectParse::Damaged);
  EXPECT_NE(error.find("ground constants"), std::string::npos) << error;
  // Zero capacity shows the count was refused before any reserve or resize of the vector.
  EXPECT_EQ(image.groundConst.capacity(), 0u);
}

TEST(ProjectParse, DisplaySettingsOutOfRangeAreReset) {
  ProjectImage p = SampleImage();
  // Index 4 is past the excited type's constants 0..2, so both the index and the excited flag fall
  // back to 0.
  p.dynConstIndex = 4;  // the excited type has 3 constants
  p.colorIndex = 9;
  p.incrementMode = 0;
  p.memorySize = -5;
  TableModel model;
  ProjectImage back;
  std::string error;
  ASSERT_EQ(Parse(WriteProjectImage(p), model, back, error), ProjectParse::Ok) << error;
  EXPECT_EQ(back.dynConstIndex, 0);
  EXPECT_EQ(back.dynConstExcited, 0);
  // Only the out-of-range values shown here are checked: colour 9 becomes 1, mode 0 becomes 3, and
  // a negative memory size becomes 10000.
  EXPECT_EQ(back.colorIndex, 1);
  EXPECT_EQ(back.incrementMode, 3);
  EXPECT_EQ(back.memorySize, 10000);
}

TEST(ProjectParse, LookupRefusalStopsBeforeTheRest) {
  ProjectImage image;
  std::string error;
  const std::string bytes = WriteProjectImage(SampleImage());
  std::string asked;
  EXPECT_EQ(ParseProject(
                reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                [&](const std::string &name) -> ProjectModel * {
                  // Records the name the parser asked for. Returning no model must end the parse
                  // with ModelRefused, and the name must be the one stored in the file.
                  asked = name;
                  return nullptr;
                },
                image, error),
            ProjectParse::ModelRefused);
  EXPECT_EQ(asked, test::kTestModelNames[0]);
}

// ---- The later format: uncertainties and blend groups ----------------------

// SampleImage with uncertainties, blends and a default uncertainty.
ProjectImage WeightedImage() {
  // active[1] keeps a zero uncertainty but shares blend group 2 with active[0]. The inactive
  // record has only an uncertainty.
  ProjectImage p = SampleImage();
  p.defaultSigma = 0.004;
  p.active[0].sigma = 0.001;
  p.active[0].blend = 2;
  p.active[1].blend = 2;
  p.inactive[0].sigma = 0.25;
  return p;
}

TEST(ProjectFormatVersion, WhatTheFirstFormatCannotHoldChoosesTheSecond) {
  // Without an uncertainty, blend or default the bytes are the first
  // format's, starting with the name; any one of them asks for the second.
  ProjectImage p = SampleImage();
  EXPECT_EQ(ProjectFormatVersionFor(p), 1);
  const std::string plain = WriteProjectImage(p);
  // A first-format file starts directly with the name's one-byte length and the name, with no
  // signature before it.
  EXPECT_EQ(plain.substr(0, 1 + p.modelName.size()),
            static_cast<char>(p.modelName.size()) + p.modelName);
  // Any one of a default uncertainty, a record's uncertainty or a blend group, taken alone, is
  // enough to need version 2.
  const auto second = [](ProjectImage q) { return ProjectFormatVersionFor(q); };
  ProjectImage q = p;
  q.defaultSigma = 1e-3;
  EXPECT_EQ(second(q), 2);
  q = p;
  q.inactive[0].sigma = 0.5;
  EXPECT_EQ(second(q), 2);
  q = p;
  q.active[1].blend = 1;
  EXPECT_EQ(second(q), 2);

  // The second format is the signature and two versions, the first
  // format's bytes unchanged, then its own items.
  const ProjectImage w = WeightedImage();
  ProjectImage asFirst = w;
  asFirst.defaultSigma = 0.0;
  // Clearing the new items gives the first-format bytes that the second format must contain
  // unchanged.
  for (auto *list : {&asFirst.active, &asFirst.inactive})
    for (StoredAssignment &r : *list) r.sigma = 0.0, r.blend = 0;
  const std::string bytes = WriteProjectImage(w);
  const std::string body = WriteProjectImage(asFirst);
  // The 13-byte header is a zero byte, four signature letters, then two int32 values: the version
  // written (2) and the oldest version that can read it (2).
  EXPECT_EQ(bytes.substr(0, 13), Bytes({0, 'K', 'E', 'S', 'T', 2, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(bytes.substr(13, body.size()), body);
  // The second format's own items add 8 bytes for the default uncertainty and 12 per record, three
  // records here. Those are the patches at size - 12 and size - 4 below: an 8-byte uncertainty and
  // a 4-byte blend group.
  EXPECT_EQ(bytes.size(), 13 + body.size() + 8 + 3 * 12);
}

TEST(ProjectFormatVersion, SecondFormatRoundTripsRecordByRecord) {
  TableModel model;
  const ProjectImage w = WeightedImage();
  ProjectImage back;
  std::string error;
  ASSERT_EQ(Parse(WriteProjectImage(w), model, back, error), ProjectParse::Ok) << error;
  EXPECT_EQ(back.formatVersion, 2);
  EXPECT_EQ(back.defaultSigma, 0.004);
  EXPECT_EQ(back.active[0].sigma, 0.001);
  EXPECT_EQ(back.active[0].blend, 2);
  // The zero uncertainty and zero blend stay zero, so zero reads back as not set rather than as a
  // value.
  EXPECT_EQ(back.active[1].sigma, 0.0);
  EXPECT_EQ(back.active[1].blend, 2);
  EXPECT_EQ(back.inactive[0].sigma, 0.25);
  EXPECT_EQ(back.inactive[0].blend, 0);
  EXPECT_EQ(WriteProjectImage(back), WriteProjectImage(w));

  // A record left out for not fitting the model takes its own items with
  // it: the records after it keep theirs.
  ProjectImage leftOut = w;
  // The dropped record's own uncertainty and blend go with it. The next record moves to index 0
  // and keeps its 0.03 and blend 2, so the later items are not shifted onto the wrong records.
  leftOut.active[0].lower.qn.push_back(7);
  leftOut.active[1].sigma = 0.03;
  ASSERT_EQ(Parse(WriteProjectImage(leftOut), model, back, error), ProjectParse::Ok) << error;
  ASSERT_EQ(back.leftOutRecords.size(), 1u);
  ASSERT_EQ(back.active.size(), 1u);
  EXPECT_EQ(back.active[0].sigma, 0.03);
  EXPECT_EQ(back.active[0].blend, 2);
  EXPECT_EQ(back.inactive[0].sigma, 0.25);
}

TEST(ProjectFormatVersion, TooNewIsToldApartFromDamaged) {
  TableModel model;
  const std::string bytes = WriteProjectImage(WeightedImage());
  // The written version sits at byte 5 and the oldest readable version at byte 9, just after the
  // zero byte and the four signature letters.
  const auto withVersions = [&](int32_t written, int32_t oldest, const std::string &tail = {}) {
    std::string b = bytes + tail;
    PutInt(b, 5, written);
    PutInt(b, 9, oldest);
    return b;
  };
  struct Case {
    const char *name;
    std::string bytes;
    ProjectParse result;
    const char *reason;
  } cases[] = {
      {"later version, not readable here", withVersions(4, 4), ProjectParse::TooNew,
       "saved by a newer Kestrel in project format 4"},
      // A file of version 4 holds the items of version 3 (here: no
      // catalogue overlay) before its own.
      {"later version that this one may read",
       withVersions(4, 2, std::string(4, '\0') + "items of version 4"), ProjectParse::Ok, ""},
      {"third version without its own items", withVersions(3, 2), ProjectParse::Damaged,
       "ends in the middle of the number of catalogue overlays"},
      {"version below 2 behind the signature", withVersions(1, 1), ProjectParse::Damaged,
       "not one Kestrel writes"},
      {"oldest readable after the version written", withVersions(2, 3), ProjectParse::Damaged,
       "not one Kestrel writes"},
      {"cut in the versions", bytes.substr(0, 9), ProjectParse::Damaged, "format version"},
      {"cut in the signature", bytes.substr(0, 3), ProjectParse::Damaged, "signature"},
      {"cut in the later items", bytes.substr(0, bytes.size() - 5), ProjectParse::Damaged,
       "ends in the middle of the uncertainties"},
      {"negative uncertainty",
       [&] {
         std::string b = bytes;
         const double minus = -0.5;
         // The last 12 bytes are the inactive record's 8-byte uncertainty followed by its 4-byte
         // blend group.
         std::memcpy(&b[b.size() - 12], &minus, 8);
         return b;
       }(),
       ProjectParse::Damaged, "uncertainty of inactive assignment 1 is not a positive number"},
      {"negative blend group",
       [&] {
         std::string b = bytes;
         PutInt(b, b.size() - 4, -2);
         return b;
       }(),
       ProjectParse::Damaged, "blend group of inactive assignment 1 is negative"},
  };
  for (const Case &c : cases) {
    ProjectImage image;
    std::string error;
    EXPECT_EQ(Parse(c.bytes, model, image, error), c.result) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// ---- The third format: reference catalogues --------------------------------

TEST(ProjectFormatVersion, CatalogueOverlaysChooseTheThirdFormatWhichASecondFormatReaderOpens) {
  TableModel model;
  ProjectImage p = WeightedImage();
  const std::string second = WriteProjectImage(p);
  // A 300-character path takes the 3-byte prefix form, like the title of length 300.
  p.catalogues = {{"/data/hco+.cat", 0xB000B0u}, {std::string(300, 'c'), 0x909000u}};
  EXPECT_EQ(ProjectFormatVersionFor(p), 3);
  const std::string third = WriteProjectImage(p);
  // Version 3, readable from version 2; the second format's items as they
  // were, then the count and each path and colour.
  EXPECT_EQ(third.substr(0, 13), Bytes({0, 'K', 'E', 'S', 'T', 3, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(third.substr(13, second.size() - 13), second.substr(13));
  // The overlay items are a 4-byte count, then for each overlay its length prefix, path and 4-byte
  // colour: 1 + 14 + 4 for the 14-character path and 3 + 300 + 4 for the long one.
  EXPECT_EQ(third.size(), second.size() + 4 + (1 + 14 + 4) + (3 + 300 + 4));

  ProjectImage back;
  std::string error;
  ASSERT_EQ(Parse(third, model, back, error), ProjectParse::Ok) << error;
  EXPECT_EQ(back.formatVersion, 3);
  EXPECT_EQ(back.catalogues, p.catalogues);
  EXPECT_EQ(back.active[0].sigma, 0.001);
  EXPECT_EQ(WriteProjectImage(back), third);

  // What a reader of version 2 sees: everything but the overlays.
  std::string asSecond = third;
  // Setting the written version to 2 makes the reader stop before the overlays, and writing the
  // result back must give exactly the second-format file.
  PutInt(asSecond, 5, 2);
  ASSERT_EQ(Parse(asSecond, model, back, error), ProjectParse::Ok) << error;
  EXPECT_TRUE(back.catalogues.empty());
  EXPECT_EQ(WriteProjectImage(back), second);

  // Without overlays the project keeps the format it had.
  ProjectImage plain = SampleImage();
  EXPECT_EQ(ProjectFormatVersionFor(plain), 1);
  // Overlays alone raise even a version-1 image straight to version 3.
  plain.catalogues = {{"a.cat", 0}};
  EXPECT_EQ(ProjectFormatVersionFor(plain), 3);
}

TEST(ProjectFormatVersion, DamagedOverlayItemsAreRefusedAndColoursKeptInRange) {
  TableModel model;
  ProjectImage p = WeightedImage();
  p.catalogues = {{"/data/x.cat", 0x123456u}};
  const std::string bytes = WriteProjectImage(p);
  // The overlay count sits before the 4-byte colour, the 1 + 11 bytes of "/data/x.cat" and its own
  // 4 bytes.
  const size_t count = bytes.size() - 4 - (1 + 11) - 4;
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  };
  std::string negative = bytes, huge = bytes;
  PutInt(negative, count, -1);
  PutInt(huge, count, 1000);
  const Case cases[] = {
      {"negative overlay count", negative, "negative"},
      {"more overlays than bytes", huge, "larger than the rest"},
      {"cut in a path", bytes.substr(0, bytes.size() - 8), "catalogue overlay paths"},
      {"cut in a colour", bytes.substr(0, bytes.size() - 2), "catalogue overlay colours"},
  };
  for (const Case &c : cases) {
    ProjectImage image;
    std::string error;
    EXPECT_EQ(Parse(c.bytes, model, image, error), ProjectParse::Damaged) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // A colour with bits beyond blue, green and red only loses those bits.
  std::string wide = bytes;
  // 0xFF123456 carries a top byte beyond the three colour bytes. The parser drops that byte rather
  // than refusing the file.
  PutInt(wide, bytes.size() - 4, static_cast<int32_t>(0xFF123456u));
  ProjectImage image;
  std::string error;
  ASSERT_EQ(Parse(wide, model, image, error), ProjectParse::Ok) << error;
  ASSERT_EQ(image.catalogues.size(), 1u);
  EXPECT_EQ(image.catalogues[0].colour, 0x123456u);
}

TEST(ProjectFormatVersion, FirstFormatFilesWriteBackByteForByte) {
  // A stored file of the first format, read and written again, is the same
  // file: saving a project without uncertainties changes nothing in it.
  TableModel model;
  const std::string stored =
      ReadFile(std::string(KESTREL_TEST_DATA_DIR) + "/io/corpus/project_full.kst");
  ProjectImage image;
  std::string error;
  ASSERT_EQ(Parse(stored, model, image, error), ProjectParse::Ok) << error;
  EXPECT_EQ(image.formatVersion, 1);
  // The stored corpus file must be reproduced byte for byte, so no item is changed or added on the
  // way through an image.
  EXPECT_EQ(WriteProjectImage(image), stored);
}

// ---- Saving and opening documents -------------------------------------------

class ProjectFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Writes a test ini into the temporary folder. Each document made below reads its model list
  // from that file.
  std::string ini = test::WriteTestIni(dir);

  std::unique_ptr<TestDocument> NewDocument() { return std::make_unique<TestDocument>(ini); }

  // A document on model A with every saved field away from its default.
  std::unique_ptr<TestDocument> SetUpDocument() {
    auto t = NewDocument();
    CKestrelDoc &d = *t->doc;
    d.groundType = 1;
    // ReloadModel must run after the state types change, so the constant lists are sized for types
    // 1 and 0 before they are overwritten. It returns 1 on success.
    d.excitedType = 0;
    EXPECT_EQ(d.ReloadModel(), 1);
    const ProjectImage p = SampleImage();
    d.groundConst = p.groundConst;
    d.excitedConst = p.excitedConst;
    d.fitFlags = p.fitFlags;
    d.params = p.params;
    d.dynConstIndex = p.dynConstIndex;
    d.dynConstExcited = p.dynConstExcited;
    d.colorIndex = p.colorIndex;
    d.incrementMode = p.incrementMode;
    d.Te = p.Te;
    d.memorySize = p.memorySize;
    d.plotTitle = p.plotTitle;
    d.titlePosition = p.titlePosition;
    const std::string data = dir.File("trace.dat");
    // Two trace rows, read back later as y values {1, 3} with the largest x, 101, as expXMax.
    WriteFile(data, "100 1\n101 3\n");
    d.dataFiles = {data};
    for (const auto *list : {&p.active, &p.inactive}) {
      for (const StoredAssignment &s : *list) {
        auto a = std::make_unique<CAssignment>();
        a->positioned = s.positioned;
        a->measuredFrequency = s.measuredFrequency;
        a->calcFrequency = s.calcFrequency;
        a->intensity = s.intensity;
        // Both levels of each record are copied field by field. size comes from the vector length,
        // as the reader derives it.
        for (auto [state, level] : {std::pair{&a->lower, &s.lower}, {&a->upper, &s.upper}}) {
          state->vector = level->vector;
          state->qn = level->qn;
          state->energy = level->energy;
          state->rank = level->rank;
          state->column = level->column;
          state->size = static_cast<int>(level->vector.size());
        }
        a->lowerQNCount = static_cast<int>(a->lower.qn.size());
        a->upperQNCount = static_cast<int>(a->upper.qn.size());
        (list == &p.active ? d.activeAssignments : d.inactiveAssignments).push_back(std::move(a));
      }
    }
    return t;
  }

  // Fields of a fresh document on model A that a refused read must not touch.
  static void ExpectNewDocument(const CKestrelDoc &d) {
    // A fresh document is on model index 1 with types 0 and 0. Its ground constants are the
    // plug-in's type 0 start values 1.5, 1.75, 2.0, and fitFlags has 3 + 3 + 1 entries.
    EXPECT_EQ(d.modelIndex, 1);
    EXPECT_EQ(d.modelName, test::kTestModelNames[0]);
    EXPECT_EQ(d.groundType, 0);
    EXPECT_EQ(d.excitedType, 0);
    EXPECT_EQ(d.groundConst, (std::vector<double>{1.5, 1.75, 2.0}));
    EXPECT_EQ(d.groundConst, d.groundConstBackup);
    EXPECT_EQ(d.fitFlags, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(d.Te, 22500.0);
    EXPECT_TRUE(d.dataFiles.empty());
    EXPECT_TRUE(d.activeAssignments.empty());
    EXPECT_TRUE(d.plotTitle.empty());
  }
};

void ExpectSameLevel(const CState &a, const CState &b) {
  EXPECT_EQ(a.vector, b.vector);
  EXPECT_EQ(a.qn, b.qn);
  EXPECT_EQ(a.energy, b.energy);
  EXPECT_EQ(a.rank, b.rank);
  EXPECT_EQ(a.column, b.column);
  EXPECT_EQ(a.size, b.size);
}

TEST_F(ProjectFileTest, EverySavedFieldReadsBack) {
  auto saved = SetUpDocument();
  const CKestrelDoc &s = *saved->doc;
  const std::string path = dir.File("project.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  EXPECT_TRUE(saved->platform.messages.messages.empty());

  auto opened = NewDocument();
  // On failure the messages shown to the user are printed, since they carry the reason.
  ASSERT_TRUE(LoadProject(*opened->doc, path)) << ::testing::PrintToString(opened->MessageTexts());
  const CKestrelDoc &o = *opened->doc;
  EXPECT_TRUE(opened->platform.messages.messages.empty());
  EXPECT_EQ(o.modelName, s.modelName);
  EXPECT_EQ(o.modelIndex, 1);
  EXPECT_EQ(o.groundType, 1);
  EXPECT_EQ(o.excitedType, 0);
  EXPECT_EQ(o.groundConst, s.groundConst);
  EXPECT_EQ(o.excitedConst, s.excitedConst);
  // Loading also sets the backup copies of the constants and Te to the loaded values.
  EXPECT_EQ(o.groundConstBackup, s.groundConst);
  EXPECT_EQ(o.excitedConstBackup, s.excitedConst);
  EXPECT_EQ(o.fitFlags, s.fitFlags);
  EXPECT_EQ(o.params, s.params);
  EXPECT_EQ(o.dynConstIndex, 2);
  EXPECT_EQ(o.dynConstExcited, 1);
  EXPECT_EQ(o.colorIndex, 3);
  EXPECT_EQ(o.incrementMode, 6);
  EXPECT_EQ(o.Te, s.Te);
  EXPECT_EQ(o.TeBackup, s.Te);
  EXPECT_EQ(o.memorySize, 25000);
  EXPECT_EQ(o.microwave, 0);
  EXPECT_EQ(o.dataFiles, s.dataFiles);
  ASSERT_EQ(o.traceCount, 1);
  EXPECT_EQ(o.traces[0].y, (std::vector<double>{1, 3}));
  EXPECT_EQ(o.expXMax, 101.0);
  ASSERT_EQ(o.activeAssignments.size(), 2u);
  ASSERT_EQ(o.inactiveAssignments.size(), 1u);
  for (size_t i = 0; i < 3; ++i) {
    const CAssignment &a = i < 2 ? *o.activeAssignments[i] : *o.inactiveAssignments[0];
    const CAssignment &b = i < 2 ? *s.activeAssignments[i] : *s.inactiveAssignments[0];
    EXPECT_EQ(a.positioned, b.positioned);
    EXPECT_EQ(a.measuredFrequency, b.measuredFrequency);
    EXPECT_EQ(a.calcFrequency, b.calcFrequency);
    EXPECT_EQ(a.intensity, b.intensity);
    EXPECT_EQ(a.lowerQNCount, 2);
    EXPECT_EQ(a.upperQNCount, 2);
    ExpectSameLevel(a.lower, b.lower);
    ExpectSameLevel(a.upper, b.upper);
  }
  EXPECT_EQ(o.plotTitle, s.plotTitle);
  EXPECT_EQ(o.titlePosition, 42.5);
  // A freshly loaded document counts as unmodified.
  EXPECT_FALSE(o.IsModified());
  EXPECT_EQ(o.nGroundLevels, 0);  // nothing is computed by reading
  EXPECT_TRUE(o.transitions.empty());

  // Saved again, the file is byte for byte the same.
  const std::string again = dir.File("again.kst");
  ASSERT_TRUE(SaveProject(*opened->doc, again));
  // Saving the loaded document again must give the same bytes, so the load kept every item.
  EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST_F(ProjectFileTest, NewDocumentRoundTripsWithTwoZeroAssignmentCounts) {
  auto saved = NewDocument();
  const std::string path = dir.File("new.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  const std::string bytes = ReadFile(path);
  // ... 0 data files, 0 active, 0 inactive, empty title, 90.0.
  const double ninety = 90.0;
  // The last 21 bytes are three zero int32 counts (data files, active, inactive), a zero-length
  // title byte and the 8-byte default title position 90.0.
  EXPECT_EQ(bytes.substr(bytes.size() - 21),
            Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                std::string(reinterpret_cast<const char *>(&ninety), 8));
  auto opened = NewDocument();
  ASSERT_TRUE(LoadProject(*opened->doc, path));
  ExpectNewDocument(*opened->doc);
  EXPECT_EQ(opened->doc->titlePosition, 90.0);
}

TEST_F(ProjectFileTest, LongTitlesUseTheWiderPrefixesAndReadBackUnchanged) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  for (const Case &c : {Case{300, Bytes({0xFF, 0x2C, 0x01})},
                        Case{70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})}}) {
    auto saved = NewDocument();
    std::string title;
    // Characters run through the printable range 32..121, so no byte of the title can be mistaken
    // for a prefix marker.
    for (size_t i = 0; i < c.length; ++i) title += static_cast<char>(' ' + i % 90);
    saved->doc->plotTitle = title;
    const std::string path = dir.File("title.kst");
    ASSERT_TRUE(SaveProject(*saved->doc, path));
    const std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 8 + c.length + c.prefix.size());
    // The prefix must sit directly before the title, which sits directly before the final 8-byte
    // double.
    EXPECT_EQ(bytes.substr(bytes.size() - 8 - c.length - c.prefix.size(), c.prefix.size()),
              c.prefix)
        << c.length;
    auto opened = NewDocument();
    ASSERT_TRUE(LoadProject(*opened->doc, path));
    EXPECT_EQ(opened->doc->plotTitle, title);
  }
}

TEST_F(ProjectFileTest, ThirdModelOfTheListOpensAsModelThree) {
  auto saved = NewDocument();
  saved->doc->modelIndex = 3;
  // Switching to the third listed model. The excited constant set afterwards must come back from
  // the file.
  ASSERT_EQ(saved->doc->ReloadModel(), 1);
  saved->doc->excitedConst[2] = -7.5;
  const std::string path = dir.File("c.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  auto opened = NewDocument();
  ASSERT_EQ(opened->doc->modelIndex, 1);
  ASSERT_TRUE(LoadProject(*opened->doc, path));
  // Loading switches the document's model from 1 to the index of the name stored in the file.
  EXPECT_EQ(opened->doc->modelIndex, 3);
  EXPECT_EQ(opened->doc->modelName, test::kTestModelNames[2]);
  EXPECT_EQ(std::string(opened->doc->model.Name()), test::kTestModelNames[2]);
  EXPECT_EQ(opened->doc->excitedConst[2], -7.5);
}

TEST_F(ProjectFileTest, UnknownModelIsRefusedAndTheDocumentUntouched) {
  ProjectImage p = SampleImage();
  p.modelName = "IO test model A";  // a prefix of a listed name is not that name
  const std::string path = dir.File("unknown.kst");
  WriteFile(path, WriteProjectImage(p));
  auto opened = NewDocument();
  EXPECT_FALSE(LoadProject(*opened->doc, path));
  const auto &messages = opened->platform.messages.messages;
  ASSERT_EQ(messages.size(), 1u);
  // The fixed text, then the model that was looked for and where.
  EXPECT_EQ(messages[0].text.rfind("Unable to find the right model: the project's model 'IO test "
                                   "model A' is not in the model list of ",
                                   0),
            0u)
      << messages[0].text;
  // The message also names the ini file whose model list was searched.
  EXPECT_NE(messages[0].text.find(opened->doc->IniPath()), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[0].caption, "EXCEPTION");
  EXPECT_EQ(messages[0].icon, MessageIcon::Error);
  ExpectNewDocument(*opened->doc);
}

TEST_F(ProjectFileTest, ModelWhoseLibraryWillNotLoadRefusesTheProject) {
  const std::string broken_ini = dir.File("broken.ini");
  // The ini lists two models, but the second one's library path points to a file that does not
  // exist. The project names that second model.
  WriteFile(broken_ini, std::string("[Models]\nlib1=") + test::kTestModelNames[0] +
                            "\nlib2=" + test::kTestModelNames[1] + "\n[DllLibs]\nlib1=" +
                            test::TestModelPath('a') + "\nlib2=" + dir.File("missing.so") + "\n");
  ProjectImage p = SampleImage();
  p.modelName = test::kTestModelNames[1];
  const std::string path = dir.File("b.kst");
  WriteFile(path, WriteProjectImage(p));
  TestDocument opened(broken_ini);
  EXPECT_FALSE(LoadProject(*opened.doc, path));
  ASSERT_EQ(opened.MessageTexts(), std::vector<std::string>{"LoadLibrary failed"});
  ExpectNewDocument(*opened.doc);
  // The document's own model still answers.
  EXPECT_EQ(opened.doc->model.ConNum(0), 3);
}

TEST_F(ProjectFileTest, DamagedFileIsRefusedWithTheDocumentUntouched) {
  auto saved = SetUpDocument();
  const std::string path = dir.File("cut.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  std::string bytes = ReadFile(path);
  // The active count follows the one data-file path.
  PutInt(bytes, DataFileCountOffset(SampleImage()) + 4 + 1 + saved->doc->dataFiles[0].size(),
         0x40000000);
  WriteFile(path, bytes);
  auto opened = NewDocument();
  EXPECT_FALSE(LoadProject(*opened->doc, path));
  const auto texts = opened->MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("is damaged and was not opened"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("number of active assignments"), std::string::npos) << texts[0];
  ExpectNewDocument(*opened->doc);

  EXPECT_FALSE(LoadProject(*opened->doc, dir.File("no such file.kst")));
  // A missing file gives a different message from a damaged one. back() takes the latest, since
  // the earlier message is still held.
  EXPECT_NE(opened->MessageTexts().back().find("Unable to read the project file"),
            std::string::npos);
}

TEST_F(ProjectFileTest, MovedDataFileIsReportedDroppedAndNotSavedAgain) {
  auto saved = SetUpDocument();
  const std::string data = saved->doc->dataFiles[0];
  const std::string second = dir.File("second.dat");
  WriteFile(second, "7 8\n");
  saved->doc->dataFiles.push_back(second);
  const std::string path = dir.File("moved.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  std::filesystem::rename(data, dir.File("elsewhere.dat"));

  auto opened = NewDocument();
  ASSERT_TRUE(LoadProject(*opened->doc, path));
  // Exactly one message, naming the moved file. The project still opens with the other data file
  // as the only trace.
  EXPECT_EQ(opened->MessageTexts(),
            std::vector<std::string>{"The data file '" + data +
                                     "' could not be found\n(it does not exist)"});
  EXPECT_EQ(opened->doc->dataFiles, std::vector<std::string>{second});
  EXPECT_EQ(opened->doc->traceCount, 1);
  EXPECT_EQ(opened->doc->traces[0].x, std::vector<double>{7});

  const std::string resaved = dir.File("resaved.kst");
  ASSERT_TRUE(SaveProject(*opened->doc, resaved));
  // Saving again drops the missing path, so it is not reported on every later load.
  EXPECT_EQ(ReadFile(resaved).find(data), std::string::npos);
  EXPECT_NE(ReadFile(resaved).find(second), std::string::npos);
}

// Two catalogue lines, of J = 1 <- 0 and 2 <- 1.
const char kTwoLineCatalogue[] =
    "   11530.8000  0.0100 -3.5000 3    0.0000  3 -28001 101 1           0          \n"
    "   23061.6000  0.0200 -2.7000 3    0.3846  5 -28001 101 2           1          \n";

TEST_F(ProjectFileTest, CatalogueOverlaysAreSavedAndReadAgainAndAMissingOneIsLeftOut) {
  auto saved = SetUpDocument();
  const std::string kept = dir.File("kept.cat"), moved = dir.File("moved.cat"),
                    damaged = dir.File("damaged.cat");
  WriteFile(kept, kTwoLineCatalogue);
  WriteFile(moved, kTwoLineCatalogue);
  WriteFile(damaged, kTwoLineCatalogue);
  saved->doc->catalogueOverlays = {{kept, 0x0070E0u, {}}, {moved, 0xB000B0u, {}},
                                   {damaged, 0x909000u, {}}};
  const std::string path = dir.File("overlays.kst");
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  std::filesystem::remove(moved);
  // The damaged overlay is cut to 40 characters, so its first line is too short for the catalogue
  // columns.
  WriteFile(damaged, std::string(kTwoLineCatalogue).substr(0, 40) + "\n");

  auto opened = NewDocument();
  ASSERT_TRUE(LoadProject(*opened->doc, path));
  const std::vector<std::string> said = opened->MessageTexts();
  // One message per overlay that could not be read, in overlay order. The kept overlay alone
  // remains, with its colour and its parsed lines.
  ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[0], "The catalogue file '" + moved +
                         "' could not be read and is left out of the overlays:\n"
                         "No such file or directory.");
  EXPECT_NE(said[1].find("'" + damaged + "' could not be read"), std::string::npos) << said[1];
  EXPECT_NE(said[1].find("line 1 is cut short"), std::string::npos) << said[1];
  ASSERT_EQ(opened->doc->catalogueOverlays.size(), 1u);
  const CatalogueOverlay &o = opened->doc->catalogueOverlays[0];
  EXPECT_EQ(o.path, kept);
  EXPECT_EQ(o.colour, 0x0070E0u);
  ASSERT_EQ(o.lines.size(), 2u);
  EXPECT_EQ(o.lines[1].frequencyMHz, 23061.6);
  EXPECT_EQ(o.lines[1].lgint, -2.7);
  EXPECT_EQ(o.lines[1].upper[0], 2);
  EXPECT_TRUE(o.lines[1].upperSet[0]);
  EXPECT_FALSE(o.lines[1].upperSet[1]);
  // The rest of the project is there.
  EXPECT_EQ(opened->doc->activeAssignments.size(), 2u);
  EXPECT_EQ(opened->doc->plotTitle, "HCO 0-0 band");
  EXPECT_FALSE(opened->doc->IsModified());

  // A refused project leaves the overlays of the document as they were.
  WriteFile(dir.File("bad.kst"), "\x05broke");
  EXPECT_FALSE(LoadProject(*opened->doc, dir.File("bad.kst")));
  // A refused load leaves the overlays loaded earlier unchanged, as it leaves the other fields.
  EXPECT_EQ(opened->doc->catalogueOverlays.size(), 1u);
}

TEST_F(ProjectFileTest, SaveReplacesTheOldFileAndKeepsItsMode) {
  const std::string path = dir.File("mode.kst");
  WriteFile(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  auto saved = SetUpDocument();
  saved->doc->SetModifiedFlag(true);
  ASSERT_TRUE(SaveProject(*saved->doc, path));
  EXPECT_FALSE(saved->doc->IsModified());
  // The file holds exactly the image of the document. The old contents were replaced, not appended
  // to.
  EXPECT_EQ(ReadFile(path), WriteProjectImage(ImageFromDocument(*saved->doc)));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The permission bits set before the save survive it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  // SetUpDocument wrote trace.dat, so three entries mean no temporary file was left after the
  // save.
  EXPECT_EQ(files, 3u);  // kestrel.ini, trace.dat, mode.kst
}

TEST_F(ProjectFileTest, SavingThroughALinkReplacesTheTargetAndKeepsTheLink) {
  const std::string target = dir.File("real.kst");
  const std::string link = dir.File("link.kst");
  WriteFile(target, "old");
  std::filesystem::create_symlink(target, link);
  auto saved = NewDocument();
  ASSERT_TRUE(SaveProject(*saved->doc, link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), WriteProjectImage(ImageFromDocument(*saved->doc)));
}

// A save that fails part-way (here: the process may not write more than a
// few bytes, which stops even root) says so and leaves the old file intact.
TEST_F(ProjectFileTest, FailedSaveLeavesTheOldFileIntact) {
  const std::string path = dir.File("keep.kst");
  const std::string old_contents = "the previous project";
  WriteFile(path, old_contents);
  auto saved = SetUpDocument();
  saved->doc->SetModifiedFlag(true);

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;  // bytes: far less than the project needs
  // Writing past the limit raises SIGXFSZ. Ignoring it makes the write fail with an error instead
  // of ending the test process.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = SaveProject(*saved->doc, path);
  // The limit and the handler are restored before any check, so a failing expectation does not
  // leave them in place for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(path), old_contents);
  // A failed save keeps the document marked as modified.
  EXPECT_TRUE(saved->doc->IsModified());
  const auto texts = saved->MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Unable to save the project '" + path + "'"), std::string::npos);
  EXPECT_NE(texts[0].find("The previous file is unchanged."), std::string::npos);
  size_t leftovers = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind(".keep.kst.", 0) == 0) ++leftovers;
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(ProjectFileTest, SaveIntoAFolderThatCannotBeWrittenFails) {
  // Root can write into a read-only folder, so the save would not fail and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  const std::string folder = dir.File("locked");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/p.kst";
  WriteFile(path, "old");
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  auto saved = NewDocument();
  EXPECT_FALSE(SaveProject(*saved->doc, path));
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFile(path), "old");
  // The failed save reports exactly one message.
  EXPECT_EQ(saved->platform.messages.messages.size(), 1u);
}

}  // namespace
}  // namespace kestrel
