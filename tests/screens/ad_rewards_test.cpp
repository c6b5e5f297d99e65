// Every rewarded ad of the booted game, headless on the embedded backend,
// pays through the view the server saw: the ad asks for a view ticket before
// it shows, the house network reports the view played out, and the reward
// call names it. A reward the server refuses leaves the balances the server
// holds on screen, never the game's own figure.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/ads/AdsManager.h"
#include "game/ads/PayoutNotice.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/screens/CoinShopPopup.h"
#include "game/run/GameManager.h"
#include "game/screens/LobbyUI.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using protocol::AdPlacement;

HouseAdNetwork& House() { return dynamic_cast<HouseAdNetwork&>(AdNetwork::Get()); }

bool ConfirmShown() {
  return BaseUI<RewardConfirmPopup>::HasInstance() &&
         BaseUI<RewardConfirmPopup>::Instance()->gameObject()->activeSelf();
}

// The rewarded ad on screen watched to its reward and closed, then the
// second the ad front waits, the completion and the reward call.
void Watch(GameHarness& game) {
  game.Frames(3);  // the view ticket comes, then the ad shows
  ASSERT_TRUE(House().HasOverlay()) << "the ad shows once its view ticket came";
  House().FinishCountdown();
  game.Frames(1);
  ASSERT_TRUE(House().PressClose());
  game.Advance(1.2f);
  game.Frames(4);
}

// An ad of the placement, as the screens open it; the view the success
// callback heard (empty: none).
std::string AdFor(GameHarness& game, AdPlacement at, std::function<void(const std::string&)> then = {}) {
  game.Advance(1.5f);  // the next rewarded ad loads
  std::string heard;
  AdsManager::Instance()->OpenRewardAd(
      at,
      [&heard, then](const std::string& view) {
        heard = view;
        if (then) then(view);
      },
      nullptr);
  Watch(game);
  return heard;
}

TEST(AdRewards, TheLobbysAndTheCoinShopsRewardsPayThroughTheirViews) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  const int coinReward = dm->rules->TimeRewardCoin;
  dynamic_cast<LobbyUI*>(GameManager::Instance()->LobbyUI)->OnClickCoinReward();
  Watch(game);
  EXPECT_EQ(dm->coin(), coinReward) << "the server paid the lobby's free coins";
  EXPECT_TRUE(ConfirmShown()) << "the lobby shows what the server paid";
  BaseUI<RewardConfirmPopup>::Instance()->Close();

  game.Advance(1.5f);  // the next rewarded ad loads
  CoinShopPopup::Instance()->Open();
  CoinShopPopup::Instance()->OnClickFeverReward();
  Watch(game);
  EXPECT_EQ(dm->feverTicket(), dm->rules->TimeRewardFever);
  EXPECT_TRUE(ConfirmShown());
}

TEST(AdRewards, TheResultBonusTheDaysBonusAndTheAdMissionPayThroughTheirViews) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  std::optional<ServerManager::Outcome<int>> bonus;
  auto view = AdFor(game, AdPlacement::ResultBonus, [&](const std::string& v) {
    ServerManager::Instance()->SetRewardCoin(0, true, v, [&](const auto& o) { bonus = o; });
  });
  game.Frames(3);
  EXPECT_FALSE(view.empty());
  ASSERT_TRUE(bonus && bonus->ok()) << (bonus ? bonus->why : "no answer");
  EXPECT_EQ(dm->coin(), dm->rules->RewardCoinAdBonus);

  bool claimed = false;
  ServerManager::Instance()->SendDailyReward(false, {}, [&](const auto& o) { claimed = o.ok(); });
  game.Frames(3);
  ASSERT_TRUE(claimed);
  std::optional<ServerManager::Outcome<protocol::ResponeDailyReward>> dayBonus;
  AdFor(game, AdPlacement::DailyReward, [&](const std::string& v) {
    ServerManager::Instance()->SendDailyReward(true, v, [&](const auto& o) { dayBonus = o; });
  });
  game.Frames(3);
  ASSERT_TRUE(dayBonus && dayBonus->ok()) << (dayBonus ? dayBonus->why : "no answer");
  EXPECT_EQ(dm->userDailyRewardData.AD.at(0), 1);

  std::optional<ServerManager::Outcome<protocol::ResponseDailyMissionClear>> mission;
  AdFor(game, AdPlacement::DailyMission, [&](const std::string& v) {
    ServerManager::Instance()->SendDailyMissionClear(eDailyMissionType::Ad, v, [&](const auto& o) { mission = o; });
  });
  game.Frames(3);
  ASSERT_TRUE(mission && mission->ok()) << (mission ? mission->why : "no answer");
  EXPECT_EQ(dm->dailyMission->MissionClear.at(3), 1);
}

TEST(AdRewards, ARefusedRewardLeavesTheServersBalanceNotTheGamesGuess) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  std::string paidView;
  AdFor(game, AdPlacement::ResultBonus, [&](const std::string& v) {
    paidView = v;
    ServerManager::Instance()->SetRewardCoin(0, true, v);
  });
  game.Frames(3);
  const int server = dm->rules->RewardCoinAdBonus;
  ASSERT_EQ(dm->coin(), server);

  struct Case {
    const char* what;
    std::string view;
    int code;
  };
  const Case cases[] = {
      {"no view", "", static_cast<int>(protocol::ErrorCode::AdTicketRequired)},
      {"the view that paid already", paidView, static_cast<int>(protocol::ErrorCode::AdTicketUsed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dm->coin(999);  // what the game would have guessed
    std::optional<ServerManager::Outcome<int>> heard;
    ServerManager::Instance()->SetRewardCoin(0, true, c.view, [&](const auto& o) { heard = o; });
    game.Frames(3);
    ASSERT_TRUE(heard);
    EXPECT_FALSE(heard->ok());
    EXPECT_EQ(heard->code, c.code);
    EXPECT_EQ(heard->coin, server);
    EXPECT_EQ(dm->coin(), server) << "the profile holds the server's balance";
    EXPECT_FALSE(ConfirmShown()) << "no confirmation for a refusal";
    const std::string text = PayoutRefusedText(heard->why, heard->coin, heard->feverTicket);
    EXPECT_NE(text.find(heard->why), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(server) + " coins"), std::string::npos) << text;
    EXPECT_EQ(text.find("999"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace chroma::testing
