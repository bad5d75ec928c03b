// The project file format (".kst"): its bytes to and from a ProjectImage.
//
// The format has no signature, no version and no vector lengths: the
// lengths of the constant, flag and parameter vectors come from the model
// plug-in, which the reader finds again by its display name in kestrel.ini.
// Assignment records carry their own counts.
//
// This is all the fuzzers need: the parser asks about the model through the
// small ProjectModel interface and knows no document, no plug-in and no
// file. Loading a project into a document and saving one are in
// io/project_file.h.
#pragma once

#include <cstddef>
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
struct StoredAssignment {
  int positioned = 0;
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
};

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

// The bytes of a project file, every item in file order.
std::string WriteProjectImage(const ProjectImage &image);

}  // namespace kestrel
