// kestrel-cli simulate: run the full calculation of a project, or of a model
// set up from the command line, and report the stick list.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "document/state.h"

namespace kestrel::cli {

// Indices of the count strongest lines, strongest first; equal strengths
// keep their stick-list order.
std::vector<int> StrongestLines(const std::vector<CTransition> &lines, int count);

class SimulateCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini;
  // A project file; when given, the model options below are not allowed.
  std::string project;
  int modelIndex = 1;
  bool microwave = false;
  double te = 0.0;
  std::vector<std::string> params, ground, excited;
  int groundType = 0;
  int excitedType = 0;
  std::string sticks;
  int top = 20;
};

}  // namespace kestrel::cli
