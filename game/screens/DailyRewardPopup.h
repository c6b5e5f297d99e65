#pragma once
// The daily-reward calendar: one DailyRewardCell per record of the calendar
// (the profile's dailyRewardDic, from the title data), made at the first
// opening and drawn from the player's progress at every opening, and one
// claim button. The button claims today's reward ("DailyReward" with
// {"AD": false}); once it is claimed, the day's advertisement bonus after a
// rewarded advertisement; with both taken it shows the all-claimed toast.
// The button's two looks follow what it would claim.
#include <memory>
#include <vector>

#include "game/framework/BaseUI.h"
#include "game/platform/Assets.h"
#include "game/screens/DailyRewardCell.h"

namespace chroma {

class DailyRewardPopup : public BaseUI<DailyRewardPopup> {
 public:
  static constexpr const char* TERM_ALL_CLAIMED = "name_daily_reward_all_claimed";

  SceneObject* grid = nullptr;
  // Builds one calendar cell.
  std::shared_ptr<Template> prefabCell;
  std::vector<DailyRewardCell*> listCell;
  SceneObject* objClaim = nullptr;
  SceneObject* objAdClaim = nullptr;

  void Awake() override;
  void OnDestroy() override;
  void Initialize() override;
  void Open() override;
  // A language change shows at once on the day captions.
  void OnLocalizeEvent() override;

  // Bound to the claim button.
  void OnClickReward();
  void OnEventDailyReward(int day, bool isAd);

  // Every calendar day is claimed and a new day has begun: the calendar
  // starts over at its first day, which the backend's next claim records.
  static bool IsNewCycle();

 private:
  void RefreshClaimLooks();
};

}  // namespace chroma
