/*
 * Registers the `set` subcommand and runs it. Run gathers the options into one ConstantsEdit,
 * opens the project, and checks the edit against the model, the buffer size and each data file
 * before the document changes. The changes then go in a fixed order: buffer size, title, default
 * uncertainty, data files, and the constants edit last. Any refusal or failure returns before
 * Session::Save, so the file on disk is written only when the whole job succeeded, either over the
 * project or to -o.
 */
#include <cstdio>
#include <filesystem>

#include "app/assign_lines.h"
#include "app/constants_edit.h"
#include "app/document_settings.h"
#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/project_commands.h"
#include "cli/session.h"
#include "document/data_file.h"

namespace kestrel::cli {
namespace {

// A text the parser rejects is skipped; every text here has already passed IndexValueValidator on
// the command line.
std::vector<IndexValue> ParseAll(const std::vector<std::string> &texts) {
  std::vector<IndexValue> out;
  for (const auto &text : texts) {
    IndexValue iv;
    if (ParseIndexValue(text, iv)) out.push_back(iv);  // validated by the parser
  }
  return out;
}

}  // namespace

void SetCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "set",
      "Change a project's set-up as the molecular-constants dialog does, and save it. A change "
      "of a state type or of the microwave mode clears the assignment.");
  AddIniOption(ini);
  sub_->add_option("project", project, "the project file (.kst)")->required();
  sub_->add_option("-o,--output", output, "save to OUT instead of the project file");
  // One validator is shared by --ground, --excited and --param.
  const auto indexValue = IndexValueValidator();
  // take_all keeps every repetition of the option rather than only the last, each occurrence
  // taking exactly one INDEX=VALUE.
  sub_->add_option("--ground", ground, "set ground constant INDEX to VALUE (repeatable)")
      ->expected(1)
      ->take_all()
      ->check(indexValue);
  sub_->add_option("--excited", excited, "set excited constant INDEX to VALUE (repeatable)")
      ->expected(1)
      ->take_all()
      ->check(indexValue);
  sub_->add_option("--param", params, "set parameter INDEX to VALUE (repeatable)")
      ->expected(1)
      ->take_all()
      ->check(indexValue);
  sub_->add_option("--te", te, "band origin Te, in the working unit")
      ->check(FiniteNumberValidator());
  sub_->add_option("--microwave", microwave,
                   "1: transitions within the ground state; 0: electronic")
      ->check(CLI::Range(0, 1));
  sub_->add_option("--ground-type", groundType, "state type of the ground state")
      ->check(IndexValidator());
  sub_->add_option("--excited-type", excitedType, "state type of the excited state")
      ->check(IndexValidator());
  sub_->add_option("--flag", flags,
                   "fit flag: ground:INDEX=0|1, excited:INDEX=0|1 or te=0|1 (repeatable)")
      ->expected(1)
      ->take_all()
      ->check(FlagSettingValidator());
  // expected(0, -1) lets --data appear with no path at all; Run turns that into an empty list of
  // data files.
  sub_->add_option("--data", dataFiles,
                   "replace the data files with these and read them (no PATH: no data files)")
      ->expected(0, -1);
  sub_->add_option("--title", title, "plot title");
  sub_->add_option("--default-sigma", defaultSigma,
                   "uncertainty that new assigned lines take, in the working unit; empty for "
                   "none");
  sub_->add_option("--memory", memory, "transition buffer size (10000 to 1000000)");
}

