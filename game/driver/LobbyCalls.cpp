// The lobby's calls (its buttons and its timers) and its part of the state
// line: lobby, with its labels, every badge and the free coin reward's look,
// tool tip and countdown.
#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/run/GameManager.h"
#include "game/screens/LobbyUI.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

LobbyUI* Lobby() { return dynamic_cast<LobbyUI*>(GameManager::Instance()->LobbyUI); }

// A lobby operation; nothing happens while there is no lobby. A screen that
// cannot be made becomes the call's error text.
CallRow LobbyCall(const std::string& operation, void (LobbyUI::*op)()) {
  return GuardedCall("LobbyUI." + operation, [op] {
    if (LobbyUI* l = Lobby()) (l->*op)();
  });
}

// The lobby's parts show by their own flags, so the line still tells what
// the lobby will show while a run hides it.
bool On(const SceneObject* o) { return o && o->activeSelf(); }
bool On(const Component* c) { return c && On(c->gameObject()); }

const char* CoinRewardLook(const LobbyUI& l) {
  if (On(l.objobjCoinRewardEnable) && !On(l.objobjCoinRewardDisable)) return "ready";
  if (On(l.objobjCoinRewardDisable) && !On(l.objobjCoinRewardEnable)) return "cooling";
  return "none";
}

void LobbyState(json& out) {
  LobbyUI* lobby = Lobby();
  if (!lobby) {
    out = nullptr;
    return;
  }
  const LobbyUI& l = *lobby;
  out = {
      {"shown", Shown(lobby)},
      {"topMenu", On(l.TopMenu)},
      {"start", On(l.btnStart)},
      {"coin", l.textCoin ? l.textCoin->text : ""},
      {"rank", l.textBestScore ? l.textBestScore->text : ""},
      {"badges",
       {{"shop", On(l.badgeShop)},
        {"coinShop", On(l.badgeCoinShop)},
        {"coinShopFever", On(l.badgeCoinShop2)},
        {"daily", On(l.badgeDaily)},
        {"dailyMission", On(l.badgeDailyMission)},
        {"coinReward", On(l.badgeCoinReward)}}},
      {"coinReward",
       {{"look", CoinRewardLook(l)},
        {"ad", On(l.objCoinRewardAd)},
        {"toolTip", On(l.objToolTip)},
        {"time", On(l.objCoinRewardTime) && On(l.textCoinRewardTime) ? json(l.textCoinRewardTime->text)
                                                                      : json(nullptr)}}},
  };
}

}  // namespace

void AddLobbyRows(Registry& registry) {
  registry.AddCalls({
      LobbyCall("OnClickGameStart", &LobbyUI::OnClickGameStart),
      LobbyCall("OnClickBallPopup", &LobbyUI::OnClickBallPopup),
      LobbyCall("OnClickColorPopup", &LobbyUI::OnClickColorPopup),
      LobbyCall("OnClickCoinShop", &LobbyUI::OnClickCoinShop),
      LobbyCall("OnClickDailyReward", &LobbyUI::OnClickDailyReward),
      LobbyCall("OnClickAchievementPopup", &LobbyUI::OnClickAchievementPopup),
      LobbyCall("OnClickLeaderBoard", &LobbyUI::OnClickLeaderBoard),
      LobbyCall("OnClickOption", &LobbyUI::OnClickOption),
      LobbyCall("OnClickTutorial", &LobbyUI::OnClickTutorial),
      LobbyCall("OnClickCoinReward", &LobbyUI::OnClickCoinReward),
      LobbyCall("SetTimer", &LobbyUI::SetTimer),
  });
  registry.AddStates({{"lobby", LobbyState}});
}

}  // namespace chroma::driver
