/*
 * Chooses the colour table for the stored colour-blind mode and answers lookups into it. The mode
 * lives only in the preferences, so each read goes back to them. Changing it stores the number,
 * copies that mode's table into colorSettings and then raises the joystick colour event. The copy
 * is taken from colorTables, so those must be filled before ApplyColorBlindMode runs.
 */
#include "game/data/ColorManager.h"

#include "game/data/DataManager.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Preferences.h"

namespace chroma {

// The reference points into colorSettings, so don't keep it across ApplyColorBlindMode, which
// replaces the vector's contents.
const ColorSetting& ColorManager::GetColorSetting(int index) const {
  if (colorSettings.empty()) {
    // Static, so the returned reference stays valid after the call.
    static const ColorSetting neutral = [] {
      ColorSetting s;
      const Color grey{0.6f, 0.6f, 0.6f, 1};
      s.joystickColor = s.tileColor = s.playerColor = grey;
      s.playerFaceColor = Color::White();
      s.gradientColor.keys = {{0, grey}, {1, grey}};
      s.particleColor.keys = {{0, grey}, {1, Color{grey.r, grey.g, grey.b, 0}}};
      return s;
    }();
    return neutral;
  }
  if (index < 0 || index >= static_cast<int>(colorSettings.size())) return colorSettings.front();
  return colorSettings[static_cast<size_t>(index)];
}

std::vector<int> ColorManager::CurrentColorSet() {
  const auto& color3 = DataManager::Instance()->color3;
  if (color3.size() == 3) return {color3[0], color3[1], color3[2]};
  return {0, 1, 2};
}

eColorBlindMode ColorManager::colorBlindMode() {
  const int v = Prefs::GetInt(KEY_COLOR_BLIND, 0);
  // A stored number outside 0..3 would index past colorTables in ApplyColorBlindMode, so it reads
  // as Off.
  if (v < 0 || v >= MODE_COUNT) return eColorBlindMode::Off;
  return static_cast<eColorBlindMode>(v);
}

void ColorManager::StoreColorBlindMode(eColorBlindMode mode) { Prefs::SetInt(KEY_COLOR_BLIND, static_cast<int>(mode)); }

void ColorManager::colorBlindMode(eColorBlindMode mode) {
  StoreColorBlindMode(mode);
  ApplyColorBlindMode();
  // Raised last, so listeners already find the new table in colorSettings.
  GameEventManager::Instance()->OnEventJoystickColorChange();
}

void ColorManager::ApplyColorBlindMode() {
  const auto& table = colorTables[static_cast<size_t>(colorBlindMode())];
  colorSettings = table.empty() ? colorTables[0] : table;
}

namespace {
constexpr std::string_view kModeNames[ColorManager::MODE_COUNT] = {"off", "deuteranopia", "protanopia",
                                                                   "tritanopia"};
}

std::string_view ColorManager::NameOf(eColorBlindMode mode) { return kModeNames[static_cast<size_t>(mode)]; }

std::optional<eColorBlindMode> ColorManager::ParseColorBlindMode(std::string_view name) {
  for (int i = 0; i < MODE_COUNT; ++i)
    if (kModeNames[i] == name) return static_cast<eColorBlindMode>(i);
  return std::nullopt;
}

}  // namespace chroma
