/*
 * Implements the info subcommand. It opens a project and prints, without calculating, its model
 * and title, its constants with their fit marks, its parameters, data files, stored level counts
 * and default uncertainty, and both assignment lists. It ends with the RMS residual, whether a fit
 * may start, and any value warnings. Two file-local helpers print a state's constants and a list
 * of records; one running counter is passed by reference so active and inactive records share one
 * numbering. The fit flags are read as ground constants first, then excited constants, with Te
 * last.
 */
#include <cstdio>
#include <string>

#include "app/constants_edit.h"
#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "document/level_text.h"
#include "fit/fit.h"

namespace kestrel::cli {
namespace {

// Indexed by the value of parameter 6; any value outside 0..2 is printed as an unknown unit.
constexpr const char *kUnitNames[] = {"cm-1", "MHz", "GHz"};

// The constants dialog's row form: "(*) " when fitted, "( ) " otherwise.
const char *FlagMark(int flag) { return flag != 0 ? "(*) " : "( ) "; }

// firstFlag is the offset of this state's first constant within doc.fitFlags. A flag index past
// the end of fitFlags shows as not fitted instead of being read out of range. For example, with 3
// ground constants, excited constant [1] uses fitFlags[4].
void PrintConstants(const CKestrelDoc &doc, const char *heading, int type,
                    const std::vector<double> &values, std::size_t firstFlag) {
  std::printf("%s (type %d, %s):\n", heading, type, doc.model.StName(type));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t f = firstFlag + i;
    const int flag = f < doc.fitFlags.size() ? doc.fitFlags[f] : 0;
    std::printf("  %s", Format("[%zu] %s%s = %.15g\n", i, FlagMark(flag),
                               doc.model.ConName(type, static_cast<int>(i)), values[i])
                            .c_str());
  }
}

void PrintRecords(const CKestrelDoc &doc, const char *heading,
                  const std::vector<std::unique_ptr<CAssignment>> &records, int &number) {
  std::printf("%s: %zu\n", heading, records.size());
  // In electronic mode the stored calculated positions are printed with Te added; microwave
  // positions are printed as stored.
  const double shift = doc.microwave ? 0.0 : doc.Te;
  for (const auto &r : records) {
    // Upper levels are named using the state type given by doc.UpperType(); lower levels use the
    // ground type.
    const std::string levels = QuantumNumberText(doc, doc.UpperType(), r->upper, r->upperQNCount) +
                               " -> " +
                               QuantumNumberText(doc, doc.groundType, r->lower, r->lowerQNCount);
    std::string line = Format("  %d. %s\t%f", number++, levels.c_str(), r->calcFrequency + shift);
    // An unpositioned record has no measured value, so its residual column shows a dash.
    if (r->positioned != 0)
      line += Format("\t%f\t%e", r->measuredFrequency, doc.AssignmentResidual(*r));
    else
      line += "\tnot positioned\t-";
    line += Format("\t%e", r->intensity);
    if (r->HasSigma()) line += Format("\tsigma %.15g", r->sigma);
    if (r->blend != 0) line += Format("\tblend %d", r->blend);
    line += "\n";
    std::fputs(line.c_str(), stdout);
  }
}

}  // namespace

void InfoCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "info", "Show a project: model, constants, parameters, data files and assignment.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
}

int InfoCommand::Run() {
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  // Only what the file holds: showing a project must not wait for (or be
  // refused by) a calculation that its values may make huge or impossible.
  // The calculated positions of the records are those stored with them.

  std::printf("Project: %s\n", project.c_str());
  std::printf("Model: %s (model %d)\n", doc.modelName.c_str(), doc.modelIndex);
  std::printf("Title: %s\n", doc.plotTitle.c_str());
  std::printf("%s", Format("Title position: %.15g %%\n", doc.titlePosition).c_str());
  std::printf("%s\n", doc.microwave ? "Microwave transitions" : "Electronic transitions");

  // The ground-state count is also the offset of the excited constants' flags in fitFlags.
  const std::size_t nG = doc.groundConst.size();
  PrintConstants(doc, "Ground state", doc.groundType, doc.groundConst, 0);
  PrintConstants(
      doc, doc.microwave ? "Excited state (not used for microwave transitions)" : "Excited state",
      doc.excitedType, doc.excitedConst, nG);
  // Te's flag is the last entry of fitFlags; an empty vector shows Te as not fitted.
  const int teFlag = doc.fitFlags.empty() ? 0 : doc.fitFlags.back();
  std::printf("%s", Format("%sTe = %.15g%s\n", FlagMark(teFlag), doc.Te,
                           doc.microwave ? " (not used for microwave transitions)" : "")
                        .c_str());

  std::printf("Parameters:\n");
  for (std::size_t i = 0; i < doc.params.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::string name = app::ParameterName(doc, index);
    std::string line = Format("  [%d] %s = %.15g", index, name.c_str(), doc.params[i]);
    // Parameter 6 holds the unit code. Its double value is truncated to an int before the lookup,
    // so 1.0 prints "(MHz)".
    if (index == 6) {
      const int unit = static_cast<int>(doc.params[i]);
      line += unit >= 0 && unit < 3 ? Format(" (%s)", kUnitNames[unit]) : " (unknown unit)";
    }
    std::printf("%s\n", line.c_str());
  }
  std::printf("Transition buffer: %d\n", doc.memorySize);

  std::printf("Data files: %zu\n", doc.dataFiles.size());
  for (std::size_t i = 0; i < doc.dataFiles.size(); ++i) {
    const int points = i < doc.pointCounts.size() ? doc.pointCounts[i] : 0;
    std::printf("  %s (%d points)\n", doc.dataFiles[i].c_str(), points);
  }

  // These counts come from the file as it was opened, since info never calculates.
  std::printf("Levels when saved: %d ground, %d excited (not recalculated; simulate calculates)\n",
              session.opened().storedGroundLevels, session.opened().storedExcitedLevels);
  std::printf("%s", doc.defaultSigma > 0.0
                         ? Format("Default uncertainty of new lines: %.15g\n", doc.defaultSigma).c_str()
                         : "Default uncertainty of new lines: not set\n");
  std::printf(
      "Assignment (upper -> lower, calculated when saved, measured, residual, "
      "intensity, then the uncertainty and blend group where set):\n");
  std::printf("  %s\n", TransitionHeaderText(doc).c_str());
  int number = 1;
  PrintRecords(doc, "Active", doc.activeAssignments, number);
  PrintRecords(doc, "Inactive", doc.inactiveAssignments, number);
  // The RMS residual is printed only when there is at least one active record.
  if (!doc.activeAssignments.empty())
    std::printf("%s", Format("RMS residual: %e\n", doc.RmsResidual()).c_str());
  // Reports whether a fit may start, with the reason when it may not.
  const FitAvailability fit = StartFitAvailability(doc);
  std::printf("Fit: %s\n", fit.allowed ? "possible" : ("not possible: " + fit.reason).c_str());
  PrintValueWarnings(doc);
  return kExitOk;
}

}  // namespace kestrel::cli
