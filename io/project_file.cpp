/*
 * Saves a document by turning it into a ProjectImage and writing it atomically, and opens one by
 * reading the file's bytes and parsing them against a model loaded into a separate probe host
 * before anything in the document changes. The helpers in the anonymous namespace copy levels and
 * assignments between the document's CState/CAssignment and their stored forms, in both
 * directions. HostProjectModel answers the parser's questions about the probe model. LoadProject
 * runs in a fixed order: read, parse (which calls the lookup and loads the model), adopt, then
 * clear old results and restore data files, catalogue overlays and both assignment lists.
 */
#include "io/project_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "base/atomic_file.h"
#include "base/text_format.h"
#include "document/data_file.h"
#include "document/document.h"
#include "host/ini_file.h"
#include "host/model_host.h"
#include "io/cat_format.h"

namespace kestrel {
namespace {

// Every field is copied except size, which RestoreLevel rebuilds from the vector's length.
StoredLevel StoreLevel(const CState &s) {
  StoredLevel level;
  level.vector = s.vector;
  level.qn = s.qn;
  level.energy = s.energy;
  level.rank = s.rank;
  level.column = s.column;
  return level;
}

StoredAssignment StoreAssignment(const CAssignment &a) {
  StoredAssignment r;
  r.positioned = a.positioned;
  r.measuredFrequency = a.measuredFrequency;
  r.calcFrequency = a.calcFrequency;
  r.intensity = a.intensity;
  r.sigma = a.sigma;
  r.blend = a.blend;
  r.lower = StoreLevel(a.lower);
  r.upper = StoreLevel(a.upper);
  return r;
}

// size comes from the eigenvector length, so a stored level with 5 vector entries is restored with
// size 5.
CState RestoreLevel(const StoredLevel &level) {
  CState s;
  s.vector = level.vector;
  s.qn = level.qn;
  s.energy = level.energy;
  s.rank = level.rank;
  s.column = level.column;
  s.size = static_cast<int>(level.vector.size());
  return s;
}

// The quantum-number counts come from the lengths of the stored qn arrays. For records
// ParseProject kept, those lengths equal the model's block plus label quantum-number counts.
std::unique_ptr<CAssignment> RestoreAssignment(const StoredAssignment &r) {
  auto a = std::make_unique<CAssignment>();
  a->intensity = r.intensity;
  a->positioned = r.positioned;
  a->upper = RestoreLevel(r.upper);
  a->lower = RestoreLevel(r.lower);
  a->lowerQNCount = static_cast<int>(r.lower.qn.size());
  a->upperQNCount = static_cast<int>(r.upper.qn.size());
  a->calcFrequency = r.calcFrequency;
  a->measuredFrequency = r.measuredFrequency;
  a->sigma = r.sigma;
  a->blend = r.blend;
  return a;
}

// A loaded model as the project reader asks about it.
class HostProjectModel : public ProjectModel {
 public:
  // Holds only a reference, so the host must outlive this object, as probe does inside
  // LoadProject.
  explicit HostProjectModel(const ModelHost &model) : model_(model) {}
  int StateCount() override { return model_.StaNum(); }
  int ConstantCount(int type) override { return model_.ConNum(type); }
  int ParameterCount() override { return model_.ParNum(); }
  int BlockQNCount(int type) override { return model_.QNnumG(type); }
  int LabelQNCount(int type) override { return model_.QNnumB(type); }
  // The model's block quantum-number count for this type is passed as the length of blk.
  int BlockSize(int type, const int *blk) override {
    return model_.BlockSize(type, blk, static_cast<std::size_t>(model_.QNnumG(type)));
  }

