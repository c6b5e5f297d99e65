#pragma once
// The daily screens' content: the missions screen and the daily-reward
// calendar with their cells.
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"

namespace chroma::content {

// Registers "UI/DailyMissionPopup" and "UI/DailyRewardPopup".
void RegisterDailyTemplates();

namespace ui {

// Places the shown children of its object in rows of `columns` cells, from
// the top down, each row centred; cells made at run time fall into place the
// frame they appear.
class CellLayout : public Component {
 public:
  int columns = 1;
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  void OnEnable() override { Arrange(); }
  void LateUpdate() override { Arrange(); }
  void Arrange();
};

// Plays the tween animations of its object and of the objects below it from
// the start each time it is shown (the claimed stamps).
class ReplayOnShow : public Component {
 public:
  void OnEnable() override;
};

}  // namespace ui

}  // namespace chroma::content
