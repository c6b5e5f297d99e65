// The colour table. The first three entries are the default colour set and
// are the most distinct pair-wise under the common colour-vision deficiencies
// (dark vermillion, mid sky blue, bright yellow also differ in lightness).
// The rest follow the Okabe-Ito and Tol palettes, chosen for the same reason.
#include "game/content/art/TextPresets.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Palette.h"

namespace chroma::content::run {

namespace {

constexpr Color kNight = palette::Night;

Color Mix(Color a, Color b, float t) { return Color::Lerp(a, b, t); }

float Lightness(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

ColorSetting Setting(unsigned hex) {
  const Color base = Color::Hex(hex);
  ColorSetting s;
  s.joystickColor = base;
  s.tileColor = base;
  s.playerColor = Mix(base, Color::White(), 0.15f);
  s.playerFaceColor = Lightness(base) > 0.55f ? kNight : Color::White();
  s.gradientColor.keys = {{0.0f, Mix(kNight, base, 0.45f)}, {1.0f, kNight}};
  s.particleColor.keys = {{0.0f, Color{base.r, base.g, base.b, 0.0f}},
                          {0.3f, Color{base.r, base.g, base.b, 0.7f}},
                          {1.0f, Color{base.r, base.g, base.b, 0.0f}}};
  return s;
}

}  // namespace

std::vector<ColorSetting> ColorTable() {
  const unsigned colours[] = {
      0xD55E00,  // 0 vermillion
      0x56B4E9,  // 1 sky blue
      0xF0E442,  // 2 yellow
      0x009E73,  // 3 bluish green
      0x0072B2,  // 4 blue
      0xE69F00,  // 5 orange
      0xCC79A7,  // 6 reddish purple
      0xEE3377,  // 7 magenta
      0x009988,  // 8 teal
      0x33BBEE,  // 9 cyan
      0x332288,  // 10 indigo
      0x882255,  // 11 wine
      0x999933,  // 12 olive
      0xDDCC77,  // 13 sand
  };
  std::vector<ColorSetting> table;
  for (unsigned c : colours) table.push_back(Setting(c));
  return table;
}

Color FeverColor() { return palette::FeverTile; }

// The heart's gradients are the text presets of the same names, so the HP
// heart and a label in its colours match.
Gradient HeartGradient() { return *TextGradientPreset("Heart"); }
Gradient HeartUpGradient() { return *TextGradientPreset("HeartUp"); }

}  // namespace chroma::content::run
