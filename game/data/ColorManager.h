#pragma once
// The global table of colour settings (a colour-setting index is a position
// in it) and the colour of fever tiles. The scene's content fills both.
//
// Colour-blind mode: the content authors one table per mode; the table in
// force (colorSettings) is the one of the mode kept in the preferences under
// KEY_COLOR_BLIND. With any mode but Off every tile and joystick sector also
// shows its colour's symbol (ColorSetting::symbol), so the shape, not the
// colour, tells the colours apart.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "game/framework/Singleton.h"
#include "game/data/ColorSetting.h"

namespace chroma {

enum class eColorBlindMode { Off = 0, Deuteranopia = 1, Protanopia = 2, Tritanopia = 3 };

class ColorManager : public MonoSingleton<ColorManager> {
 public:
  static constexpr const char* KEY_COLOR_BLIND = "user_colorBlind";
  static constexpr int MODE_COUNT = 4;

  std::vector<ColorSetting> colorSettings;
  // The table of each mode, by eColorBlindMode; an empty one falls back to
  // the Off table.
  std::array<std::vector<ColorSetting>, MODE_COUNT> colorTables;
  Color feverColor = Color::White();

  // The entry at `index`; the first entry for an index beyond the table (and,
  // defensively, for a negative one). An empty table answers a neutral grey.
  const ColorSetting& GetColorSetting(int index) const;

  // The run's colour set: the profile's three colour-setting indexes, or the
  // first three settings while the profile holds no valid set (before
  // sign-in).
  static std::vector<int> CurrentColorSet();

  // The mode kept in the preferences (Off when none is kept).
  static eColorBlindMode colorBlindMode();
  // Stores the mode and puts its table in force; open screens repaint on
  // EventJoystickColorChange.
  void colorBlindMode(eColorBlindMode mode);
  // Stores the mode only (before the scene and its table exist).
  static void StoreColorBlindMode(eColorBlindMode mode);
  // Tiles and joystick sectors show their symbols.
  static bool showSymbols() { return colorBlindMode() != eColorBlindMode::Off; }
  // colorSettings = the table of the stored mode.
  void ApplyColorBlindMode();

  // "off", "deuteranopia", "protanopia", "tritanopia".
  static std::string_view NameOf(eColorBlindMode mode);
  static std::optional<eColorBlindMode> ParseColorBlindMode(std::string_view name);
};

}  // namespace chroma
