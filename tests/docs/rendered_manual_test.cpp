// The rendered manual works offline and holds together: no scripts and
// nothing fetched from a network, every relative link and image resolves to
// a file of the manual and every #anchor to an id on the target page, every
// page can be reached from index.html, and kestrel-cli --help names the
// manual that the build made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kManual = KESTREL_MANUAL_DIR;

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Page {
  std::string html;
  std::set<std::string> ids;
  std::vector<std::string> references;  // href and src values
};

Page Parse(const std::string &html) {
  Page page;
  page.html = html;
  static const std::regex id(R"re(\sid="([^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator();
       ++it)
    page.ids.insert((*it)[1]);
  static const std::regex ref(R"re(\s(?:href|src)="([^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator();
       ++it)
    page.references.push_back((*it)[1]);
  return page;
}

bool HasScheme(const std::string &ref) {
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
  return std::regex_search(ref, scheme);
}

std::map<fs::path, Page> LoadManual() {
  std::map<fs::path, Page> pages;
  for (const auto &entry : fs::recursive_directory_iterator(kManual)) {
    if (entry.path().extension() == ".html")
      pages[entry.path().lexically_normal()] = Parse(ReadText(entry.path()));
  }
  return pages;
}

// The problems of one page's references: a target that does not exist or
// an anchor that is not on its page.
std::vector<std::string> BrokenReferences(const fs::path &file, const Page &page,
                                          const std::map<fs::path, Page> &pages,
                                          std::set<fs::path> *linked) {
  std::vector<std::string> broken;
  for (const std::string &ref : page.references) {
    if (HasScheme(ref)) continue;  // checked apart: only plain links may leave the manual
    const size_t hash = ref.find('#');
    const std::string target = ref.substr(0, hash);
    const std::string anchor = hash == std::string::npos ? "" : ref.substr(hash + 1);
    const fs::path path =
        target.empty() ? file : (file.parent_path() / target).lexically_normal();
    if (!fs::exists(path)) {
      broken.push_back(ref + " (no such file)");
      continue;
    }
    if (linked != nullptr) linked->insert(path);
    if (anchor.empty()) continue;
    const auto it = pages.find(path);
    if (it == pages.end() || it->second.ids.count(anchor) == 0)
      broken.push_back(ref + " (no such anchor)");
  }
  return broken;
}

TEST(RenderedManual, EveryRelativeLinkAndAnchorResolves) {
  const std::map<fs::path, Page> pages = LoadManual();
  ASSERT_TRUE(pages.count((kManual / "index.html").lexically_normal())) << "no index.html";
  ASSERT_GE(pages.size(), 10u);
  for (const auto &[file, page] : pages) {
    EXPECT_EQ(BrokenReferences(file, page, pages, nullptr), std::vector<std::string>{})
        << "in " << file;
  }
}

TEST(RenderedManual, EveryPageIsReachableFromTheIndex) {
  const std::map<fs::path, Page> pages = LoadManual();
  std::set<fs::path> seen;
  std::vector<fs::path> todo = {(kManual / "index.html").lexically_normal()};
  while (!todo.empty()) {
    const fs::path file = todo.back();
    todo.pop_back();
    if (!seen.insert(file).second) continue;
    const auto it = pages.find(file);
    if (it == pages.end()) continue;
    std::set<fs::path> linked;
    BrokenReferences(file, it->second, pages, &linked);
    for (const fs::path &next : linked)
      if (pages.count(next)) todo.push_back(next);
  }
  for (const auto &[file, page] : pages)
    EXPECT_TRUE(seen.count(file)) << file << " cannot be reached from index.html";
}

TEST(RenderedManual, NoScriptsAndNothingFromTheNetwork) {
  for (const auto &[file, page] : LoadManual()) {
    EXPECT_EQ(page.html.find("<script"), std::string::npos) << file;
    // Mathematics is MathML, not TeX left for a script to typeset.
    EXPECT_EQ(page.html.find("class=\"math"), std::string::npos) << file;
    // Nor TeX that pandoc passed through as text (a formula it did not
    // recognise as one): the TeX source kept in the MathML annotations aside,
    // no TeX command is left on the page.
    static const std::regex annotation("<annotation[^>]*>[^<]*</annotation>");
    const std::string shown = std::regex_replace(page.html, annotation, "");
    static const std::regex tex(R"(\\(frac|tfrac|big|langle|rangle|sqrt|mathcal|lvert|Delta|Sigma|Omega)\b|\$\$)");
    std::smatch leak;
    EXPECT_FALSE(std::regex_search(shown, leak, tex)) << file << " shows TeX: " << leak.str();
    static const std::regex loaded(R"re(\s(?:src|rel="stylesheet" href)="[a-z]+:)re");
    EXPECT_FALSE(std::regex_search(page.html, loaded)) << file << " loads a remote resource";
  }
}

// The checker itself: a page with a missing file, a missing anchor and a
// good link gives exactly the two faults.
TEST(RenderedManual, CheckerFindsMissingFilesAndAnchors) {
  const fs::path file = (kManual / "index.html").lexically_normal();
  std::map<fs::path, Page> pages = LoadManual();
  const Page fake = Parse(
      R"(<p id="here"><a href="no-such-page.html">x</a> <a href="#nowhere">y</a>)"
      R"( <a href="#here">z</a> <a href="https://example.org/">w</a></p>)");
  pages[file] = fake;
  EXPECT_EQ(BrokenReferences(file, fake, pages, nullptr),
            (std::vector<std::string>{"no-such-page.html (no such file)",
                                      "#nowhere (no such anchor)"}));
}

TEST(RenderedManual, CliHelpNamesTheBuiltManual) {
  const std::string cli = std::string(KESTREL_BIN_DIR) + "/kestrel-cli --help";
  std::string out;
  if (FILE *pipe = popen(cli.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  EXPECT_NE(out.find("The manual: " + (kManual / "index.html").lexically_normal().string()),
            std::string::npos)
      << out;
}

}  // namespace
