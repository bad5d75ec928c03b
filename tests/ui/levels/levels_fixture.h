// Calculated documents for the level browser's tests.
//
// The toy two-level model (tests/engine/toy) has, for block b with the
// default constants, the levels 11 - b -+ sqrt(1.25) labelled v = 1/2 and
// 3/2 (stored 1 and 3, base 2); its Inten gives every pair whose upper
// energy plus Te lies above the lower one a strength 1 + 0.01 gap.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "base/recording_platform.h"

namespace kestrel::test {

inline constexpr int kToyBlocksParam = 7;

class LevelsDocTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  // A toy document with the given number of blocks, calculated.
  void ToyDoc(int blocks, bool microwave = false) {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
    ASSERT_TRUE(doc->HasModel());
    doc->params[kToyBlocksParam] = blocks;
    doc->microwave = microwave ? 1 : 0;
    ASSERT_TRUE(doc->Calculate());
    host.messages.Clear();
  }

  // Model n of the build's kestrel.ini with the given state types, calculated.
  // False (and the test skipped by the caller) when the plug-in is absent.
  bool RealDoc(int modelIndex, int groundType, int excitedType) {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
    doc->modelIndex = modelIndex;
    doc->groundType = groundType;
    doc->excitedType = excitedType;
    if (doc->ReloadModel() != 1) return false;
    if (!doc->Calculate()) return false;
    host.messages.Clear();
    return true;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto &m : host.messages.messages) texts.push_back(m.text);
    return texts;
  }
};

// "%f"-style text through the C library, to check the listing's own
// number formatting against.
inline std::string Printf(const char *format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of a CR LF text, without their line ends; fails on a bare LF.
inline std::vector<std::string> CrlfLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    EXPECT_TRUE(end > from && text[end - 1] == '\r') << "bare line feed at " << end;
    lines.push_back(text.substr(from, end - from - (end > from ? 1 : 0)));
    from = end + 1;
  }
  return lines;
}

}  // namespace kestrel::test
