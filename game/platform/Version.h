#pragma once
// The program's version text, as the build names it: the project version of
// the top CMakeLists.txt. `chroma --version`, the desktop OS front and the
// RecordingOS of headless runs and tests all report this one text, and the
// build writes the same text into the seed's title data ("Version"), so a
// fresh backend asks no update of the game it was built with.
#include <string_view>

namespace chroma {

std::string_view BuildVersion();

}  // namespace chroma
