#include <cstdio>

#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "io/exports.h"

namespace kestrel::cli {

void ExportCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "export", "Calculate a project and write its spectrum, its stick plot or its report (.asn).");
  AddIniOption(ini);
  sub_->add_option("what", what, "spectrum, sticks or report")
      ->required()
      ->check(CLI::IsMember({"spectrum", "sticks", "report"}));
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
  const auto writer = what == "spectrum" ? ExportSpectrum
                      : what == "sticks" ? ExportStickPlot
                                         : ExportReport;
  if (!writer(doc, output)) return kExitFailure;
  std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