 private:
  const ModelHost &model_;
};

// Reads the file in 64 KiB chunks. On failure, error gets the C library's text for errno, or a
// fixed message when the string cannot grow, and bytes may hold part of the file. An empty file
// gives true with bytes empty.
bool ReadFileBytes(const std::string &path, std::string &bytes, std::string &error) {
  bytes.clear();
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = true;
  try {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    if (std::ferror(file)) {
      error = std::strerror(errno);
      ok = false;
    }
  } catch (const std::bad_alloc &) {
    error = "the file is too large to be read";
    ok = false;
  }
  std::fclose(file);
  return ok;
}

}  // namespace

// The ProjectState base is copied by assigning through a reference to the base, then the level
// counts and the non-null assignments of both lists. Each overlay keeps only its path and colour;
// its lines are read again on load.
ProjectImage ImageFromDocument(const CKestrelDoc &doc) {
  ProjectImage image;
  static_cast<ProjectState &>(image) = doc;
  image.nGroundLevels = doc.nGroundLevels;
  image.nExcitedLevels = doc.nExcitedLevels;
  for (const auto &a : doc.activeAssignments)
    if (a) image.active.push_back(StoreAssignment(*a));
  for (const auto &a : doc.inactiveAssignments)
    if (a) image.inactive.push_back(StoreAssignment(*a));
  for (const CatalogueOverlay &c : doc.catalogueOverlays)
    image.catalogues.push_back({c.path, c.colour});
  return image;
}

bool SaveProject(CKestrelDoc &doc, const std::string &path) {
  std::string error;
  if (!WriteFileAtomically(path, WriteProjectImage(ImageFromDocument(doc)), error)) {
    doc.ShowMessage(Format("Unable to save the project '%s':\n%s.\nThe previous file is unchanged.",
                           path.c_str(), error.c_str()),
                    kAppTitle, MessageIcon::Error);
    return false;
  }
  // The document is marked unmodified only after the atomic write succeeded.
  doc.SetModifiedFlag(false);
  return true;
}

bool LoadProject(CKestrelDoc &doc, const std::string &path, ProjectLoadReport *report) {
  std::string bytes, error;
  if (!ReadFileBytes(path, bytes, error)) {
    doc.ShowMessage(
        Format("Unable to read the project file '%s':\n%s.", path.c_str(), error.c_str()),
        kAppTitle, MessageIcon::Error);
    return false;
  }

  // The project's model, opened on its own so the file can be checked
  // completely before the document is touched.
  ModelHost probe;
  // probeModel wraps probe, so the pointer the lookup returns stays valid for the whole of
  // ParseProject.
  HostProjectModel probeModel(probe);
  int foundIndex = 0;
  // ParseProject calls this with the file's model name. A null return makes the parse give
  // ModelRefused, which LoadProject returns with no further message. foundIndex records which
  // listed entry was opened, for AdoptProject.
  const ProjectModelLookup lookup = [&](const std::string &name) -> ProjectModel * {
    const std::optional<ModelEntry> entry = FindModel(doc.IniPath(), name);
    if (!entry) {
      const std::string ini = doc.IniPath();
      const std::vector<std::string> listed = ListModelNames(ini);
      std::string names;
      // Builds a quoted, comma-separated list, e.g. two models A and B give 'A', 'B'.
      for (const std::string &model : listed) names += (names.empty() ? "'" : ", '") + model + "'";
      doc.ShowMessage(
          Format("Unable to find the right model: the project's model '%s' is not in the model "
                 "list of %s (%s).",
                 name.c_str(), ini.c_str(),
                 listed.empty() ? "it lists no model" : ("it lists " + names).c_str()),
          "EXCEPTION", MessageIcon::Error);
      return nullptr;
    }
    if (!doc.OpenListedModel(*entry, probe)) return nullptr;
    foundIndex = entry->index;
    return &probeModel;
  };

  ProjectImage image;
  const ProjectParse parsed = ParseProject(reinterpret_cast<const unsigned char *>(bytes.data()),
                                           bytes.size(), lookup, image, error);
  if (parsed == ProjectParse::ModelRefused) return false;
  if (parsed == ProjectParse::NotAProject) {
    doc.ShowMessage(Format("'%s' is not a Kestrel project: %s.", path.c_str(), error.c_str()),
                    kAppTitle, MessageIcon::Error);
    return false;
  }
  if (parsed == ProjectParse::TooNew) {
    doc.ShowMessage(Format("The project file '%s' cannot be opened by this version of Kestrel: "
                           "%s.\nThe file is not damaged; open it with a newer Kestrel.",
                           path.c_str(), error.c_str()),
                    kAppTitle, MessageIcon::Error);
    return false;
  }
  if (parsed == ProjectParse::Damaged) {
    doc.ShowMessage(Format("The project file '%s' is damaged and was not opened:\n%s.",
                           path.c_str(), error.c_str()),
                    kAppTitle, MessageIcon::Error);
    return false;
  }

  // The file is sound: the document takes it over whole, with the very
  // library the file was checked against. AdoptProject puts everything back
  // (and says why) if that library now sizes the vectors otherwise.
  if (!doc.AdoptProject(probe, foundIndex, image)) return false;

  // Whatever was computed belongs to the previous model and constants. The
  // stored level counts are not taken over: a count that does not match
  // its (empty) level array would send readers past its end.
  doc.DiscardResults();
  // The level selection and fit report refer to the discarded results, so they are cleared with
  // them.
  doc.levelSelection.reset();
  doc.fitReport.clear();

  // found is moved into report only at the end, so report is filled only when the project opened.
  ProjectLoadReport found;
  found.storedDataFiles = image.dataFiles;
  found.leftOutRecords = image.leftOutRecords;
  found.storedGroundLevels = image.nGroundLevels;
  found.storedExcitedLevels = image.nExcitedLevels;
  doc.dataFiles.clear();
  // Readable paths go into doc.dataFiles in their stored order; each unreadable one gets its own
  // message. With three stored files and the second missing, dataFiles holds the first and third,
  // and missingDataFiles holds the second. ReadDataFiles then reads only the kept ones.
  for (const std::string &file : found.storedDataFiles) {
    const std::string reason = DataFileUnreadableReason(file);
    if (reason.empty()) {
      doc.dataFiles.push_back(file);
    } else {
      found.missingDataFiles.push_back(file);
      doc.ShowMessage(
          Format("The data file '%s' could not be found\n(%s)", file.c_str(), reason.c_str()),
          kAppTitle, MessageIcon::Error);
    }
  }
  ReadDataFiles(doc);

  // A catalogue that cannot be read is told and left out, as a data file
  // is; the project itself opens.
  doc.catalogueOverlays.clear();
  for (const StoredCatalogue &stored : image.catalogues) {
    // The overlay is moved into the document only when its lines were read. Otherwise it is
    // dropped and its path goes to the report.
    CatalogueOverlay overlay{stored.path, stored.colour, {}};
    std::string why;
    if (ReadCatalogueOverlay(stored.path, overlay.lines, why)) {
      doc.catalogueOverlays.push_back(std::move(overlay));
    } else {
      found.missingCatalogues.push_back(stored.path);
      doc.ShowMessage(Format("The catalogue file '%s' could not be read and is left out of "
                             "the overlays:\n%s.",
                             stored.path.c_str(), why.c_str()),
                      kAppTitle, MessageIcon::Error);
    }
  }

  // Both lists are replaced whole. image.active and image.inactive hold only records that fit the
  // model, so each restored assignment has level sizes the model accepts.
  doc.activeAssignments.clear();
  doc.inactiveAssignments.clear();
  for (const StoredAssignment &r : image.active)
    doc.activeAssignments.push_back(RestoreAssignment(r));
  for (const StoredAssignment &r : image.inactive)
    doc.inactiveAssignments.push_back(RestoreAssignment(r));
  // Cleared after every piece of state is set, since the document now matches the file.
  doc.SetModifiedFlag(false);
  // One warning lists every left-out reason, one per line. Two left-out records give "2 assignment
  // record(s) ..." followed by two reason lines.
  if (!image.leftOutRecords.empty()) {
    std::string reasons;
    for (const std::string &reason : image.leftOutRecords) reasons += "\n" + reason;
    doc.ShowMessage(Format("%d assignment record(s) of '%s' do not fit the model '%s' and were "
                           "left out:%s",
                           static_cast<int>(image.leftOutRecords.size()), path.c_str(),
                           image.modelName.c_str(), reasons.c_str()),
                    kAppTitle, MessageIcon::Warning);
  }
  if (report != nullptr) *report = std::move(found);
  return true;
}

}  // namespace kestrel
