/*
 * Implements the new subcommand. It refuses to replace an existing output unless --force is given,
 * builds a project for the chosen model with its default set-up through a Session, and saves it.
 */
#include <cstdio>
#include <filesystem>

#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"

namespace kestrel::cli {

void NewCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand("new", "Create a project for a model with its default set-up.");
  AddIniOption(ini);
  sub_->add_option("--model", modelIndex, "model number N (key libN of kestrel.ini)")
      ->check(CLI::Range(1, 1000000));
  sub_->add_option("-o,--output", output, "the project file to write")->required();
  sub_->add_flag("--force", force, "replace OUT when it exists");
}

int NewCommand::Run() {
  std::error_code ec;
  // With the error_code overload, a failure to test the path counts as the file not existing
  // instead of throwing.
  if (!force && std::filesystem::exists(output, ec)) {
    PrintRefusal("'" + output + "' already exists; use --force to replace it.");
    return kExitFailure;
  }
  Session session(ini);
  if (!session.New(modelIndex)) return kExitFailure;
  if (!session.Save(output)) return kExitFailure;
  std::printf("Model: %s\nSaved: %s\n", session.doc().modelName.c_str(), output.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
