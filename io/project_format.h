// The project file format (".kst"): its bytes to and from a ProjectImage.
//
// The lengths of the constant, flag and parameter vectors are not stored:
// they come from the model plug-in, which the reader finds again by its
// display name in kestrel.ini. Assignment records carry their own counts.
//
// Versions. The first format (version 1) has no signature and no version:
// it begins with the model name. A project that holds anything version 1
// cannot (a measurement uncertainty, a blend group, a default uncertainty)
// is written in version 2:
//   - a signature: the byte 0 (an empty model name, which no version 1 file
//     has), the four bytes "KEST", then two ints: the version the file was
//     written in and the oldest version that can read it;
//   - every item of version 1, unchanged;
//   - the default uncertainty (double), then for every assignment record,
//     active ones first, in file order: its uncertainty (double, 0 = not
//     set) and its blend group (int, 0 = none).
// A project without any of these is written in version 1, byte for byte as
// before, so older programs keep reading it. A project that lays reference
// catalogues over its spectrum is written in version 3: every item of
// version 2, then
//   - the number of catalogue overlays (int), then for each its file path
//     (string) and its colour (int, 0x00BBGGRR).
// Version 3 only adds items after those of version 2, so its files name 2
// as the oldest version that reads them: a version 2 reader opens them
// without the overlays. A project without overlays keeps version 1 or 2. A later version that only adds
// items after these names 2 as the oldest version that can read it; a
// reader then reads what it knows and ignores the rest. A file whose oldest
// readable version is beyond this reader's is refused as too new, which is
// told apart from a damaged file.
//
// This is all the fuzzers need: the parser asks about the model through the
// small ProjectModel interface and knows no document, no plug-in and no
// file. Loading a project into a document and saving one are in
// io/project_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/project_state.h"

namespace kestrel {

// One level of a stored assignment record.
struct StoredLevel {
  std::vector<double> vector;
  std::vector<int> qn;
  double energy = 0.0;
  int rank = 0;
  int column = 0;
};

// One stored assignment record (items in file order are written by
// WriteProjectImage; see there).
// One stored reference catalogue: the file and the colour it is drawn in.
struct StoredCatalogue {
  std::string path;
  std::uint32_t colour = 0;  // 0x00BBGGRR
  bool operator==(const StoredCatalogue &) const = default;
};

struct StoredAssignment {
  int positioned = 0;
  // Version 2: uncertainty (0 = not set) and blend group (0 = none).
  double sigma = 0.0;
  int blend = 0;
  // Absolute: includes Te in electronic mode.
  double measuredFrequency = 0.0;
  // Upper minus lower energy, without Te.
  double calcFrequency = 0.0;
  double intensity = 0.0;
  StoredLevel lower;
  StoredLevel upper;
};

// Everything a project file holds: the document's saved state, which the
// reader gives and the writer takes whole, the level counts (written for
// information only), and the assignment records. In the file the level
// counts lie between Te and memorySize, the records between dataFiles and
// plotTitle; WriteProjectImage has the exact order.
struct ProjectImage : ProjectState {
  // Written for information only; the next calculation replaces them.
  int nGroundLevels = 0;
  int nExcitedLevels = 0;
  std::vector<StoredAssignment> active;
  std::vector<StoredAssignment> inactive;
  // Not a file item: why each record that did not fit the model was left
  // out by the reader.
  std::vector<std::string> leftOutRecords;
  // Version 3: the reference catalogues, in the order they were added.
  std::vector<StoredCatalogue> catalogues;
  // Not a file item: the version the reader found (1, 2 or 3).
  int formatVersion = 1;
};

// The newest format version this program writes and reads.
inline constexpr int kProjectFormatVersion = 3;

// The version WriteProjectImage uses for the image: 1 unless it holds
// something only version 2 can keep, 3 when it holds catalogue overlays.
int ProjectFormatVersionFor(const ProjectImage &image);

// What the reader needs to know of the project's model. The real reader
// asks the plug-in; tests and the fuzzer describe a model by a table.
class ProjectModel {
 public:
  virtual ~ProjectModel() = default;
  virtual int StateCount() = 0;
  virtual int ConstantCount(int type) = 0;
  virtual int ParameterCount() = 0;
  // QNnumG and QNnumB of a state type.
  virtual int BlockQNCount(int type) = 0;
  virtual int LabelQNCount(int type) = 0;
  // Dimension of the block with block values blk (BlockQNCount(type) ints).
  virtual int BlockSize(int type, const int *blk) = 0;
};

enum class ProjectParse {
  Ok,
  // The model lookup refused the name; it has told the user why.
  ModelRefused,
  // The file is damaged; see the error text.
  Damaged,
  // The file does not begin with a model name, so it is no project file at
  // all (random bytes, another program's file); see the error text.
  NotAProject,
  // A sound project of a later format that this program cannot read; the
  // error text names both versions.
  TooNew,
};

// Finds the model of a project by its display name. Returns null to stop
// reading (after telling the user why).
using ProjectModelLookup = std::function<ProjectModel *(const std::string &modelName)>;

// Reads a project image from bytes. Besides the checks of the archive
// (early end, negative or oversized counts and strings), it refuses a state
// type the model does not have. An assignment record whose quantum-number
// count, vector length, rank or column do not fit the model's blocks (later
// calculations would index past the record's arrays) is left out, with the
// reason in image.leftOutRecords. Settings that only
// steer the display are brought back into range instead of refusing the
// project: an out-of-range dynamic constant becomes constant 0 of the
// ground state, a colour outside 1..4 becomes 1 (black), an increment mode
// outside 1..6 becomes 3 (1 %), and the transition buffer size is clamped
// to the 10000..1000000 that its dialog allows.
ProjectParse ParseProject(const unsigned char *data, std::size_t size,
                          const ProjectModelLookup &lookup, ProjectImage &image,
                          std::string &error);

// The bytes of a project file, every item in file order, in the version
// ProjectFormatVersionFor gives.
std::string WriteProjectImage(const ProjectImage &image);

}  // namespace kestrel
