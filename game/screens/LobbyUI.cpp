/*
 * Runs the home screen from hub events, button clicks and two countdown coroutines. Awake
 * subscribes to the events, and a successful sign-in fills the texts, shows the menu and starts
 * the timers. Later events update just the coin text, the rank or the badges they touch. The
 * values come from DataManager and the waits are measured on TimeManager's clock, so the lobby
 * holds no copy of either.
 */
#include "game/screens/LobbyUI.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/Show.h"
#include "game/platform/Localization.h"
#include "game/run/GameManager.h"
#include "game/screens/CoinShopPopup.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardPopup.h"
#include "game/screens/OptionPopup.h"
#include "game/screens/ShopPopup.h"
#include "game/screens/TutorialPopup.h"

namespace chroma {

void LobbyUI::Awake() {
  Show(TopMenu, false);
  auto* hub = GameEventManager::Instance();
  hub->EventLoginSucess.Subscribe(this, &LobbyUI::OnEventLoginSucess);
  hub->EventGameResult.Subscribe(this, &LobbyUI::OnEventGameResult);
  hub->EventCoinUpdate.Subscribe(this, &LobbyUI::OnEventCoinUpdate);
  hub->EventDailyReward.Subscribe(this, &LobbyUI::OnEventDailyReward);
  hub->EventDailyMissionClear.Subscribe(this, &LobbyUI::OnEventDailyMissionClear);
}

// Mirrors Awake one for one: a handler subscribed there needs its line here, or the hub would keep
// a subscription for a destroyed lobby.
void LobbyUI::OnDestroy() {
  auto* hub = GameEventManager::Instance();
  hub->EventLoginSucess.Unsubscribe(this, &LobbyUI::OnEventLoginSucess);
  hub->EventGameResult.Unsubscribe(this, &LobbyUI::OnEventGameResult);
  hub->EventCoinUpdate.Unsubscribe(this, &LobbyUI::OnEventCoinUpdate);
  hub->EventDailyReward.Unsubscribe(this, &LobbyUI::OnEventDailyReward);
  hub->EventDailyMissionClear.Unsubscribe(this, &LobbyUI::OnEventDailyMissionClear);
}

// The run plays on its ticket's seed, so the server can replay it; without
// a ticket it plays on a seed of its own and is not sent.
void LobbyUI::OnClickGameStart() {
  GameManager* gm = GameManager::Instance();
  // The seed has to be set before GameStart, which begins the run that uses it.
  if (auto seed = ServerManager::Instance()->RunSeed()) gm->nextRunSeed(*seed);
  gm->GameStart();
}

void LobbyUI::OnClickBallPopup() { ShopPopup::Instance()->Open(); }

void LobbyUI::OnClickColorPopup() { ColorSelectPopup::Instance()->Open(); }

void LobbyUI::OnClickCoinShop() { CoinShopPopup::Instance()->Open(); }

void LobbyUI::OnClickDailyReward() { DailyRewardPopup::Instance()->Open(); }

void LobbyUI::OnClickAchievementPopup() { DailyMissionPopup::Instance()->Open(); }

void LobbyUI::OnClickOption() { OptionPopup::Instance()->Open(); }

void LobbyUI::OnClickLeaderBoard() { ServerManager::Instance()->GetLeaderBoard(); }

void LobbyUI::OnClickTutorial() { TutorialPopup::Instance()->Open(); }

void LobbyUI::OnClickCoinReward() {
  // A tap before the reward is due does nothing, so no ad is opened for a reward that cannot be
  // collected yet.
  if (TimeManager::Instance()->currentTime() < DataManager::Instance()->coinRewardTime) return;
  AnalyticsManager::Instance()->Log("CoinAD");
  // The reward is requested from the ad's callback, not from the click: the callback passes the
  // `view` string on to the server call, and ConfirmCoinReward goes along as that call's own
  // callback.
  AdsManager::Instance()->OpenRewardAd(
      protocol::AdPlacement::TimeRewardCoin,
      [](const std::string& view) { ServerManager::Instance()->SendCoinReward(view, ConfirmCoinReward); }, nullptr);
}

void LobbyUI::SetRankText() {
  const int rank = DataManager::Instance()->rank;
  ExtendMethod::SetText(textBestScore, rank < 0 ? std::string("-") : std::to_string(rank + 1));
}

void LobbyUI::OnEventLoginSucess() {
  Show(btnStart, true);
  Show(TopMenu, true);
  OnEventCoinUpdate();
  SetRankText();
  AdsManager::Instance()->SetBannerHide(false);
  DataManager* dm = DataManager::Instance();
  // One badge stands for two rewards, the plain daily one and the one for an ad, and shows while
  // either check passes.
  Show(badgeDaily, dm->CheckDailyReward() || dm->CheckDailyRewardAD());
  SetTimer();
  Show(badgeDailyMission, AnyMissionClaimable());
}

void LobbyUI::OnEventCoinUpdate() { ExtendMethod::SetText(textCoin, DataManager::Instance()->coin()); }

void LobbyUI::OnEventGameResult() {
  ExtendMethod::SetText(textCoin, DataManager::Instance()->coin());
  SetRankText();
}

void LobbyUI::OnEventDailyReward(int, bool isAd) {
  // A plain claim leaves the badge as it is, since the ad reward it also stands for may still be
  // open.
  if (isAd) Show(badgeDaily, false);
}

void LobbyUI::OnEventDailyMissionClear(eDailyMissionType) { Show(badgeDailyMission, AnyMissionClaimable()); }

// Goes through the five missions in flag order, then the bonus for the whole set. A mission counts
// when its flag is 0 and its condition holds, and the first one found ends the search.
bool LobbyUI::AnyMissionClaimable() {
  DataManager* dm = DataManager::Instance();
  if (!dm->dailyMission) return false;
  const auto& flags = dm->dailyMission->MissionClear;
  // A list shorter than five reads as 0, not claimed, for the entries it lacks.
  auto flag = [&](size_t i) { return i < flags.size() ? flags[i] : 0; };
  if (flag(0) == 0 && dm->missionPlay() >= DataManager::MISSION_PLAY_MAX) return true;
  if (flag(1) == 0 && dm->missionScore() >= DataManager::MISSION_SCORE_MAX) return true;
  if (flag(2) == 0 && dm->missionFever() >= DataManager::MISSION_FEVER_MAX) return true;
  // This mission has no counter to reach: an unset flag is enough.
  if (flag(3) == 0) return true;
  // Depends on the daily reward: it becomes claimable once CheckDailyReward no longer holds.
  if (flag(4) == 0 && !dm->CheckDailyReward()) return true;
  int sum = 0;
  for (size_t i = 0; i < 5; ++i) sum += flag(i);
  // The bonus needs all five flags at 1 and MissionAll not yet set; with four claimed the sum is 4
  // and nothing is left to claim.
  return !dm->dailyMission->MissionAll && sum == 5;
}

void LobbyUI::SetTimer() {
  // The old countdowns end first, or each call would leave another pair running and writing to the
  // same objects.
  StopAllRoutines();
  if (CoinShopPopup::HasInstance()) CoinShopPopup::Instance()->SetTimer();
  // A hidden lobby runs nothing; the way back from a run starts them again.
  if (!gameObject()->activeInHierarchy()) return;
  StartCoroutine(CoinCountdown());
  StartCoroutine(FeverCountdown());
}

std::string LobbyUI::CountdownText(double seconds) {
  // The branch below tests the unrounded value while the digits come from the rounded one. So
  // 125.2 reads "2:05", 3725 reads "1:02:05", and 3599.7 rounds to 3600 and reads "1:00:00".
  const long long whole = std::llround(seconds);
  if (seconds < 60)
    return ExtendMethod::SetParameter(Localization::Get().GetTranslation("name_lobby_seconds"), "0",
                                      std::to_string(whole));
  const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  char text[32];
  if (h > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
  return text;
}

double LobbyUI::SecondsUntil(protocol::DateTime time) {
  return std::chrono::duration<double>(time - TimeManager::Instance()->currentTime()).count();
}

// Sets the waiting look, counts down once a second, then switches to the ready look. When the time
// has already passed, the loop is skipped and the ready look follows at once.
Routine LobbyUI::CoinCountdown() {
  Show(objobjCoinRewardEnable, false);
  Show(objobjCoinRewardDisable, true);
  Show(objCoinRewardAd, false);
  Show(objToolTip, false);
  Show(badgeCoinReward, false);
  Show(objCoinRewardTime, true);
  Show(textCoinRewardTime, true);
  // The reward time is read anew on each pass, so a time that moves during the wait is followed
  // without a restart.
  while (TimeManager::Instance()->currentTime() < DataManager::Instance()->coinRewardTime) {
    ExtendMethod::SetText(textCoinRewardTime, CountdownText(SecondsUntil(DataManager::Instance()->coinRewardTime)));
    co_await WaitForSecondsRealtime(1);
  }
  Show(objobjCoinRewardEnable, true);
  Show(objobjCoinRewardDisable, false);
  Show(objCoinRewardAd, true);
  Show(objToolTip, true);
  Show(badgeCoinReward, true);
  Show(objCoinRewardTime, false);
  Show(textCoinRewardTime, false);
}

// Same wait as CoinCountdown but with no text: the badge stays off until the fever reward is due.
Routine LobbyUI::FeverCountdown() {
  Show(badgeCoinShop2, false);
  while (TimeManager::Instance()->currentTime() < DataManager::Instance()->feverRewardTime)
    co_await WaitForSecondsRealtime(1);
  Show(badgeCoinShop2, true);
}

}  // namespace chroma
