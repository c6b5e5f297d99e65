// The colour table. The first three entries are the default colour set and
// are the most distinct pair-wise under the common colour-vision deficiencies
// (dark vermillion, mid sky blue, bright yellow also differ in lightness).
// The rest follow the Okabe-Ito and Tol palettes, chosen for the same reason.
//
// The colour-blind mode's tables replace every entry's colour with one of a
// table chosen for that deficiency, and give every entry its symbol (the same
// symbol in every table: the shape names the colour, whatever its shade).
// They draw on three published colour-blind-safe sets: Okabe & Ito, "Color
// Universal Design" (2008); Paul Tol, "Colour Schemes" (SRON technical note,
// the bright, vibrant and muted schemes); and the IBM Design Library's
// accessible palette. The first three entries of each table (the free colour
// set) are the triple of those sets farthest apart in CIELAB under the
// deficiency's simulation (Machado, Oliveira and Fernandes 2009, full
// severity) among colours light enough for the night background; the others
// follow greedily, each the farthest from those before it. Past the first
// few, entries of a table may look alike to that eye: their symbols tell them
// apart.
#include "game/content/Content.h"
#include "game/content/art/ArtLibrary.h"
#include "game/content/art/TextPresets.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Palette.h"

namespace chroma::content::run {

namespace {

constexpr Color kNight = palette::Night;

Color Mix(Color a, Color b, float t) { return Color::Lerp(a, b, t); }

float Lightness(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

ColorSetting Setting(unsigned hex, int index) {
  const Color base = Color::Hex(hex);
  ColorSetting s;
  s.joystickColor = base;
  s.tileColor = base;
  s.playerColor = Mix(base, Color::White(), 0.15f);
  s.playerFaceColor = Lightness(base) > 0.55f ? kNight : Color::White();
  s.symbol = ArtSprite(art::SymbolSpriteName(index));
  s.symbolName = art::SymbolName(index);
  s.symbolColor = Lightness(base) > 0.4f ? palette::SymbolInkDark : palette::SymbolInkLight;
  s.gradientColor.keys = {{0.0f, Mix(kNight, base, 0.45f)}, {1.0f, kNight}};
  s.particleColor.keys = {{0.0f, Color{base.r, base.g, base.b, 0.0f}},
                          {0.3f, Color{base.r, base.g, base.b, 0.7f}},
                          {1.0f, Color{base.r, base.g, base.b, 0.0f}}};
  return s;
}


constexpr int kEntries = art::SYMBOL_COUNT;

constexpr unsigned kTables[ColorManager::MODE_COUNT][kEntries] = {
    // Off: the default table.
    {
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
    },
    // Deuteranopia: Okabe-Ito bluish green, IBM violet and IBM gold first.
    {0x009E73, 0x785EF0, 0xFFB000, 0x66CCEE, 0xCC3311, 0xDDCC77, 0x4477AA, 0x228833, 0xCC79A7, 0xFE6100, 0xEE6677,
     0xCCBB44, 0x648FFF, 0xAA4499},
    // Protanopia: Okabe-Ito yellow, Tol bright red, IBM violet first.
    {0xF0E442, 0xEE6677, 0x785EF0, 0xD55E00, 0x33BBEE, 0xAA4499, 0xDDCC77, 0xE69F00, 0xCC79A7, 0x648FFF, 0xEE3377,
     0xCC3311, 0x009E73, 0x88CCEE},
    // Tritanopia: Tol vibrant magenta, Tol bright green, Okabe-Ito yellow first.
    {0xEE3377, 0x228833, 0xF0E442, 0xAA4499, 0x785EF0, 0x66CCEE, 0xE69F00, 0xEE7733, 0x648FFF, 0xCC79A7, 0xCC6677,
     0x44AA99, 0xCC3311, 0x0072B2},
};

}  // namespace

std::vector<ColorSetting> ColorTable(eColorBlindMode mode) {
  std::vector<ColorSetting> table;
  const auto& colours = kTables[static_cast<size_t>(mode)];
  for (int i = 0; i < kEntries; ++i) table.push_back(Setting(colours[i], i));
  return table;
}

Color FeverColor() { return palette::FeverTile; }

// The heart's gradients are the text presets of the same names, so the HP
// heart and a label in its colours match.
Gradient HeartGradient() { return *TextGradientPreset("Heart"); }
Gradient HeartUpGradient() { return *TextGradientPreset("HeartUp"); }

}  // namespace chroma::content::run
