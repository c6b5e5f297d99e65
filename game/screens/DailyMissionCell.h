#pragma once
// One daily mission on the missions screen: its text, a progress bar with
// "value/target", the coin reward (or the advertisement mark of the Ad
// mission), the claim button and the claimed stamp.
//
// A cell's kind is also its index. Its progress comes from the profile: the
// day's counters for PlayCount, Score and Fever, the claim flag for Ad,
// today's daily reward for DailyCheck, and the number of the five other
// claims for All; a claimed mission shows its target. The claim itself is the
// backend's ("DailyMissionClear"): the cell only offers it, and every cell
// hears the hub's EventDailyMissionClear, so the claimed one plays its stamp
// and the All cell counts the new claim.
#include "game/framework/eDailyMissionType.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

class DailyMissionCell : public Component {
 public:
  static constexpr const char* TERM_MISSION_FORMAT = "name_daily_mission_{0}";

  Text* textMission = nullptr;
  Text* textMissionCount = nullptr;
  Slider* sliderMission = nullptr;
  Text* textCoin = nullptr;
  SceneObject* objClaim = nullptr;
  SceneObject* objConfirmTween = nullptr;
  SceneObject* objConfirm = nullptr;
  SceneObject* objAd = nullptr;
  eDailyMissionType missionType = eDailyMissionType::PlayCount;
  int index = 0;

  // The kind's fixed values: progress maximum and the reward shown.
  static int Target(eDailyMissionType type);
  // The server's reward of the kind, "+N"; empty before "Login" told it.
  static std::string RewardText(eDailyMissionType type);

  void Init(eDailyMissionType type);
  void UpdateSlider();
  void Refresh();
  // The mission text in the current language.
  void SetMissionText();
  // Bound to the claim button.
  void OnClickMissionClear();
  // The rewarded advertisement of the Ad mission was watched.
  // The ad's view, as the reward call names it (none: an ad the server
  // did not ticket, which it pays nothing for).
  void AdSuccess(const std::string& view);
  void AdSuccess() { AdSuccess(std::string()); }
  void OnEventDailyMissionClear(eDailyMissionType type);

  // The progress value the profile gives this cell now, within 0..target.
  int ProgressValue() const;
  // Whether today's claim of this mission is recorded in the profile.
  bool IsClaimed() const;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace chroma
