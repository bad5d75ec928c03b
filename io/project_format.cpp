#include "io/project_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/text_format.h"
#include "io/archive.h"

namespace kestrel {

namespace {

// Smallest possible assignment record: the flag, three doubles, four counts
// and the two level tails (energy, rank, column), with empty vectors.
constexpr std::size_t kMinRecordBytes = 4 + 3 * 8 + 4 * 4 + 2 * (8 + 4 + 4);

// What a version 2 file begins with: an empty model name (which no version
// 1 file has), then "KEST"; the two version ints follow.
constexpr unsigned char kSignature[] = {0, 'K', 'E', 'S', 'T'};
constexpr std::size_t kSignatureBytes = sizeof kSignature;
constexpr std::size_t kHeaderBytes = kSignatureBytes + 2 * 4;
// What version 2 adds per record: the uncertainty and the blend group.
constexpr std::size_t kRecordExtraBytes = 8 + 4;

// The range the "Allocate memory" dialog allows for the transition buffer.
constexpr int kMinMemorySize = 10000;
constexpr int kMaxMemorySize = 1000000;

// Refuses n items of itemBytes each when the rest of the file cannot hold
// them, before anything is allocated for them.
bool Room(ArchiveReader &in, std::uint64_t n, std::size_t itemBytes, const char *what) {
  if (in.failed()) return false;
  if (n * itemBytes > in.remaining()) {
    in.Fail(std::string("the file ends in the middle of the ") + what);
    return false;
  }
  return true;
}

bool ReadDoubles(ArchiveReader &in, int n, std::vector<double> &out, const char *what) {
  if (!Room(in, static_cast<std::uint64_t>(n), 8, what)) return false;
  out.resize(static_cast<std::size_t>(n));
  for (double &v : out)
    if (!in.Double(v, what)) return false;
  return true;
}

bool ReadInts(ArchiveReader &in, int n, std::vector<int> &out, const char *what) {
  if (!Room(in, static_cast<std::uint64_t>(n), 4, what)) return false;
  out.resize(static_cast<std::size_t>(n));
  for (int &v : out) {
    std::int32_t x;
    if (!in.Int(x, what)) return false;
    v = x;
  }
  return true;
}

// Says why one stored level does not fit the model (empty when it does): it
// must have the model's number of quantum numbers for its type, the
// dimension of its block, and a rank and column inside that block.
std::string LevelMismatch(ProjectModel &model, int type, const StoredLevel &level,
                          const std::string &which) {
  const int qnCount = model.BlockQNCount(type) + model.LabelQNCount(type);
  if (static_cast<int>(level.qn.size()) != qnCount || model.BlockQNCount(type) < 0)
    return Format("the %s holds %d quantum numbers where the model has %d", which.c_str(),
                  static_cast<int>(level.qn.size()), qnCount);
  const int n = static_cast<int>(level.vector.size());
  if (n < 1 || model.BlockSize(type, level.qn.data()) != n)
    return Format("the eigenvector of the %s does not fit its block", which.c_str());
  if (level.rank < 0 || level.rank >= n || level.column < 0 || level.column >= n)
    return Format("the rank or column of the %s lies outside its block", which.c_str());
  return {};
}

// Reads one record; false when the bytes do not hold one. A record that is
// read but does not fit the model gets the reason in mismatch.
bool ReadRecord(ArchiveReader &in, ProjectModel &model, int groundType, int upperType,
                StoredAssignment &r, const std::string &name, std::string &mismatch) {
  const char *what = "assignment records";
  std::int32_t positioned, qL, qU, vL, vU;
  if (!in.Int(positioned, what) || !in.Double(r.measuredFrequency, what) ||
      !in.Double(r.calcFrequency, what) || !in.Double(r.intensity, what) || !in.Int(qL, what) ||
      !in.Int(qU, what) || !in.Int(vL, what) || !in.Int(vU, what))
    return false;
  r.positioned = positioned;
  if (qL < 0 || qU < 0 || vL < 0 || vU < 0) {
    in.Fail("a count of " + name + " is negative");
    return false;
  }
  const std::uint64_t need = 8 * (static_cast<std::uint64_t>(vL) + static_cast<std::uint64_t>(vU)) +
                             4 * (static_cast<std::uint64_t>(qL) + static_cast<std::uint64_t>(qU)) +
                             2 * (8 + 4 + 4);
  if (need > in.remaining()) {
    in.Fail("the vector or quantum-number counts of " + name + " are larger than the file");
    return false;
  }
  if (!ReadDoubles(in, vL, r.lower.vector, what) || !ReadDoubles(in, vU, r.upper.vector, what) ||
      !ReadInts(in, qL, r.lower.qn, what) || !ReadInts(in, qU, r.upper.qn, what))
    return false;
  std::int32_t rank, column;
  if (!in.Double(r.lower.energy, what) || !in.Int(rank, what) || !in.Int(column, what))
    return false;
  r.lower.rank = rank;
  r.lower.column = column;
  if (!in.Double(r.upper.energy, what) || !in.Int(rank, what) || !in.Int(column, what))
    return false;
  r.upper.rank = rank;
  r.upper.column = column;
  mismatch = LevelMismatch(model, groundType, r.lower, "lower level of " + name);
  if (mismatch.empty())
    mismatch = LevelMismatch(model, upperType, r.upper, "upper level of " + name);
  return true;
}

void WriteLevelVectors(ArchiveWriter &out, const StoredAssignment &r) {
  for (double v : r.lower.vector) out.Double(v);
  for (double v : r.upper.vector) out.Double(v);
  for (int q : r.lower.qn) out.Int(q);
  for (int q : r.upper.qn) out.Int(q);
}

void WriteRecord(ArchiveWriter &out, const StoredAssignment &r) {
  out.Int(r.positioned);
  out.Double(r.measuredFrequency);
  out.Double(r.calcFrequency);
  out.Double(r.intensity);
  out.Int(static_cast<std::int32_t>(r.lower.qn.size()));
  out.Int(static_cast<std::int32_t>(r.upper.qn.size()));
  out.Int(static_cast<std::int32_t>(r.lower.vector.size()));
  out.Int(static_cast<std::int32_t>(r.upper.vector.size()));
  WriteLevelVectors(out, r);
  out.Double(r.lower.energy);
  out.Int(r.lower.rank);
  out.Int(r.lower.column);
  out.Double(r.upper.energy);
  out.Int(r.upper.rank);
  out.Int(r.upper.column);
}

}  // namespace

ProjectParse ParseProject(const unsigned char *data, std::size_t size,
                          const ProjectModelLookup &lookup, ProjectImage &image,
                          std::string &error) {
  image = ProjectImage();
  error.clear();
  if (size == 0) {
    error = "the file is empty";
    return ProjectParse::NotAProject;
  }

  // A version 2 file names its version, and the oldest version that can
  // read it, before anything else; a version 1 file begins with the name.
  if (size < kSignatureBytes && std::equal(data, data + size, kSignature)) {
    error = "the file ends in the middle of its signature";
    return ProjectParse::Damaged;
  }
  if (size >= kSignatureBytes && std::equal(kSignature, kSignature + kSignatureBytes, data)) {
    ArchiveReader head(data + kSignatureBytes, size - kSignatureBytes);
    std::int32_t written = 0, oldest = 0;
    if (!head.Int(written, "format version") ||
        !head.Int(oldest, "oldest format version that reads the file")) {
      error = head.error();
      return ProjectParse::Damaged;
    }
    if (written < 2 || oldest < 2 || oldest > written) {
      error = Format("its format version (%d, readable from version %d) is not one Kestrel writes",
                     static_cast<int>(written), static_cast<int>(oldest));
      return ProjectParse::Damaged;
    }
    if (oldest > kProjectFormatVersion) {
      error = Format(
          "it was saved by a newer Kestrel in project format %d, which needs a Kestrel that reads "
          "format %d or later; this one reads formats up to %d",
          static_cast<int>(written), static_cast<int>(oldest), kProjectFormatVersion);
      return ProjectParse::TooNew;
    }
    image.formatVersion = written;
    data += kHeaderBytes;
    size -= kHeaderBytes;
  }

  ArchiveReader in(data, size);
  const auto damaged = [&] {
    error = in.error();
    return ProjectParse::Damaged;
  };
  std::int32_t v;
  const auto read_int = [&](int &field, const char *what) {
    if (!in.Int(v, what)) return false;
    field = v;
    return true;
  };

  // Model names are printable text; the name is the only part of the file
  // that can tell a project from any other bytes.
  const auto printable = [](const unsigned char *begin, const unsigned char *end) {
    return std::none_of(begin, end, [](unsigned char b) { return b < 0x20 || b == 0x7F; });
  };
  if (size == 0) return (in.Fail("the file ends before the model name"), damaged());
  if (!in.String(image.modelName, "model name")) {
    // A name cut short by the end of the file is a damaged project; bytes
    // that are no text were never one.
    if (data[0] != 0 && data[0] != 0xFF && printable(data + 1, data + size)) return damaged();
    error = "it does not begin with the name of a model";
    image.modelName.clear();
    return ProjectParse::NotAProject;
  }
  const auto *name = reinterpret_cast<const unsigned char *>(image.modelName.data());
  if (image.modelName.empty() || !printable(name, name + image.modelName.size())) {
    error = "it does not begin with the name of a model";
    image.modelName.clear();
    return ProjectParse::NotAProject;
  }
  ProjectModel *model = lookup(image.modelName);
  if (!model) return ProjectParse::ModelRefused;

  if (!read_int(image.excitedType, "excited state type") ||
      !read_int(image.groundType, "ground state type"))
    return damaged();
  // The state types size every vector that follows, and the plug-in may
  // only be asked about types it has.
  const int types = model->StateCount();
  for (const int type : {image.excitedType, image.groundType}) {
    if (type < 0 || type >= types) {
      in.Fail(Format("state type %d is not one of the %d state types of the model", type, types));
      return damaged();
    }
  }
  const int nG = model->ConstantCount(image.groundType);
  const int nE = model->ConstantCount(image.excitedType);
  const int nP = model->ParameterCount();
  if (nG < 0 || nE < 0 || nP < 0) {
    in.Fail("the model gives a negative number of constants or parameters");
    return damaged();
  }
  if (!ReadDoubles(in, nG, image.groundConst, "ground constants") ||
      !ReadDoubles(in, nE, image.excitedConst, "excited constants") ||
      !ReadInts(in, nG + nE + 1, image.fitFlags, "fit flags") ||
      !ReadDoubles(in, nP, image.params, "parameters"))
    return damaged();

  if (!read_int(image.dynConstIndex, "dynamic constant index") ||
      !read_int(image.dynConstExcited, "dynamic constant state") ||
      !read_int(image.colorIndex, "trace colour") ||
      !read_int(image.incrementMode, "increment mode") || !in.Double(image.Te, "band origin") ||
      !read_int(image.nGroundLevels, "ground level count") ||
      !read_int(image.nExcitedLevels, "excited level count") ||
      !read_int(image.memorySize, "transition buffer size") ||
      !read_int(image.microwave, "microwave mode"))
    return damaged();

  // Display settings outside their range are reset rather than refused:
  // they index the constant vectors and colour tables of the view.
  const int dynCount = image.dynConstExcited ? nE : nG;
  if (image.dynConstIndex < 0 || image.dynConstIndex >= dynCount) {
    image.dynConstIndex = 0;
    image.dynConstExcited = 0;
  }
  if (image.colorIndex < 1 || image.colorIndex > 4) image.colorIndex = 1;
  if (image.incrementMode < 1 || image.incrementMode > 6) image.incrementMode = 3;
  image.memorySize = std::clamp(image.memorySize, kMinMemorySize, kMaxMemorySize);

  std::int32_t nFiles;
  // Each path takes at least its one-byte length prefix.
  if (!in.Count(nFiles, 1, "number of data files")) return damaged();
  image.dataFiles.resize(static_cast<std::size_t>(nFiles));
  for (std::string &file : image.dataFiles)
    if (!in.String(file, "data file paths")) return damaged();

  std::int32_t nActive, nInactive;
  if (!in.Count(nActive, kMinRecordBytes, "number of active assignments") ||
      !in.Count(nInactive, kMinRecordBytes, "number of inactive assignments"))
    return damaged();
  if ((static_cast<std::uint64_t>(nActive) + static_cast<std::uint64_t>(nInactive)) *
          kMinRecordBytes >
      in.remaining()) {
    in.Fail("the assignment counts are larger than the rest of the file can hold");
    return damaged();
  }
  const int upperType = image.microwave ? image.groundType : image.excitedType;
  // Records carry their own counts, so a record that does not fit the model
  // (a plug-in whose basis changed since the save) is left out on its own
  // instead of costing the user the whole project; re-tracking it would make
  // the plug-in write past the host's arrays. It is left out only at the
  // end, because version 2 items later in the file belong to it.
  std::vector<StoredAssignment> records;
  std::vector<std::string> mismatches;
  records.reserve(static_cast<std::size_t>(nActive) + static_cast<std::size_t>(nInactive));
  const auto read_list = [&](std::int32_t count, const char *list) {
    for (std::int32_t i = 0; i < count; ++i) {
      StoredAssignment r;
      std::string mismatch;
      if (!ReadRecord(in, *model, image.groundType, upperType, r,
                      Format("%s assignment %d", list, static_cast<int>(i + 1)), mismatch))
        return false;
      records.push_back(std::move(r));
      mismatches.push_back(std::move(mismatch));
    }
    return true;
  };
  if (!read_list(nActive, "active") || !read_list(nInactive, "inactive")) return damaged();

  if (!in.String(image.plotTitle, "plot title") ||
      !in.Double(image.titlePosition, "title position"))
    return damaged();

  if (image.formatVersion >= 2) {
    // An uncertainty is a positive number or 0 ("not set"); anything else
    // would make the fit's weights meaningless.
    const auto uncertainty = [&](double &value, const std::string &what) {
      if (!in.Double(value, what.c_str())) return false;
      if (std::isfinite(value) && value >= 0.0) return true;
      in.Fail("the " + what + " is not a positive number");
      return false;
    };
    if (!uncertainty(image.defaultSigma, "default uncertainty")) return damaged();
    if (!Room(in, records.size(), kRecordExtraBytes, "uncertainties of the assignment records"))
      return damaged();
    for (std::size_t k = 0; k < records.size(); ++k) {
      const bool active = k < static_cast<std::size_t>(nActive);
      const std::string name =
          Format("%s assignment %d", active ? "active" : "inactive",
                 static_cast<int>(active ? k + 1 : k + 1 - static_cast<std::size_t>(nActive)));
      std::int32_t blend = 0;
      if (!uncertainty(records[k].sigma, "uncertainty of " + name) ||
          !in.Int(blend, "blend groups"))
        return damaged();
      if (blend < 0) {
        in.Fail("the blend group of " + name + " is negative");
        return damaged();
      }
      records[k].blend = blend;
    }
  }

  if (image.formatVersion >= 3) {
    std::int32_t nCatalogues;
    // Each takes at least a one-byte path prefix and its colour.
    if (!in.Count(nCatalogues, 1 + 4, "number of catalogue overlays")) return damaged();
    image.catalogues.resize(static_cast<std::size_t>(nCatalogues));
    for (StoredCatalogue &c : image.catalogues) {
      std::int32_t colour;
      if (!in.String(c.path, "catalogue overlay paths") ||
          !in.Int(colour, "catalogue overlay colours"))
        return damaged();
      // A colour only steers the drawing: bits beyond red, green and blue
      // are dropped rather than refusing the project.
      c.colour = static_cast<std::uint32_t>(colour) & 0xFFFFFFu;
    }
  }

  for (std::size_t k = 0; k < records.size(); ++k) {
    if (!mismatches[k].empty()) {
      image.leftOutRecords.push_back(std::move(mismatches[k]));
      continue;
    }
    (k < static_cast<std::size_t>(nActive) ? image.active : image.inactive)
        .push_back(std::move(records[k]));
  }
  // Bytes after the last item are ignored, as they always have been: a
  // later version may add items there for readers of this one to skip.
  return ProjectParse::Ok;
}

int ProjectFormatVersionFor(const ProjectImage &image) {
  if (!image.catalogues.empty()) return 3;
  const auto extended = [](const StoredAssignment &r) { return r.sigma != 0.0 || r.blend != 0; };
  if (image.defaultSigma != 0.0 || std::any_of(image.active.begin(), image.active.end(), extended) ||
      std::any_of(image.inactive.begin(), image.inactive.end(), extended))
    return 2;
  return 1;
}

std::string WriteProjectImage(const ProjectImage &image) {
  ArchiveWriter out;
  const int version = ProjectFormatVersionFor(image);
  if (version >= 2) {
    out.Bytes(kSignature, kSignatureBytes);
    out.Int(version);
    // Nothing of version 2 can be skipped by an older reader; what version
    // 3 adds comes after it and can.
    out.Int(2);
  }
  out.String(image.modelName);
  out.Int(image.excitedType);
  out.Int(image.groundType);
  for (double c : image.groundConst) out.Double(c);
  for (double c : image.excitedConst) out.Double(c);
  for (int f : image.fitFlags) out.Int(f);
  for (double p : image.params) out.Double(p);
  out.Int(image.dynConstIndex);
  out.Int(image.dynConstExcited);
  out.Int(image.colorIndex);
  out.Int(image.incrementMode);
  out.Double(image.Te);
  out.Int(image.nGroundLevels);
  out.Int(image.nExcitedLevels);
  out.Int(image.memorySize);
  out.Int(image.microwave);
  out.Int(static_cast<std::int32_t>(image.dataFiles.size()));
  for (const std::string &file : image.dataFiles) out.String(file);
  out.Int(static_cast<std::int32_t>(image.active.size()));
  out.Int(static_cast<std::int32_t>(image.inactive.size()));
  for (const StoredAssignment &r : image.active) WriteRecord(out, r);
  for (const StoredAssignment &r : image.inactive) WriteRecord(out, r);
  out.String(image.plotTitle);
  out.Double(image.titlePosition);
  if (version >= 2) {
    out.Double(image.defaultSigma);
    for (const auto *list : {&image.active, &image.inactive})
      for (const StoredAssignment &r : *list) {
        out.Double(r.sigma);
        out.Int(r.blend);
      }
  }
  if (version >= 3) {
    out.Int(static_cast<std::int32_t>(image.catalogues.size()));
    for (const StoredCatalogue &c : image.catalogues) {
      out.String(c.path);
      out.Int(static_cast<std::int32_t>(c.colour & 0xFFFFFFu));
    }
  }
  return out.bytes();
}

}  // namespace kestrel
