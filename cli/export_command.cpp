/*
 * Implements the export subcommand. It checks the option combinations and the output path before
 * reading anything, then opens and calculates the project through a Session, and writes one of
 * five products to a file or to standard output. The lin and cat formats build their whole text
 * first and write it through WriteTextFile, so a refusal from the text builder stops before
 * anything is written. Every other case hands the document and the output name to a writer chosen
 * by the positional word. Bad option combinations end with the usage status; refusals end with
 * failure.
 */
#include <cstdio>

#include "app/catalogue.h"
#include "app/lin_file.h"
#include "app/line_list.h"
#include "base/atomic_file.h"
#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "io/exports.h"

namespace kestrel::cli {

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
  sub_->add_option("-o,--output", output, "the file to write; - for standard output")->required();
  sub_->add_option("--format", format,
                   "for lines: 'list' (the line list that assign --lines reads; the default) or "
                   "'lin' (the fitting programs' line file that assign --lin reads); for "
                   "catalogue: 'cat' (the databases' fixed-column catalogue) instead of the "
                   "table")
      ->check(CLI::IsMember({"list", "lin", "cat"}));
  sub_->add_option("--tag", tag, "for --format cat: the species tag of every line (default 0)");
}

int ExportCommand::Run() {
  // The standard-output name ('-') is never compared with the project, and it suppresses the
  // closing "Written" line so the stream holds only the exported content.
  const bool toStdout = output == kStandardOutputName;
  // Checked before the project is opened, so an export cannot replace the project file it was read
  // from.
  if (!toStdout && SameFile(project, output)) {
    PrintRefusal("'" + output + "' is the project itself; choose another output file.");
    return kExitFailure;
  }
  if (format == "lin" && what != "lines") {
    PrintUsageError("--format lin is a format of 'export lines' only.");
    return kExitUsage;
  }
  if (format == "cat" && what != "catalogue") {
    PrintUsageError("--format cat is a format of 'export catalogue' only.");
    return kExitUsage;
  }
  if (tag && format != "cat") {
    PrintUsageError("--tag is an option of 'export catalogue --format cat' only.");
    return kExitUsage;
  }
  // TAG has seven columns, so the sign takes one of them for negatives: -999999 and 9999999 are
  // the limits. For example, --tag 12345678 ends with the usage status.
  if (tag && (*tag < -999999 || *tag > 9999999)) {
    PrintUsageError(Format("--tag %d does not fit the seven columns of TAG (-999999 to 9999999).",
                           *tag));
    return kExitUsage;
  }
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  // Every export works on a freshly calculated document, including the line list and catalogue; a
  // refused calculation ends with failure before any output exists.
  if (!doc.Calculate()) return kExitFailure;
  if (format == "lin" || format == "cat") {
    std::string refusal;
    // The text builders report a refusal through the out-parameter rather than a return value; an
    // absent --tag becomes 0.
    const std::string text = format == "lin" ? app::LinFileText(doc, refusal)
                                             : app::CatFileText(doc, tag.value_or(0), refusal);
    if (!refusal.empty()) {
      PrintRefusal(refusal);
      return kExitFailure;
    }
    if (!app::WriteTextFile(doc, output, text)) return kExitFailure;
    if (!toStdout) std::printf("Written: %s\n", output.c_str());
    return kExitOk;
  }
  // Reached with --format list or with no --format. The positional word picks the writer, and
  // 'lines' is the remaining case.
  const auto writer = what == "spectrum"    ? ExportSpectrum
                      : what == "sticks"    ? ExportStickPlot
                      : what == "report"    ? ExportReport
                      : what == "catalogue" ? app::ExportCatalogue
                                            : app::ExportLineList;
  if (!writer(doc, output)) return kExitFailure;
  // Standard output holds the file itself and nothing else.
  if (!toStdout) std::printf("Written: %s\n", output.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
