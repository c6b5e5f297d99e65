#pragma once
// The six daily missions and the all-missions bonus: one DailyMissionCell
// per mission kind, in kind order. The first cell is the template's own; the
// other five are made from the cell template into `group` at the first
// opening and kept with the popup. Every opening refreshes every cell from
// the profile.
#include <memory>
#include <vector>

#include "game/framework/BaseUI.h"
#include "game/platform/Assets.h"
#include "game/screens/DailyMissionCell.h"

namespace chroma {

class DailyMissionPopup : public BaseUI<DailyMissionPopup> {
 public:
  static constexpr int MISSION_COUNT = 6;

  DailyMissionCell* cell = nullptr;
  SceneObject* group = nullptr;
  // Builds a further cell like `cell`.
  std::shared_ptr<Template> cellTemplate;
  std::vector<DailyMissionCell*> listMission;

  void Initialize() override;
  void Open() override;
  // A language change shows at once on the mission texts.
  void OnLocalizeEvent() override;
};

}  // namespace chroma
