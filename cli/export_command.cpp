#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/catalogue.h"
#include "app/line_list.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "io/exports.h"

namespace kestrel::cli {

bool ExportThroughTemporary(CKestrelDoc &doc, const std::string &out,
                            bool (*writer)(CKestrelDoc &, const std::string &)) {
  std::string temporary = out + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    // The folder cannot take a file: the writer says so in its own words.
    return writer(doc, out);
  }
  // The permissions a file created in the ordinary way would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  const bool written = writer(doc, temporary);
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temporary, out, ec);
    if (!ec) return true;
    doc.ShowMessage("Cannot write in a file", kAppTitle, MessageIcon::Error);
  }
  std::filesystem::remove(temporary, ec);
  return false;
}

void ExportCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "export",
      "Calculate a project and write its spectrum, its stick plot, its report (.asn), its line "
      "catalogue or its active assignment as a line list.");
  AddIniOption(ini);
  sub_->add_option("what", what, "spectrum, sticks, report, catalogue or lines")
      ->required()
      ->check(CLI::IsMember({"spectrum", "sticks", "report", "catalogue", "lines"}));
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_option("-o,--output", output, "the file to write")->required();
}

int ExportCommand::Run() {
  if (SameFile(project, output)) {
    PrintRefusal("'" + output + "' is the project itself; choose another output file.");
    return kExitFailure;
  }
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  if (!doc.Calculate()) return kExitFailure;
  const auto writer = what == "spectrum"    ? ExportSpectrum
                      : what == "sticks"    ? ExportStickPlot
                      : what == "report"    ? ExportReport
                      : what == "catalogue" ? app::ExportCatalogue
                                            : app::ExportLineList;
  if (!ExportThroughTemporary(doc, output, writer)) return kExitFailure;
  std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
