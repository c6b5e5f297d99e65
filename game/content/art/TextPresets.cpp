/*
 * Maps fixed names to colour gradients for text. The table is built on the first call and never
 * changes afterwards, so the pointers handed out stay valid for the rest of the run.
 */
#include "game/content/art/TextPresets.h"

#include <map>

namespace chroma::content {
namespace {
Gradient Two(unsigned top, unsigned bottom) { return Gradient{{{0, Color::Hex(top)}, {1, Color::Hex(bottom)}}}; }
Gradient Three(unsigned top, unsigned mid, unsigned bottom) {
  return Gradient{{{0, Color::Hex(top)}, {0.5f, Color::Hex(mid)}, {1, Color::Hex(bottom)}}};
}
// The transparent std::less<> lets find take a string_view without building a std::string.
const std::map<std::string, Gradient, std::less<>>& Presets() {
  static const std::map<std::string, Gradient, std::less<>> presets{
      {"Score", Two(0xffffff, 0xbfe6ff)},          {"ScoreFever", Three(0xfff27a, 0xffa233, 0xff4d8d)},
      {"Gold", Two(0xfff4b8, 0xffb020)},           {"Title", Two(0xffc2dc, 0xc4b2ff)},
      {"Cyan", Two(0xffffff, 0x4fe3ff)},           {"Green", Two(0xc8ffe0, 0x2ecc71)},
      {"Red", Two(0xff9aa8, 0xe8264a)},            {"White", Two(0xffffff, 0xd8dbe6)},
      {"Heart", Two(0xff7a8e, 0xe8264a)},          {"HeartUp", Two(0xffffff, 0xff9db0)},
  };
  return presets;
}
}  // namespace

// Heart and HeartUp have to stay in the table, because HeartGradient and HeartUpGradient
// dereference the result directly.
const Gradient* TextGradientPreset(std::string_view name) {
  auto it = Presets().find(name);
  return it == Presets().end() ? nullptr : &it->second;
}

std::vector<std::string> TextGradientPresetNames() {
  std::vector<std::string> out;
  for (auto& [n, g] : Presets()) out.push_back(n);
  return out;
}

}  // namespace chroma::content
