// kestrel-cli: Kestrel without a window, for batch work and scripts.
//
// Each piece of work is a Command with its own options; a new one is added
// to the list below. Exit status: 0 done, 1 refused or failed (the reason on
// standard error), 2 bad command line.
#include <cstdio>
#include <memory>
#include <vector>

#include "base/manual_location.h"
#include "cli/assign_command.h"
#include "cli/cli_platform.h"
#include "cli/peaks_command.h"
#include "cli/plot_command.h"
#include "cli/project_commands.h"
#include "cli/simulate.h"
#include "cli/terminal_progress.h"

int main(int argc, char **argv) {
  using namespace kestrel::cli;
  CLI::App app{
      "Kestrel command-line tool: simulate rotationally resolved spectra from model plug-ins, "
      "and create, change, export and fit project files.",
      "kestrel-cli"};
  app.require_subcommand(1);
  app.footer(kestrel::ManualHelpLine(kestrel::CurrentExecutable()));
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<NewCommand>());
  commands.push_back(std::make_unique<InfoCommand>());
  commands.push_back(std::make_unique<SetCommand>());
  commands.push_back(std::make_unique<SimulateCommand>());
  commands.push_back(std::make_unique<ExportCommand>());
  commands.push_back(std::make_unique<FitCommand>());
  commands.push_back(std::make_unique<AssignCommand>());
  commands.push_back(std::make_unique<PeaksCommand>());
  commands.push_back(std::make_unique<PlotCommand>(argv));
  for (auto &command : commands) command->Register(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    // One line, and the status that scripts test for a usage error.
    std::fprintf(stderr, "kestrel-cli: error: %s (see kestrel-cli --help)\n", e.what());
    return kExitUsage;
  }
  InstallInterruptHandler();
  for (auto &command : commands) {
    if (!command->selected()) continue;
    const int status = command->Run();
    if (!CalculationInterrupted()) return status;
    // The command gave up at its calculation, before any file was written.
    std::fprintf(stderr, "kestrel-cli: interrupted; nothing was written\n");
    return kExitInterrupted;
  }
  return kExitUsage;
}
