/*
 * Builds the list of mission cells from a ready first cell plus copies, then leaves the drawing to
 * the cells themselves. A cell's place in listMission decides its mission kind, so the order of
 * the list must not change. Opening and language changes just walk whatever the list holds.
 */
#include "game/screens/DailyMissionPopup.h"

#include <string>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"

namespace chroma {

void DailyMissionPopup::Initialize() {
  BaseUI::Initialize();
  listMission.clear();
  if (!cell) {
    Debug::LogError("DailyMissionPopup has no mission cell; the list stays empty");
    return;
  }
  listMission.push_back(cell);
  for (int i = 1; i < MISSION_COUNT; ++i) {
    SceneObject* copy = cellTemplate ? Engine::Get().Instantiate(*cellTemplate, group) : nullptr;
    DailyMissionCell* made = copy ? copy->GetComponent<DailyMissionCell>() : nullptr;
    if (!made) {
      Debug::LogError("DailyMissionPopup cannot make mission cell " + std::to_string(i));
      // Stopping here keeps the cells already made usable, with position i still equal to kind i.
      break;
    }
    listMission.push_back(made);
  }
  // Each cell is named after its kind, so that a path finds it.
  const std::string baseName = cell->gameObject()->name();
  for (size_t i = 0; i < listMission.size(); ++i) {
    listMission[i]->gameObject()->name(baseName + std::to_string(i));
    listMission[i]->Init(static_cast<eDailyMissionType>(i));
  }
}

void DailyMissionPopup::Open() {
  BaseUI::Open();
  for (DailyMissionCell* c : listMission) c->Refresh();
}

void DailyMissionPopup::OnLocalizeEvent() {
  for (DailyMissionCell* c : listMission) c->SetMissionText();
}

}  // namespace chroma
