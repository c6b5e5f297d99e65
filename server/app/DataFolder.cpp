/*
 * Derives both folders from the running executable's location, so the working directory matters
 * only when that location cannot be read. Each search prefers the installed folder and takes the
 * build tree's only if it alone exists.
 */
#include "server/app/DataFolder.h"

#include <system_error>

// CHROMA_DATA_FROM_BIN (the data folder relative to the binaries' folder of
// an install) comes from the build (server/CMakeLists.txt).
namespace chroma::server {

namespace fs = std::filesystem;

namespace {

fs::path BinaryFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

fs::path FindDataFolder() {
  std::error_code ec;
  const fs::path bin = BinaryFolder();
  if (bin.empty()) return "share/chroma-server";
  // lexically_normal works on the text alone, turning "/opt/bin/../share" into "/opt/share", so it
  // also gives a readable path for a folder that does not exist.
  const fs::path installed = (bin / CHROMA_DATA_FROM_BIN / "chroma-server").lexically_normal();
  const fs::path buildTree = (bin / ".." / "share" / "chroma-server").lexically_normal();
  if (!fs::is_directory(installed, ec) && fs::is_directory(buildTree, ec)) return buildTree;
  return installed;
}

fs::path FindPlayFolder() {
  std::error_code ec;
  const fs::path bin = BinaryFolder();
  if (bin.empty()) return "build/web/play";
  const fs::path installed = (bin / CHROMA_DATA_FROM_BIN / "chroma-server" / "play").lexically_normal();
  const fs::path buildTree = (bin / ".." / ".." / "web" / "play").lexically_normal();
  if (!fs::is_directory(installed, ec) && fs::is_directory(buildTree, ec)) return buildTree;
  return installed;
}

}  // namespace chroma::server
