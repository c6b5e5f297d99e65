#include "game/platform/Version.h"

// CHROMA_VERSION is defined for this file alone (game/CMakeLists.txt), so a
// new version recompiles one file.
namespace chroma {

std::string_view BuildVersion() { return CHROMA_VERSION; }

}  // namespace chroma
