// The project file (".kst"): what the user set up and cannot recompute.
//
// The format has no signature, no version and no vector lengths: the
// lengths of the constant, flag and parameter vectors come from the model
// plug-in, which the reader finds again by its display name in kestrel.ini.
// Assignment records carry their own counts.
//
// Reading happens in two steps. ParseProject turns the bytes into a
// ProjectImage, checking every count against the bytes that remain and
// leaving out records that do not fit the model; LoadProject applies a
// complete image to the document and says which records were left out. A
// file that is refused (unknown model, a model library that will not load,
// a damaged or hostile file) therefore leaves the document exactly as it
// was.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

class CKestrelDoc;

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

// Everything a project file holds, in file order.
struct ProjectImage {
  std::string modelName;
  int excitedType = 0;
  int groundType = 0;
  std::vector<double> groundConst;
  std::vector<double> excitedConst;
  std::vector<int> fitFlags;
  std::vector<double> params;
  int dynConstIndex = 0;
  int dynConstExcited = 0;
  int colorIndex = 1;
  int incrementMode = 3;
  double Te = 22500.0;
  // Written for information only; the next calculation replaces them.
  int nGroundLevels = 0;
  int nExcitedLevels = 0;
  int memorySize = 10000;
  int microwave = 0;
  std::vector<std::string> dataFiles;
  std::vector<StoredAssignment> active;
  std::vector<StoredAssignment> inactive;
  std::string plotTitle;
  double titlePosition = 90.0;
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
  // The file is damaged or not a project file; see the error text.
  Damaged,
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

// The image of a document's savable state. Levels, transitions, traces,
// undo copies, the fit report and the level selection are not part of it.
ProjectImage ImageFromDocument(const CKestrelDoc &doc);

// Saves the document to path. The file is written in full to a temporary
// file in the same folder, flushed to disk and then renamed over the old
// one, so a failed save leaves the previous file as it was. A failure is
// reported to the user ("Unable to save the project ...") and gives false.
[[nodiscard]] bool SaveProject(CKestrelDoc &doc, const std::string &path);

// Opens a project into doc: finds the model by name in kestrel.ini
// ("Unable to find the right model", caption "EXCEPTION"), reloads it with
// the file's state types, sets the constants and their undo copies, the
// flags, parameters and settings, keeps the data files that can still be
// opened (telling the user of each one that cannot: "The data file '%s'
// could not be found"), re-reads the data, sets TeBackup to Te and takes
// over both assignment lists, the title and its position. Levels and
// transitions are discarded; the first draw recalculates them. Returns
// false, with the document untouched, when the file cannot be read, is
// damaged, or names a model that cannot be found or loaded.
[[nodiscard]] bool LoadProject(CKestrelDoc &doc, const std::string &path);

}  // namespace kestrel
