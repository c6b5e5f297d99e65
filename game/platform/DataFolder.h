#pragma once
// Where the game finds its read-only files (localisation tables, word sheet,
// seed data, generated sounds): through its settings or beside its own
// executable, never through a path compiled into it, so an install works
// wherever its prefix was unpacked.
//
// The search, first match wins:
//   1. the folder the settings name (assetsDir, --assets-dir), taken as given;
//   2. <folder of the executable>/<data folder relative to the binaries>/chroma:
//      the install layout, bin/chroma beside share/chroma (from the build's
//      GNUInstallDirs, "../share" by default);
//   3. <folder of the executable>/../share/chroma: the build tree, which keeps
//      a copy at <build>/share/chroma, one folder above every program it
//      builds (game/, server/, tests/, bench/).
// When no candidate exists the first one is returned, so the error that
// follows names the place where the files were expected.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chroma {

// The folder of the running program, from /proc/self/exe; empty when unknown.
std::filesystem::path ExecutableFolder();

// Candidates 2 and 3 above for an executable in exeFolder (without repeats).
std::vector<std::filesystem::path> DataFolderCandidates(const std::filesystem::path& exeFolder,
                                                        std::string_view name);

// The whole search for the running program.
std::filesystem::path FindDataFolder(const std::string& setting, std::string_view name = "chroma");
// The same for an executable in exeFolder.
std::filesystem::path FindDataFolder(const std::string& setting, const std::filesystem::path& exeFolder,
                                     std::string_view name);

}  // namespace chroma
