/*
 * Implements the fit subcommand. It opens a project, sets the capture mode and the kind of
 * derivatives on the document before calculating, runs RunFit, and prints the report and, when
 * requested, the excluded lines. Without --accept the run is handed to RejectFit and no file is
 * written. With --accept, AcceptFit applies the fit and the Session saves to the project or to -o.
 * Registration ties -o to --accept, so -o alone is a parse error.
 */
#include <cstdio>
#include <string>

#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "fit/fit.h"

namespace kestrel::cli {

void FitCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "fit",
      "Calculate a project, fit the flagged constants to its active assignments and print the "
      "report; with --accept apply the fit and save the project.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_flag("--numerical", numerical, "numerical derivatives instead of analytic ones");
  // CLI::Range keeps capture within 0..3, which keeps the later lookup in kCaptureModeNames in
  // bounds.
  sub_->add_option("--capture", capture,
                   "how assignments follow their levels: 0 energy ordered, 1 default, "
                   "2 wavefunction (linear), 3 wavefunction (square; the default)")
      ->check(CLI::Range(0, 3));
  sub_->add_option("--exclude-beyond", excludeBeyond,
                   "fit, then leave out the lines whose |o-c| exceeds K times their "
                   "uncertainty (1 working unit for a line without one), worst first, fitting "
                   "the others again after each, and list them; with --accept they become "
                   "inactive")
      ->type_name("K")
      ->check(CLI::PositiveNumber);
  // The flag's handle is kept so that --output can declare that it needs --accept.
  auto *acceptFlag = sub_->add_flag("--accept", accept, "apply the fit and save the project");
  sub_->add_option("-o,--output", output, "save to OUT instead of the project file (with --accept)")
      ->needs(acceptFlag);
}

int FitCommand::Run() {
  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();
  // Both steer the calculation's re-tracking of the records as well as the fit.
  doc.captureMode = capture;
  doc.numericalDerivatives = numerical ? 1 : 0;
  if (!doc.Calculate()) return kExitFailure;

  FitOptions options;
  options.excludeBeyond = excludeBeyond;
  FitRun run = RunFit(doc, options);
  // A refused fit reports its reason in run.reason; at this point nothing has been saved.
  if (!run.ok) {
    PrintRefusal("The fit cannot run: " + run.reason);
    return kExitFailure;
  }
  std::printf("Fit of %d active lines (%s derivatives, capture \"%s\"):\n\n", run.n,
              numerical ? "numerical" : "analytic", kCaptureModeNames[capture]);
  // The report keeps its CR LF line ends in files; a terminal wants plain ones.
  std::string report = run.report;
  // Removes the CR of each CR LF pair in place, searching from the start again after each erase.
  // For example, "a\r\nb\r\n" becomes "a\nb\n".
  for (std::size_t at; (at = report.find("\r\n")) != std::string::npos;) report.erase(at, 1);
  std::fputs(report.c_str(), stdout);
  if (excludeBeyond > 0.0) {
    // The excluded lines once more, by the numbers of the report's table.
    std::printf("\nExcluded beyond %g sigma: %d line(s)%s\n", excludeBeyond, run.excluded,
                run.excluded > 0 ? ":" : ".");
    // All fitLines are walked and the kept ones skipped, so that i + 1 matches the numbering of
    // the report's table.
    for (std::size_t i = 0; i < run.fitLines.size(); ++i) {
      const FitLine &line = run.fitLines[i];
      if (!line.excluded) continue;
      std::printf("%s", Format("  line %zu: obs %.8f, o-c %e, (o-c)/sigma %.3f\n", i + 1,
                               line.observed, line.residual(), line.normalised)
                            .c_str());
    }
  }

  // Without --accept the fit is rejected on the document and the project file is left as it was;
  // the status is still success.
  if (!accept) {
    RejectFit(doc, run);
    return kExitOk;
  }
  if (!AcceptFit(doc, run)) return kExitFailure;
  // With no --output, the project file itself is overwritten.
  const std::string target = output.empty() ? project : output;
  if (!session.Save(target)) return kExitFailure;
  if (run.excluded > 0)
    std::printf("\nThe excluded lines' records are now inactive.\n");
  // RmsResidual is read after AcceptFit, so it reflects the accepted constants.
  std::printf("%s", Format("\nAccepted; RMS residual now %e\nSaved: %s\n", doc.RmsResidual(),
                           target.c_str())
                        .c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
