#pragma once
// The home screen between runs: coin balance, leaderboard rank, the start
// button, the badges, and the countdowns of the free coin reward and the free
// fever ticket. A scene object beside the run controller, never stacked; its
// top menu and start button appear once sign-in has succeeded.
#include <string>

#include "game/framework/eDailyMissionType.h"
#include "game/platform/Routine.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "game/run/LobbyView.h"
#include "protocol/DateTime.h"

namespace chroma {

class LobbyUI : public LobbyView {
 public:
  SceneObject* TopMenu = nullptr;
  Text* textCoin = nullptr;
  Text* textBestScore = nullptr;
  Button* btnStart = nullptr;
  SceneObject* badgeShop = nullptr;
  SceneObject* badgeCoinShop = nullptr;
  SceneObject* badgeCoinShop2 = nullptr;
  SceneObject* badgeDaily = nullptr;
  SceneObject* badgeDailyMission = nullptr;
  SceneObject* objobjCoinRewardEnable = nullptr;
  SceneObject* objobjCoinRewardDisable = nullptr;
  SceneObject* objCoinRewardAd = nullptr;
  SceneObject* objToolTip = nullptr;
  SceneObject* badgeCoinReward = nullptr;
  SceneObject* objCoinRewardTime = nullptr;
  Text* textCoinRewardTime = nullptr;

  void OnClickGameStart();
  void OnClickBallPopup();
  void OnClickColorPopup();
  void OnClickCoinShop();
  void OnClickDailyReward();
  void OnClickAchievementPopup();
  void OnClickLeaderBoard();
  void OnClickOption();
  void OnClickTutorial();
  void OnClickCoinReward();

  void OnEventLoginSucess();
  void OnEventGameResult();
  void OnEventCoinUpdate();
  void OnEventDailyReward(int day, bool isAd);
  void OnEventDailyMissionClear(eDailyMissionType type);

  // Restarts both countdowns from the profile's reward times, and the coin
  // shop's while it is shown: every caller (sign-in, the way back from a
  // run, a granted timed reward) is a moment when those times may have
  // moved.
  void SetTimer() override;
  // Whether any daily mission can be claimed now.
  static bool AnyMissionClaimable();

  // The text of a countdown with `seconds` left. Under a minute the whole
  // seconds to the nearest, followed by s (59.6 reads "60s"); from a minute
  // on "m:ss", from an hour on "h:mm:ss", of the seconds to the nearest, so
  // that the hours of the server's waits stay readable.
  static std::string CountdownText(double seconds);
  // Seconds from the server clock's now until `time`; negative once past.
  static double SecondsUntil(protocol::DateTime time);

  void Awake() override;
  void OnDestroy() override;

 private:
  Routine CoinCountdown();
  Routine FeverCountdown();
  void SetRankText();
};

}  // namespace chroma
