/*
 * Runs the assign subcommand: it reads a line list, opens and calculates the project through a
 * Session, matches each listed entry's quantum numbers to a calculated transition with
 * app::AssignLineList, and saves only when the match was applied and no pick failed. Register
 * binds the option fields that Run later reads, so it must run first. The table of matched lines
 * and the summary go to standard output; refusals go to standard error and return kExitFailure.
 */
#include "cli/assign_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/assign_lines.h"
#include "cli/arguments.h"
#include "cli/session.h"
#include "document/assignment.h"
#include "base/text_format.h"

namespace kestrel::cli {
namespace {

bool ReadWholeFile(const std::string &path, std::string &text) {
  // Binary mode keeps the bytes exactly as stored, with no line-ending translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching end of file is not a failure; only badbit, a real read error, counts.
  return !in.bad();
}

// Prints nothing when no entry matched; the extra "record" column, showing what happened to each
// pair, appears only when the assignment was applied.
void PrintMatched(const CKestrelDoc &doc, const app::LineListMatch &match, bool applied) {
  if (match.matched.empty()) return;
  // Upper labels are written in the scheme of the upper state type and lower labels in that of the
  // ground type, so each side uses its own quantum numbers.
  const auto upper = app::SchemeOf(doc, doc.UpperType());
  const auto lower = app::SchemeOf(doc, doc.groundType);
  std::printf("%6s  %-24s %-24s %16s %16s %14s%s\n", "line", "upper", "lower", "measured",
              "calculated", "sim.-exp.", applied ? "  record" : "");
  for (const app::LineMatch &m : match.matched) {
    std::string row = Format("%6d  %-24s %-24s %16.6f %16.6f %14.6e", m.entry.lineNumber,
                             app::LevelLabelsText(m.entry.upper, upper, " ").c_str(),
                             app::LevelLabelsText(m.entry.lower, lower, " ").c_str(),
                             m.entry.measured, m.calculated, m.residual());
    if (applied) row += std::string("  ") + app::AssignEffectText(m.effect);
    std::printf("%s\n", row.c_str());
  }
}

void PrintProblems(const app::LineListMatch &match, const char *title) {
  if (match.problems.empty()) return;
  std::printf("%s\n", title);
  for (const app::LineListProblem &p : match.problems)
    std::printf("  line %d: %s\n", p.lineNumber, p.reason.c_str());
}

}  // namespace

void AssignCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "assign",
      "Calculate a project and assign a list of measured lines to the transitions their quantum "
      "numbers name, then save the project. Nothing is assigned when an entry cannot be used, "
      "unless --skip-unmatched is given.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_option("--lines", lines,
                   "the line list: upper quantum numbers, lower quantum numbers and the measured "
                   "(absolute) frequency per line, in the column order of 'export catalogue'")
      ->required()
      ->check(CLI::ExistingFile);
  sub_->add_option("--capture", capture,
                   "how existing assignments follow their levels: 0 energy ordered, 1 default, "
                   "2 wavefunction (linear), 3 wavefunction (square; the default)")
      ->check(CLI::Range(0, 3));
  sub_->add_flag("--inactive", inactive,
                 "make the new records inactive (kept, but not fitted); a pair that is already "
                 "active stays active");
  sub_->add_flag("--skip-unmatched", skipUnmatched,
                 "assign the usable lines and list the others, instead of assigning nothing");
  sub_->add_option("-o,--output", output, "save to OUT instead of the project file");
}

int AssignCommand::Run() {
  // target is the file that will be written; the list is compared against both files, so a list
  // naming the project or the file about to be overwritten is refused before anything is read.
  const std::string target = output.empty() ? project : output;
  if (SameFile(lines, project) || SameFile(lines, target)) {
    PrintRefusal("'" + lines + "' is the project itself; --lines takes a line list.");
    return kExitFailure;
  }
  std::string text;
  if (!ReadWholeFile(lines, text)) {
    PrintRefusal("Unable to read the line list '" + lines + "'.");
    return kExitFailure;
  }
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  // Steers the re-tracking of the records the project already holds.
  doc.captureMode = capture;
  if (!doc.Calculate()) return kExitFailure;

  app::AssignLinesOptions options;
  options.toInactive = inactive;
  options.skipUnusable = skipUnmatched;
  const app::AssignLinesResult result = app::AssignLineList(doc, text, options);
  const app::LineListMatch &match = result.match;

  // Checked after matching, so an empty list is refused even when --skip-unmatched is given.
  if (result.entries() == 0) {
    PrintRefusal("'" + lines + "' holds no lines; nothing was assigned.");
    return kExitFailure;
  }
  PrintMatched(doc, match, result.applied);
  // Not applied means that, without --skip-unmatched, one unusable entry stopped every assignment;
  // the problems are listed first, then the refusal.
  if (!result.applied) {
    PrintProblems(match, "Cannot be used:");
    PrintRefusal(app::NothingAssignedText(result, "--skip-unmatched"));
    return kExitFailure;
  }
  // Any Failed pick returns before Save, so the file on disk stays as it was.
  for (const app::LineMatch &m : match.matched)
    if (m.effect == app::AssignEffect::Failed) {
      PrintRefusal(
          Format("line %d could not be picked; the project is unchanged.", m.entry.lineNumber));
      return kExitFailure;
    }
  // At this point the problems are the entries that --skip-unmatched let through unassigned.
  PrintProblems(match, "Skipped:");
  if (!session.Save(target)) return kExitFailure;
  // Pairs that were already active count as matched but not as newly assigned: with 12 entries, 10
  // matched and 2 left active, the summary reads "Assigned 8 of 12 lines ... (2 already active,
  // left as they were)".
  int leftActive = 0;
  for (const app::LineMatch &m : match.matched)
    if (m.effect == app::AssignEffect::LeftActive) ++leftActive;
  std::string summary = Format("\nAssigned %d of %d lines as %s records",
                               static_cast<int>(match.matched.size()) - leftActive,
                               result.entries(), inactive ? "inactive" : "active");
  if (leftActive > 0) AppendFormat(summary, " (%d already active, left as they were)", leftActive);
  // The totals and the RMS residual are read after the assignment, so they include the new
  // records.
  AppendFormat(summary, ".\nActive %d, inactive %d; RMS residual %e\nSaved: %s\n",
               static_cast<int>(doc.activeAssignments.size()),
               static_cast<int>(doc.inactiveAssignments.size()), doc.RmsResidual(), target.c_str());
  std::fputs(summary.c_str(), stdout);
  return kExitOk;
}

}  // namespace kestrel::cli