int SetCommand::Run() {
  app::ConstantsEdit edit;
  // Only options that were actually given go into the edit; the defaults of 0 in the fields are
  // never applied.
  if (sub_->count("--ground-type") > 0) edit.groundType = groundType;
  if (sub_->count("--excited-type") > 0) edit.excitedType = excitedType;
  if (sub_->count("--microwave") > 0) edit.microwave = microwave;
  edit.ground = ParseAll(ground);
  edit.excited = ParseAll(excited);
  edit.params = ParseAll(params);
  double origin = 0.0;
  // --te goes into the edit only when given, and the validator has already made sure it parses as
  // a finite number.
  if (sub_->count("--te") > 0 && ParseFiniteNumber(te, origin)) edit.te = origin;
  for (const auto &text : flags) {
    FlagSetting f;
    if (ParseFlagSetting(text, f)) edit.flags.push_back(f);
  }

  Session session(ini);
  if (!session.Open(project)) return kExitFailure;
  CKestrelDoc &doc = session.doc();

  // Everything is checked before anything changes.
  if (const app::ConstantsEditProblem problem = app::FindConstantsEditProblem(doc, edit)) {
    // A missing model is a refusal with the failure status; any other problem lies in the options
    // themselves and exits with the usage status.
    const bool usage = problem.kind != app::ConstantsEditProblem::Kind::NoModel;
    (usage ? PrintUsageError : PrintRefusal)(EditRefusal(doc, edit, problem));
    return usage ? kExitUsage : kExitFailure;
  }
  const bool memoryGiven = sub_->count("--memory") > 0;
  // The option itself carries no range check, so the bounds are tested here, before anything
  // changes.
  if (memoryGiven && (memory < app::kMemoryMin || memory > app::kMemoryMax)) {
    PrintUsageError(Format("--memory %d: the transition buffer holds %d to %d lines.", memory,
                           app::kMemoryMin, app::kMemoryMax));
    return kExitUsage;
  }
  const bool dataGiven = sub_->count("--data") > 0;
  std::vector<std::string> paths;
  for (const auto &file : dataFiles) {
    // "--data" alone reaches here as one empty value: an empty list.
    if (file.empty()) continue;
    // Stored in full, so the project finds its data from any folder.
    std::error_code ec;
    // absolute fails only on a filesystem error, and then the path is kept as typed.
    // lexically_normal folds a path such as a/./b/../c into a/c.
    const auto full = std::filesystem::absolute(file, ec);
    const std::string path = ec ? file : full.lexically_normal().string();
    // The first unreadable file ends the job before the document changes, with the reason shown
    // through the document's message box.
    if (const std::string reason = DataFileUnreadableReason(path); !reason.empty()) {
      doc.ShowMessage(
          Format("The data file '%s' could not be found\n(%s)", path.c_str(), reason.c_str()),
          kAppTitle, MessageIcon::Error);
      return kExitFailure;
    }
    paths.push_back(path);
  }

  // The buffer size first: a calculation below already uses it. The
  // settings and the edit go through the rules the desktop's dialogs apply.
  if (memoryGiven) app::SetMemorySize(doc, memory);
  if (sub_->count("--title") > 0) doc.plotTitle = title;
  // This check comes after the buffer size has been set; a bad value still returns before the
  // save, so the project file is unchanged.
  if (sub_->count("--default-sigma") > 0) {
    double sigma = 0.0;
    if (!app::ParseUncertainty(defaultSigma, sigma)) {
      PrintUsageError("--default-sigma: '" + defaultSigma +
                      "' is not a positive number (an empty value sets none).");
      return kExitUsage;
    }
    doc.defaultSigma = sigma;
  }
  if (dataGiven) {
    // False means reading the new files was interrupted, and nothing is saved. Only after success
    // does the session stop writing back the stored list.
    if (!app::ReplaceDataFiles(doc, paths)) return kExitFailure;  // interrupted
    session.ReplaceDataFiles();
  }
  // Counted before the edit, because an edit that restructures the model clears the assignment; 12
  // active and 3 inactive records would report 15.
  const std::size_t records = doc.activeAssignments.size() + doc.inactiveAssignments.size();
  const app::ConstantsEditResult applied = app::ApplyConstantsEdit(doc, edit);
  if (!applied.ok) return kExitFailure;
  PrintValueWarnings(doc);

  // Without -o the project is saved over itself.
  const std::string target = output.empty() ? project : output;
  if (!session.Save(target)) return kExitFailure;
  // The notice appears only when the edit restructured the model and there were records to lose.
  if (applied.restructured && records > 0)
    std::printf(
        "The assignment was cleared (%zu records): a state type or the microwave mode "
        "changed.\n",
        records);
  std::printf("Saved: %s\n", target.c_str());
  return kExitOk;
}

}  // namespace kestrel::cli
