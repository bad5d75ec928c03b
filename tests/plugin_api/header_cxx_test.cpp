// The contract header compiled as C++ with the plug-in declarations switched
// on: every declared export must have exactly its function-pointer type, so
// a plug-in written in C++ is checked the same way as one written in C.
#define KESTREL_PLUGIN_SOURCE
#include "kestrel_plugin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

// Each check fails the build rather than a test run: decltype of the address of a plain,
// non-overloaded function is exactly its pointer type, so any change to an export's parameters or
// return type breaks the match with the pointer type that dlsym results are cast to.
static_assert(std::is_same_v<decltype(&Name), KestrelNameFn>);
static_assert(std::is_same_v<decltype(&StaNum), KestrelStaNumFn>);
static_assert(std::is_same_v<decltype(&StName), KestrelStNameFn>);
static_assert(std::is_same_v<decltype(&ConNum), KestrelConNumFn>);
static_assert(std::is_same_v<decltype(&ConName), KestrelConNameFn>);
static_assert(std::is_same_v<decltype(&InitCo), KestrelInitCoFn>);
static_assert(std::is_same_v<decltype(&ParNum), KestrelParNumFn>);
static_assert(std::is_same_v<decltype(&ParName), KestrelParNameFn>);
static_assert(std::is_same_v<decltype(&InitPa), KestrelInitPaFn>);
static_assert(std::is_same_v<decltype(&QNnumG), KestrelQNnumGFn>);
static_assert(std::is_same_v<decltype(&QNnumB), KestrelQNnumBFn>);
static_assert(std::is_same_v<decltype(&QNName), KestrelQNNameFn>);
static_assert(std::is_same_v<decltype(&QNBase), KestrelQNBaseFn>);
static_assert(std::is_same_v<decltype(&StartQN), KestrelStartQNFn>);
static_assert(std::is_same_v<decltype(&ContQN), KestrelContQNFn>);
static_assert(std::is_same_v<decltype(&NextQN), KestrelNextQNFn>);
static_assert(std::is_same_v<decltype(&HamSize), KestrelHamSizeFn>);
static_assert(std::is_same_v<decltype(&Assign), KestrelAssignFn>);
static_assert(std::is_same_v<decltype(&Hamilt), KestrelHamiltFn>);
static_assert(std::is_same_v<decltype(&DHamilt), KestrelDHamiltFn>);
static_assert(std::is_same_v<decltype(&Inten), KestrelIntenFn>);

TEST(PluginHeaderTest, ExportNamesAreTheTwentyOneDistinctExports) {
  const char *const names[] = {KESTREL_EXPORT_NAMES};
  // The array's length must equal the advertised count at compile time, so the name list and the
  // count cannot disagree.
  static_assert(sizeof names / sizeof names[0] == KESTREL_EXPORT_COUNT);
  const std::set<std::string> unique(std::begin(names), std::end(names));
  // A set collapses repeats, so a name listed twice would leave fewer unique entries than
  // KESTREL_EXPORT_COUNT, for example 20 instead of 21.
  EXPECT_EQ(unique.size(), static_cast<size_t>(KESTREL_EXPORT_COUNT));
  // The expected names are written out independently of the macro, so the final comparison checks
  // the list's content and not only its size.
  const std::set<std::string> declared = {
      "Name",    "StaNum", "StName",  "ConNum", "ConName", "InitCo",  "ParNum",
      "ParName", "InitPa", "QNnumG",  "QNnumB", "QNName",  "QNBase",  "StartQN",
      "ContQN",  "NextQN", "HamSize", "Assign", "Hamilt",  "DHamilt", "Inten"};
  // Sets compare without regard to order, so the macro may list the names in any order.
  EXPECT_EQ(unique, declared);
}
