#pragma once
// The global table of colour settings (a colour-setting index is a position
// in it) and the colour of fever tiles. The scene's content fills both.
#include <vector>

#include "game/framework/Singleton.h"
#include "game/data/ColorSetting.h"

namespace chroma {

class ColorManager : public MonoSingleton<ColorManager> {
 public:
  std::vector<ColorSetting> colorSettings;
  Color feverColor = Color::White();

  // The entry at `index`; the first entry for an index beyond the table (and,
  // defensively, for a negative one). An empty table answers a neutral grey.
  const ColorSetting& GetColorSetting(int index) const;

  // The run's colour set: the profile's three colour-setting indexes, or the
  // first three settings while the profile holds no valid set (before
  // sign-in).
  static std::vector<int> CurrentColorSet();
};

}  // namespace chroma
