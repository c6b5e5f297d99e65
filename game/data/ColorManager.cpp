#include "game/data/ColorManager.h"

#include "game/data/DataManager.h"

namespace chroma {

const ColorSetting& ColorManager::GetColorSetting(int index) const {
  if (colorSettings.empty()) {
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

}  // namespace chroma
