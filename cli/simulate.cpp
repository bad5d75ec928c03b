/*
 * Registers and runs `simulate`. With a project file, Run opens it and calculates it as stored.
 * Without one, it creates a document for model N, checks the command-line set-up the same way
 * `set` does, and runs it through SetUpSimulation. It then prints a summary and the strongest
 * lines that StrongestLines picks, and can also write the stick plot. When the stick plot goes to
 * standard output, the summary goes to standard error.
 */
#include "cli/simulate.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/constants_edit.h"
#include "app/simulation.h"
#include "base/atomic_file.h"
#include "base/text_format.h"
#include "cli/arguments.h"
#include "cli/cli_platform.h"
#include "cli/session.h"
#include "document/document.h"
#include "document/level_text.h"
#include "io/exports.h"

namespace kestrel::cli {
namespace {

// The result of the parse is not checked: every text has already passed IndexValueValidator while
// the command line was parsed.
std::vector<IndexValue> ParseAll(const std::vector<std::string> &texts) {
  std::vector<IndexValue> out;
  for (const auto &text : texts) {
    IndexValue iv;
    ParseIndexValue(text, iv);  // validated while parsing the command line
    out.push_back(iv);
  }
  return out;
}

}  // namespace

void SimulateCommand::Register(CLI::App &app) {
  sub_ = app.add_subcommand(
      "simulate",
      "Calculate the levels and the stick spectrum of a project, or of a model set up by the "
      "options below.");
  const auto indexValue = IndexValueValidator();
  AddIniOption(ini);
  // Optional: when it is left out, a new document for --model is simulated instead.
  auto *projectOption = sub_->add_option("project", project, "a project file (.kst)");
  std::vector<CLI::Option *> modelOptions;
  modelOptions.push_back(
      sub_->add_option("--model", modelIndex, "model number N (key libN of kestrel.ini)")
          ->check(CLI::Range(1, 1000000)));
  modelOptions.push_back(
      sub_->add_flag("--microwave", microwave, "transitions within the ground state"));
  modelOptions.push_back(sub_->add_option("--te", te, "band origin Te, in the working unit")
                             ->check(FiniteNumberValidator()));
  modelOptions.push_back(
      sub_->add_option("--param", params, "set parameter INDEX to VALUE (repeatable)")
          ->expected(1)
          ->take_all()
          ->check(indexValue));
  modelOptions.push_back(
      sub_->add_option("--ground", ground, "set ground constant INDEX to VALUE (repeatable)")
          ->expected(1)
          ->take_all()
          ->check(indexValue));
  modelOptions.push_back(
      sub_->add_option("--excited", excited, "set excited constant INDEX to VALUE (repeatable)")
          ->expected(1)
          ->take_all()
          ->check(indexValue));
  modelOptions.push_back(
      sub_->add_option("--ground-type", groundType, "state type of the ground state")
          ->check(IndexValidator()));
  modelOptions.push_back(
      sub_->add_option("--excited-type", excitedType, "state type of the excited state")
          ->check(IndexValidator()));
  // A project is changed with `set`, never behind the user's back here.
  for (CLI::Option *option : modelOptions) projectOption->excludes(option);
  // The name kStandardOutputName sends the stick plot to standard output instead of a file.
  sub_->add_option("--sticks", sticks, "write the stick plot to FILE (- for standard output)");
  // --top 0 lists no lines at all.
  sub_->add_option("--top", top, "how many of the strongest lines to list")
      ->check(CLI::Range(0, 1000000));
}

std::vector<int> StrongestLines(const std::vector<CTransition> &lines, int count) {
  // A line counts as stronger when its intensity is greater; at equal intensity the lower index
  // wins, so ties keep their stick-list order.
  const auto stronger = [&lines](int a, int b) {
    const double ia = lines[a].intensity, ib = lines[b].intensity;
    return ia > ib || (ia == ib && a < b);
  };
  const int total = static_cast<int>(lines.size());
  // The count is clamped: a negative value gives 0, and a value above the number of lines gives
  // all of them.
  const int shown = std::min(std::max(count, 0), total);
  // The lines kept so far form a heap whose top is the weakest of them, so
  // that listing ten lines of a million takes room for ten.
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(shown));
  for (int i = 0; i < total && shown > 0; ++i) {
    if (static_cast<int>(order.size()) < shown) {
      order.push_back(i);
      std::push_heap(order.begin(), order.end(), stronger);
    } else if (stronger(i, order.front())) {
      // pop_heap moves the weakest kept line to the back, where index i overwrites it, and
      // push_heap restores the heap.
      std::pop_heap(order.begin(), order.end(), stronger);
      order.back() = i;
      std::push_heap(order.begin(), order.end(), stronger);
    }
  }
  // With stronger as the order, sort_heap puts the strongest first; the example above returns 1,
  // 0.
  std::sort_heap(order.begin(), order.end(), stronger);
  return order;
}

