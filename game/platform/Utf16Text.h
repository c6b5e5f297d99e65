#pragma once
// Small UTF-8 helpers the widgets need (lengths in UTF-16 units).
#include <string>
#include <string_view>

namespace chroma::text16 {
// Length of UTF-8 text in UTF-16 code units.
int Utf16Length(std::string_view utf8);
// Cuts UTF-8 text so that it holds at most maxUnits UTF-16 code units,
// never inside a character.
std::string TruncateUtf16(std::string_view utf8, int maxUnits);
std::string DropLastCodePoint(std::string_view utf8);
}  // namespace chroma::text16
