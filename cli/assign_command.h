// kestrel-cli assign PROJECT.kst --lines FILE [--capture M] [--inactive]
//                    [--skip-unmatched] [-o OUT.kst]
#pragma once

#include <string>

#include "cli/command.h"

namespace kestrel::cli {

class AssignCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, lines, lin, output;
  bool inactive = false, skipUnmatched = false;
  int capture = 3;
};

}  // namespace kestrel::cli
