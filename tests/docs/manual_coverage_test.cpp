// The manual names everything a user meets by name: for every model of the
// build's kestrel.ini, loaded through the host as the program loads it, its
// display name, state types, constants and own parameters appear on the
// model's page, written as code (`name`) exactly as the program shows them;
// every kestrel-cli subcommand has its own section in the command-line
// reference, and every option of the subcommand appears in that section.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/ini_file.h"
#include "host/model_host.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RunAndCapture(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

const std::string kCli = std::string(KESTREL_BIN_DIR) + "/kestrel-cli";

// Names as a page must write them: a code span holding exactly the name.
std::vector<std::string> MissingCodeSpans(const std::string &page,
                                          const std::vector<std::string> &names) {
  std::vector<std::string> missing;
  for (const std::string &name : names) {
    if (page.find("`" + name + "`") == std::string::npos) missing.push_back(name);
  }
  return missing;
}

struct BuiltModel {
  int number = 0;
  std::string display;
  std::string library;
};

std::vector<BuiltModel> ModelsOfTheBuild() {
  std::vector<BuiltModel> models;
  const std::vector<std::string> names = ListModelNames(KESTREL_BUILD_INI);
  for (size_t i = 0; i < names.size(); i++) {
    const int n = static_cast<int>(i) + 1;
    models.push_back({n, names[i], ModelLibraryPath(KESTREL_BUILD_INI, n)});
  }
  return models;
}

TEST(ManualCoverage, EveryModelOfTheBuildHasAPageNamingAllItsConstantsAndParameters) {
  const std::vector<BuiltModel> models = ModelsOfTheBuild();
  ASSERT_GE(models.size(), 6u) << "the build's kestrel.ini lists too few models";
  for (const BuiltModel &model : models) {
    SCOPED_TRACE("model " + std::to_string(model.number) + " " + model.display);
    const std::string stem = fs::path(model.library).stem().string();
    const fs::path pagePath = fs::path(KESTREL_DOCS_SOURCE_DIR) / "models" / (stem + ".md");
    ASSERT_TRUE(fs::is_regular_file(pagePath)) << "no page " << pagePath;
    const std::string page = ReadText(pagePath);

    ModelHost host;
    std::string detail;
    ASSERT_EQ(host.Open(model.library, detail), LibraryOpenResult::Ok) << detail;

    std::vector<std::string> names = {host.Name()};
    for (int type = 0; type < host.StaNum(); type++) {
      names.push_back(host.StName(type));
      for (int i = 0; i < host.ConNum(type); i++) names.push_back(host.ConName(type, i));
    }
    // Parameters 0 to 6 belong to the host and are described once, on the
    // parameters dialog's page.
    for (int i = 7; i < host.ParNum(); i++) names.push_back(host.ParName(i));
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(MissingCodeSpans(page, {unique.begin(), unique.end()}),
              std::vector<std::string>{})
        << pagePath << " lacks these names, each to be written as `name`";

    // The page is reachable from the list of models.
    const std::string index = ReadText(fs::path(KESTREL_DOCS_SOURCE_DIR) / "models" / "index.md");
    EXPECT_NE(index.find("(" + stem + ".md)"), std::string::npos)
        << "docs/models/index.md does not link " << stem << ".md";
  }
}

// Subcommand names from kestrel-cli's own help.
std::vector<std::string> Subcommands() {
  const std::string help = RunAndCapture(kCli + " --help 2>&1");
  std::vector<std::string> subs;
  const size_t at = help.find("ubcommands:");
  std::istringstream lines(help.substr(at == std::string::npos ? help.size() : at));
  std::string line;
  std::getline(lines, line);
  const std::regex entry(R"(^\s+([a-z][a-z-]*)\s)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) subs.push_back(m[1]);
  }
  return subs;
}

// Long options of one subcommand, from its help.
std::vector<std::string> LongOptions(const std::string &sub) {
  const std::string help = RunAndCapture(kCli + " " + sub + " --help 2>&1");
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    if (it->str() != "--help") options.insert(it->str());
  }
  return {options.begin(), options.end()};
}

// The section of the reference that starts at the heading naming
// "kestrel-cli <sub>" and runs to the next heading of that level or above.
std::string SectionOf(const std::string &page, const std::string &sub) {
  const std::regex heading("(^|\n)(#+) `?kestrel-cli " + sub + "`?\\s*\n");
  std::smatch m;
  if (!std::regex_search(page, m, heading)) return {};
  const size_t start = static_cast<size_t>(m.position(0) + m.length(0));
  const std::string hashes = m[2];
  const std::regex next("\n#{1," + std::to_string(hashes.size()) + "} ");
  std::smatch n;
  const std::string rest = page.substr(start);
  if (std::regex_search(rest, n, next)) return rest.substr(0, static_cast<size_t>(n.position(0)));
  return rest;
}

// Options as a section writes them: a code span that starts with the option
// and goes on, if at all, with its value (`--model N`, `--param INDEX=VALUE`).
std::vector<std::string> MissingOptions(const std::string &section,
                                        const std::vector<std::string> &options) {
  std::vector<std::string> missing;
  for (const std::string &option : options) {
    const std::regex written("`" + option + "([ =][^`]*)?`");
    if (!std::regex_search(section, written)) missing.push_back(option);
  }
  return missing;
}

TEST(ManualCoverage, EveryCliSubcommandAndOptionHasAnEntry) {
  const std::vector<std::string> subs = Subcommands();
  ASSERT_GE(subs.size(), 8u) << "could not read the subcommands from kestrel-cli --help";
  const std::string page = ReadText(fs::path(KESTREL_DOCS_SOURCE_DIR) / "reference" / "cli.md");
  for (const std::string &sub : subs) {
    SCOPED_TRACE("kestrel-cli " + sub);
    const std::string section = SectionOf(page, sub);
    ASSERT_FALSE(section.empty()) << "docs/reference/cli.md has no heading `kestrel-cli " << sub
                                  << "`";
    const std::vector<std::string> options = LongOptions(sub);
    EXPECT_FALSE(options.empty());
    EXPECT_EQ(MissingOptions(section, options), std::vector<std::string>{})
        << "the section of " << sub << " does not describe these options";
  }
}

// The reading of the help itself: a section that holds another subcommand's
// heading does not count for it, and an option mentioned only elsewhere on
// the page is missing from the section.
TEST(ManualCoverage, SectionsEndAtTheNextHeading) {
  const std::string page =
      "# Ref\n\n## `kestrel-cli new`\n\n`--model` text\n\n### Example\n\nmore\n\n"
      "## `kestrel-cli info`\n\n`--ini`\n";
  const std::string newSection = SectionOf(page, "new");
  EXPECT_NE(newSection.find("`--model`"), std::string::npos);
  EXPECT_NE(newSection.find("more"), std::string::npos);
  EXPECT_EQ(newSection.find("`--ini`"), std::string::npos);
  EXPECT_EQ(MissingOptions(newSection, {"--model", "--ini"}), std::vector<std::string>{"--ini"});
  // An option is written alone or with its value, not as part of another.
  EXPECT_EQ(MissingOptions("`--model N` `--te=1` `--inix`", {"--model", "--te", "--ini"}),
            std::vector<std::string>{"--ini"});
  EXPECT_TRUE(SectionOf(page, "fit").empty());
}

}  // namespace
}  // namespace kestrel
