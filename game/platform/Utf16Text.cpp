/*
 * Measures and shortens UTF-8 text by stepping from lead byte to lead byte. SeqLen gives the step,
 * and only a four-byte sequence costs two UTF-16 units, since it becomes a surrogate pair.
 */
#include "game/platform/Utf16Text.h"

namespace chroma::text16 {
namespace {
// Bytes of the UTF-8 sequence starting with lead byte b (1 for stray bytes).
int SeqLen(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xe) return 3;
  if ((b >> 3) == 0x1e) return 4;
  return 1;
}
}  // namespace

int Utf16Length(std::string_view s) {
  int units = 0;
  for (size_t i = 0; i < s.size();) {
    int n = SeqLen(static_cast<unsigned char>(s[i]));
    units += n == 4 ? 2 : 1;
    i += static_cast<size_t>(n);
  }
  return units;
}

std::string TruncateUtf16(std::string_view s, int maxUnits) {
  int units = 0;
  size_t i = 0;
  while (i < s.size()) {
    int n = SeqLen(static_cast<unsigned char>(s[i]));
    int u = n == 4 ? 2 : 1;
    if (units + u > maxUnits) break;
    units += u;
    i += static_cast<size_t>(n);
  }
  // A last sequence that is cut short can carry i past the end, hence the clamp.
  return std::string(s.substr(0, std::min(i, s.size())));
}

std::string DropLastCodePoint(std::string_view s) {
  if (s.empty()) return {};
  // Backs over continuation bytes (10xxxxxx) to the lead byte.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return std::string(s.substr(0, i));
}
}  // namespace chroma::text16