int SimulateCommand::Run() {
  Session session(ini);
  if (!project.empty()) {
    // The refusal comes before the project is opened. Standard output is skipped because it names
    // no file, and a stick file that does not exist yet is never the project.
    if (!sticks.empty() && sticks != kStandardOutputName && SameFile(project, sticks)) {
      PrintRefusal("'" + sticks + "' is the project itself; choose another stick-plot file.");
      return kExitFailure;
    }
    if (!session.Open(project)) return kExitFailure;
  } else if (!session.New(modelIndex)) {
    return kExitFailure;
  }
  CKestrelDoc &doc = session.doc();

  // The model options are excluded when a project is given, so they are used only in this branch.
  if (project.empty()) {
    app::ConstantsEdit edit;
    edit.groundType = groundType;
    edit.excitedType = excitedType;
    edit.params = ParseAll(params);
    edit.ground = ParseAll(ground);
    edit.excited = ParseAll(excited);
    edit.microwave = microwave ? 1 : 0;
    // Te goes into the edit only when given; otherwise the model's own value is left as it is.
    if (sub_->count("--te") > 0) edit.te = te;
    // The set-up is checked whole before anything changes; a value that
    // does not fit the model is a usage error, as it is for `set`.
    if (const app::ConstantsEditProblem p = app::FindConstantsEditProblem(doc, edit)) {
      const bool usage = p.kind != app::ConstantsEditProblem::Kind::NoModel;
      (usage ? PrintUsageError : PrintRefusal)(EditRefusal(doc, edit, p));
      return usage ? kExitUsage : kExitFailure;
    }
    if (!app::SetUpSimulation(doc, edit).ok) return kExitFailure;
  } else if (!doc.Calculate()) {
    return kExitFailure;
  }
  PrintValueWarnings(doc);
  PrintNoLinesReason(doc);

  // With the stick plot on standard output, the summary goes to standard
  // error so that the output is the file alone.
  std::FILE *const summary = sticks == kStandardOutputName ? stderr : stdout;
  std::fprintf(summary, "Model: %s\n", doc.modelName.c_str());
  // In microwave mode no Te is shown, because the frequencies printed below get no shift.
  if (doc.microwave)
    std::fprintf(summary, "Microwave transitions\n");
  else
    std::fprintf(summary, "Electronic transitions, Te = %f\n", doc.Te);
  std::fprintf(summary, "Ground levels: %d (%s)\n", static_cast<int>(doc.nGroundLevels),
               doc.model.StName(doc.groundType));
  std::fprintf(summary, "Excited levels: %d (%s)\n", static_cast<int>(doc.nExcitedLevels),
               doc.model.StName(doc.UpperType()));
  std::fprintf(summary, "Lines: %d\n", static_cast<int>(doc.nTransitions));

  const std::vector<int> order = StrongestLines(doc.transitions, top);
  const int shown = static_cast<int>(order.size());
  if (shown > 0) {
    std::fprintf(summary, "\nStrongest %d lines:\n%s\tfrequency\tintensity\n", shown,
                 TransitionHeaderText(doc).c_str());
    // Listed frequencies are absolute: in electronic mode Te is added, so a stored 150.0 with Te =
    // 20000 prints as 20150.0.
    const double shift = doc.microwave ? 0.0 : doc.Te;
    for (int i = 0; i < shown; ++i) {
      const CTransition &t = doc.transitions[order[i]];
      // The exponent as every other file of the program writes it.
      std::fprintf(summary, "%s\t%f\t%s\n", TransitionText(doc, t).c_str(), t.frequency + shift,
                   FormatE(t.intensity).c_str());
    }
  }

  if (!sticks.empty()) {
    // A failed export ends the job with the failure status, after the summary has already been
    // printed.
    if (!ExportStickPlot(doc, sticks)) return kExitFailure;
    std::fprintf(summary, "\nStick plot: %s (%d lines)\n", OutputFileName(sticks).c_str(),
                 static_cast<int>(doc.nTransitions));
  }
  return kExitOk;
}

}  // namespace kestrel::cli
