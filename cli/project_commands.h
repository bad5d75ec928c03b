// The subcommands that create, show, change, export and fit project files.
//
// Every job that writes a project writes it through a temporary file that
// is renamed over the old one, and only after every check has passed, so a
// refused or failed job leaves the user's file as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kestrel::cli {

// kestrel-cli new --model N -o OUT.kst
class NewCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, output;
  int modelIndex = 1;
  bool force = false;
};

// kestrel-cli info PROJECT.kst
class InfoCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project;
};

// kestrel-cli set PROJECT.kst [changes...] [-o OUT.kst]
class SetCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, output;
  std::vector<std::string> ground, excited, params, flags, dataFiles;
  std::string te, title, defaultSigma;
  int microwave = 0, groundType = 0, excitedType = 0, memory = 0;
};

// kestrel-cli export spectrum|sticks|report PROJECT.kst -o OUT
class ExportCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, what, project, output, format = "list";
  // The catalogue's TAG column (--format cat only).
  std::optional<int> tag;
};

// kestrel-cli fit PROJECT.kst [--numerical] [--capture M] [--accept [-o OUT.kst]]
class FitCommand : public Command {
 public:
  void Register(CLI::App &app) override;
  int Run() override;

 private:
  std::string ini, project, output;
  bool numerical = false, accept = false;
  int capture = 3;
  double excludeBeyond = 0.0;
};

}  // namespace kestrel::cli
