/*
 * Finds the read-only data folder: a non-empty setting wins unchecked, otherwise the first
 * candidate beside the executable that is a directory.
 */
#include "game/platform/DataFolder.h"

#include <algorithm>
#include <system_error>

// CHROMA_DATA_FROM_BIN (the data folder relative to the binaries' folder of
// an install) is defined for this file alone (game/CMakeLists.txt).
namespace chroma {

namespace fs = std::filesystem;

fs::path ExecutableFolder() {
  std::error_code ec;
  // With an error code a failed read does not throw; it gives an empty path, which leads to no
  // candidates.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> DataFolderCandidates(const fs::path& exeFolder, std::string_view name) {
  std::vector<fs::path> out;
  if (exeFolder.empty()) return out;
  for (const char* rel : {CHROMA_DATA_FROM_BIN, "../share"}) {
    // Normalising lets equal places compare equal: /opt/bin, ../share and chroma give
    // /opt/share/chroma.
    fs::path candidate = (exeFolder / rel / name).lexically_normal();
    if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(candidate);
  }
  return out;
}

fs::path FindDataFolder(const std::string& setting, const fs::path& exeFolder, std::string_view name) {
  if (!setting.empty()) return setting;
  auto candidates = DataFolderCandidates(exeFolder, name);
  std::error_code ec;
  for (const auto& c : candidates)
    if (fs::is_directory(c, ec)) return c;
  // Without an executable folder the bare name is returned, relative to the working directory.
  return candidates.empty() ? fs::path(name) : candidates.front();
}

fs::path FindDataFolder(const std::string& setting, std::string_view name) {
  return FindDataFolder(setting, ExecutableFolder(), name);
}

}  // namespace chroma
