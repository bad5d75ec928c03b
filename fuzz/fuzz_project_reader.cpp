// Feeds arbitrary bytes to the project-file parser with a model described
// by a table (the counts of the test model of tests/io), so that every
// count, string and record path is reached without loading a plug-in.
// Besides "no crash, no sanitizer report", a file that is accepted must
// write back to bytes that read back to the same image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/project_format.h"

namespace {

class TableModel : public kestrel::ProjectModel {
 public:
  int StateCount() override { return 2; }
  int ConstantCount(int type) override { return type == 0 ? 3 : 4; }
  int ParameterCount() override { return 9; }
  int BlockQNCount(int) override { return 1; }
  int LabelQNCount(int) override { return 1; }
  int BlockSize(int type, const int *blk) override {
    const int j = type == 1 ? blk[0] / 2 : blk[0];
    return j >= 0 && j < 1000 ? j + 1 : 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TableModel model;
  const kestrel::ProjectModelLookup lookup = [&](const std::string &) { return &model; };
  kestrel::ProjectImage image;
  std::string error;
  if (kestrel::ParseProject(data, size, lookup, image, error) != kestrel::ProjectParse::Ok)
    return 0;
  const std::string bytes = kestrel::WriteProjectImage(image);
  kestrel::ProjectImage again;
  if (kestrel::ParseProject(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                            lookup, again, error) != kestrel::ProjectParse::Ok ||
      kestrel::WriteProjectImage(again) != bytes)
    __builtin_trap();
  return 0;
}
