// One subcommand of kestrel-cli: it registers its options with the parser
// and, when the command line selects it, does its work and gives the exit
// status.
#pragma once

#include <CLI/CLI.hpp>

namespace kestrel::cli {

class Command {
 public:
  virtual ~Command() = default;
  virtual void Register(CLI::App &app) = 0;
  virtual int Run() = 0;
  bool selected() const { return sub_ != nullptr && sub_->parsed(); }

 protected:
  // Adds the common --ini option to sub_.
  void AddIniOption(std::string &ini);

  CLI::App *sub_ = nullptr;
};

}  // namespace kestrel::cli
