#pragma once
// One day of the daily-reward calendar: the day caption, the day's reward,
// its advertisement bonus with the bonus icon (a fever ticket's on
// fever-ticket days), the claimed marks of both, and the markers of what
// today offers.
//
// Init draws the day from the profile without animation. While shown, the
// cell hears the hub's EventDailyReward and animates its own day's claim:
// the animated claimed mark, then 0.3 s later the bonus marker (the bonus is
// offered next), or the animated bonus mark.
#include <memory>

#include "game/platform/Assets.h"
#include "game/platform/Math.h"
#include "game/platform/Routine.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "protocol/Records.h"

namespace chroma {

class DailyRewardCell : public Component {
 public:
  static constexpr const char* TERM_DAY = "name_day";
  static constexpr const char* FEVER_TICKET_TYPE = "FeverTicket";
  static constexpr const char* FEVER_ICON = "Icon_feverStart";
  static constexpr float AD_TODAY_DELAY = 0.3f;

  int day = 0;
  Text* textDay = nullptr;
  Text* textValue = nullptr;
  SceneObject* objClaim = nullptr;
  SceneObject* objClaimTween = nullptr;
  SceneObject* objToday = nullptr;
  Image* imageIconAd = nullptr;
  Text* textValue2 = nullptr;
  SceneObject* objAdClaim = nullptr;
  SceneObject* objAdClaimTween = nullptr;
  SceneObject* objAdToday = nullptr;
  Color defaultDayColor = Color::White();
  Color todayColor = Color::White();
  Color claimColor = Color::White();

  void Init(const protocol::DailyRewardData& data, bool isDay, bool isAd);
  // The day caption in the current language.
  void SetDayText();
  void OnEventDailyReward(int day, bool isAd);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine ShowAdToday();
  // The layout's own look, put back before each drawing: the bonus icon of
  // an ordinary day and the colours of unclaimed amounts.
  std::shared_ptr<Sprite> defaultIcon_;
  Color valueColor_ = Color::White();
  Color value2Color_ = Color::White();
};

}  // namespace chroma
