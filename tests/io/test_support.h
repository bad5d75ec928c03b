// Helpers shared by the file-exchange tests: a test kestrel.ini and a
// document on the test models (temporary folders and whole-file reads and
// writes come from tests/support/temp_dir.h).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kestrel::test {

// Display names of the three builds of the test model, in the order the
// test kestrel.ini lists them.
inline const char *const kTestModelNames[3] = {"IO test model A, J-K", "IO test model B, J-K",
                                               "IO test model C, J-K"};

inline std::string TestModelPath(char variant) {
  return std::string(IO_TEST_PLUGIN_DIR) + "/io_test_model_" + variant + ".so";
}

// Writes a kestrel.ini listing models A, B and C as lib1..lib3 (or the
// given section text) into dir and returns its path.
inline std::string WriteTestIni(const TempDir &dir, std::string text = {}) {
  if (text.empty()) {
    text = "[Models]\n";
    for (int i = 0; i < 3; ++i)
      text += "lib" + std::to_string(i + 1) + "=" + kTestModelNames[i] + "\n";
    text += "\n[DllLibs]\n";
    for (int i = 0; i < 3; ++i)
      text +=
          "lib" + std::to_string(i + 1) + "=" + TestModelPath(static_cast<char>('a' + i)) + "\n";
  }
  const std::string path = dir.File("kestrel.ini");
  WriteFile(path, text);
  return path;
}

// A document on the test kestrel.ini with a recording platform.
struct TestDocument {
  RecordingPlatform platform;
  std::unique_ptr<CKestrelDoc> doc;
  explicit TestDocument(const std::string &ini)
      : doc(std::make_unique<CKestrelDoc>(platform.platform(), ini)) {}
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto &m : platform.messages.messages) texts.push_back(m.text);
    return texts;
  }
};

// Splits text at "\r\n"; a final line end gives no empty last line.
inline std::vector<std::string> SplitCrlf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace kestrel::test
