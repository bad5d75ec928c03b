// Reading "kestrel.ini", the model list.
//
// The file holds sections "Models" (display names) and "DllLibs" (library
// paths), both keyed "lib1", "lib2", ... without gaps. Model names contain
// commas, '&', '=' and parentheses, so the reader takes a value verbatim:
// everything after the first '=' of the line, with only surrounding blanks
// removed. Section and key names match without regard to case, as in the
// initialisation files this format comes from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Model names are read into a buffer of this many characters including the
// terminator, so at most 79 characters survive; every reader of the model
// list must cut the same way, or a name would no longer match the one that
// stored projects carry.
inline constexpr std::size_t kIniValueBuffer = 80;
// A buffer size that keeps the whole value.
inline constexpr std::size_t kIniWholeValue = 0;

// Value of key in section of the file at path, cut to bufferSize - 1
// characters (kIniWholeValue keeps it whole); fallback when the file, the
// section or the key is missing.
std::string ReadIniString(const std::string &path, std::string_view section, std::string_view key,
                          std::string_view fallback = "", std::size_t bufferSize = kIniValueBuffer);

// The library path of model n ("lib<n>" of section "DllLibs"), read whole: a
// cut path names another file, or none. A relative path is taken from the
// folder that holds the ini file, so a build folder or an installation can
// move; the result always contains a '/', so the loader never searches the
// system's library folders for it. Empty when the entry is missing.
std::string ModelLibraryPath(const std::string &iniPath, int n);

// "lib%d" formatted with n.
std::string ModelKey(int n);

// Where kestrel.ini is looked up, first match wins:
//  1. the file that the environment variable KESTREL_INI names (used even
//     when it does not exist, so that the user hears about the file asked for);
//  2. Kestrel/kestrel.ini in $XDG_CONFIG_HOME, else in ~/.config, when present;
//  3. kestrel.ini in fallbackFolder, by default the folder of the running
//     binary (the build writes one beside its programs; the Python module,
//     whose binary is the interpreter, names its own folder).
std::string LocateKestrelIni(const std::string &fallbackFolder = {});

// A path that replaces the lookup for the whole process (kestrel-cli --ini);
// an empty path restores the lookup.
void SetKestrelIniOverride(std::string path);
// The override when set, else LocateKestrelIni().
std::string KestrelIniPath();

// Display names of section "Models", lib1 onwards, up to the first empty or
// missing value.
std::vector<std::string> ListModelNames(const std::string &iniPath);

}  // namespace kestrel
