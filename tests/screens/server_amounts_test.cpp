// Every amount the server's settings hold, changed from its default in the
// embedded backend's settings file, and the game played against it: what
// the game shows, asks for and pays follows the server's "Login" rules, and
// the game's balances equal the server's after every step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Backend.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Preferences.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/screens/CoinShopPopup.h"
#include "game/screens/DailyMissionPopup.h"
#include "protocol/Contract.h"
#include "protocol/Records.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

constexpr const char* kCoinShopButton = "Canvas/Lobby/CoinShopButton";
constexpr const char* kCoinReward = "Canvas/CoinShopPopup/BackGround/CoinReward/CoinRewardButton";
constexpr const char* kFeverReward = "Canvas/CoinShopPopup/BackGround/FeverReward/FeverRewardButton";
constexpr const char* kPurchase = "Canvas/CoinShopPopup/BackGround/FeverTicketPurchase/PurchaseButton";
constexpr const char* kContinueCoin = "Canvas/ContinuePopup/Panel/CoinButton";
constexpr const char* kScriptPath = "/v1/scripts/run";

// Every amount of the scripts' settings, none at its default.
constexpr const char* kSettings = R"([scripts]
reward_coin_max_per_hour = 9000
reward_coin_ad_bonus = 35
revive_price = 60
fever_ticket_price = 130
time_reward_coin_amount = 70
time_reward_coin_interval_seconds = 3600
time_reward_fever_amount = 2
time_reward_fever_interval_seconds = 7200
mission_rewards = [11, 12, 13, 14, 15, 16]
starting_coins = %COINS%
starting_fever_tickets = 3
)";

// The settings file of one test, removed with it.
struct SettingsFile {
  std::filesystem::path path;
  explicit SettingsFile(int startingCoins) {
    std::string text = kSettings;
    text.replace(text.find("%COINS%"), 7, std::to_string(startingCoins));
    path = std::filesystem::temp_directory_path() /
           ("chroma-amounts-" + std::to_string(startingCoins) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml");
    std::ofstream(path) << text;
  }
  ~SettingsFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

HouseAdNetwork& House() { return dynamic_cast<HouseAdNetwork&>(AdNetwork::Get()); }

void WatchRewardedAd(GameHarness& game) {
  ASSERT_TRUE(AdsManager::Instance()->isRewardedShowing());
  House().FinishCountdown();
  game.Frames(1);
  ASSERT_TRUE(House().PressClose());
  game.Advance(1.2f);
  game.Frames(2);
}

// The server's balances of the game's own account, read by signing in again
// with its custom id (the same account, a session of its own).
struct Balances {
  int coins = -1;
  int tickets = -1;
};
Balances ServerBalances(GameHarness& game) {
  BackendResponse signIn;
  const std::string customId = Prefs::GetString(ServerManager::KEY_USERID, "");
  Backend::Get()->Send({"POST", "/v1/auth/custom-id", R"({"CustomId":")" + customId + R"("})", ""},
                       [&signIn](BackendResponse r) { signIn = std::move(r); });
  game.Frames(1);
  auto session = protocol::Parse<protocol::SignInResult>(signIn.body);
  if (!session) {
    ADD_FAILURE() << signIn.body;
    return {};
  }
  const auto& vc = session->InfoPayload.VirtualCurrency;
  return {vc.at(std::string(protocol::kCoinCurrency)), vc.at(std::string(protocol::kFeverTicketCurrency))};
}

// After a step: the game's balances and the server's, both as expected.
void ExpectBalances(GameHarness& game, int coins, int tickets, int line) {
  SCOPED_TRACE("balances checked at line " + std::to_string(line));
  const Balances server = ServerBalances(game);
  EXPECT_EQ(DataManager::Instance()->coin(), coins) << "the game's coins";
  EXPECT_EQ(server.coins, coins) << "the server's coins";
  EXPECT_EQ(DataManager::Instance()->feverTicket(), tickets) << "the game's tickets";
  EXPECT_EQ(server.tickets, tickets) << "the server's tickets";
}
#define EXPECT_BALANCES_AGREE(game, c, t) ExpectBalances(game, c, t, __LINE__)

std::string ConfirmedValue() { return RewardConfirmPopup::Instance()->textValue->text; }

GameManager* gm() { return GameManager::Instance(); }
void StartRun(GameHarness& game) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
}
void StepsRight(GameHarness& game, int n) {
  for (int i = 0; i < n; ++i) {
    gm()->OnClickUp(gm()->queseTiles.front()->index);
    game.Frames(1);
  }
}
void StepWrong(GameHarness& game) {
  gm()->OnClickUp((gm()->queseTiles.front()->index + 1) % 3);
  game.Advance(1.1f);  // the death, then the continue decision
}

TEST(ServerAmountsTest, EveryAmountSettingChangedIsWhatTheGameShowsAsksAndPays) {
  const SettingsFile settings(200);
  GameHarness game({.settingsFile = settings.path.string()});
  ASSERT_TRUE(game.signedIn());
  DataManager* dm = DataManager::Instance();

  // Login told the game every amount.
  ASSERT_TRUE(dm->rules.has_value());
  const protocol::GameRules& rules = *dm->rules;
  EXPECT_EQ(rules.RevivePrice, 60);
  EXPECT_EQ(rules.FeverTicketPrice, 130);
  EXPECT_EQ(rules.RewardCoinAdBonus, 35);
  EXPECT_EQ(rules.RewardCoinMaxPerHour, 9000);
  EXPECT_EQ(rules.TimeRewardCoin, 70);
  EXPECT_EQ(rules.TimeRewardCoinInterval, 3600);
  EXPECT_EQ(rules.TimeRewardFever, 2);
  EXPECT_EQ(rules.TimeRewardFeverInterval, 7200);
  EXPECT_EQ(rules.MissionRewards, (std::vector<int32_t>{11, 12, 13, 14, 15, 16}));
  EXPECT_BALANCES_AGREE(game, 200, 3);

  // The daily missions show the server's rewards.
  DailyMissionPopup::Instance()->Open();
  game.Frames(1);
  const json cells = game.State()["dailyMission"]["cells"];
  ASSERT_EQ(cells.size(), 6u) << game.State()["dailyMission"].dump();
  // (The ad mission's cell shows its ad mark in place of an amount.)
  int shown = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i]["reward"].is_null()) continue;
    EXPECT_EQ(cells[i]["reward"], "+" + std::to_string(11 + i)) << i;
    ++shown;
  }
  EXPECT_GE(shown, 5);
  DailyMissionPopup::Instance()->Close();
  game.Frames(1);

  // The coin shop: the ticket at the server's price, then both timed rewards.
  ASSERT_TRUE(game.Click(kCoinShopButton));
  EXPECT_EQ(game.Find(kPurchase + std::string("/Price"))->GetComponent<Text>()->text, "130");
  ASSERT_TRUE(game.Click(kPurchase));
  game.Frames(2);
  EXPECT_BALANCES_AGREE(game, 70, 4);
  RewardConfirmPopup::Instance()->Close();
  {
    Counted requests;
    ASSERT_TRUE(game.Click(kPurchase));  // 70 coins: not asked for
    game.Frames(2);
    EXPECT_EQ(requests[kScriptPath], 0);
  }
  ASSERT_TRUE(game.Click(kCoinReward));
  game.Frames(1);
  WatchRewardedAd(game);
  EXPECT_EQ(ConfirmedValue(), "+70");
  EXPECT_BALANCES_AGREE(game, 140, 4);
  RewardConfirmPopup::Instance()->Close();
  game.Advance(1);  // the next rewarded ad loads
  ASSERT_TRUE(game.Click(kFeverReward));
  game.Frames(1);
  WatchRewardedAd(game);
  EXPECT_EQ(ConfirmedValue(), "+2");
  EXPECT_BALANCES_AGREE(game, 140, 6);
  RewardConfirmPopup::Instance()->Close();
  game.Advance(1);
  CoinShopPopup::Instance()->Close();
  game.Frames(1);

  // A run: the continue shows the server's price and is charged it.
  StartRun(game);
  StepsRight(game, 5);
  StepWrong(game);
  ASSERT_TRUE(ContinuePopup::Instance()->gameObject()->activeSelf());
  EXPECT_EQ(ContinuePopup::Instance()->textCoinPrice->text, "60");
  const int runCoins = gm()->coin;
  ASSERT_TRUE(game.Click(kContinueCoin));
  game.Frames(2);
  EXPECT_TRUE(gm()->isRevive);
  EXPECT_BALANCES_AGREE(game, 80, 6);

  // The second death ends the run: the result offers the server's ad bonus
  // and the ad pays the run's coins with it.
  StepsRight(game, 3);
  StepWrong(game);
  game.Advance(2);
  ASSERT_TRUE(ResultPopup::Instance()->gameObject()->activeSelf());
  const int paidCoins = gm()->coin;
  EXPECT_EQ(ResultPopup::Instance()->textRewardAd->text, "+" + std::to_string(paidCoins + 35));
  const std::string adDetail = ResultPopup::Instance()->textRewardAdDetail->text;
  EXPECT_NE(adDetail.find("35"), std::string::npos) << adDetail;
  EXPECT_GE(paidCoins, runCoins);
  ResultPopup::Instance()->OnClickRewardAd();
  game.Frames(1);
  WatchRewardedAd(game);
  EXPECT_BALANCES_AGREE(game, 80 + paidCoins + 35, 6);
}

// The fault this guards against: 55 coins held and a revive price of 60.
// The game asks for nothing, shows the toast, and both sides keep 55.
TEST(ServerAmountsTest, CoinsShortOfTheServersRevivePriceReviveNothing) {
  const SettingsFile settings(55);
  GameHarness game({.settingsFile = settings.path.string()});
  ASSERT_TRUE(game.signedIn());
  StartRun(game);
  StepsRight(game, 3);
  StepWrong(game);
  ASSERT_TRUE(ContinuePopup::Instance()->gameObject()->activeSelf());
  EXPECT_EQ(ContinuePopup::Instance()->textCoinPrice->text, "60");
  Counted requests;
  ASSERT_TRUE(game.Click(kContinueCoin));
  game.Frames(2);
  EXPECT_EQ(requests[kScriptPath], 0);
  EXPECT_FALSE(gm()->isRevive);
  EXPECT_EQ(game.State()["toast"], "Not enough coins.");
  EXPECT_BALANCES_AGREE(game, 55, 3);
}

// Without the rules (a server that sends none), nothing that needs an
// amount is offered: the continue's coin button, the ticket purchase and the
// result's ad stay hidden, and a call that reaches them anyway sends nothing.
TEST(ServerAmountsTest, WithoutTheServersRulesNothingThatNeedsAnAmountIsOffered) {
  GameHarness game;
  DataManager::Instance()->rules.reset();
  DataManager::Instance()->coin(500);
  ASSERT_TRUE(game.Click(kCoinShopButton));
  EXPECT_FALSE(game.Find(kPurchase)->activeSelf());
  {
    Counted requests;
    CoinShopPopup::Instance()->OnClickPurchaseFeverTicket();
    game.Frames(2);
    EXPECT_EQ(requests[kScriptPath], 0);
  }
  CoinShopPopup::Instance()->Close();
  game.Frames(1);
  StartRun(game);
  StepsRight(game, 3);
  StepWrong(game);
  ASSERT_TRUE(ContinuePopup::Instance()->gameObject()->activeSelf());
  EXPECT_FALSE(game.Find(kContinueCoin)->activeSelf());
  Counted requests;
  ContinuePopup::Instance()->OnClickCoin();
  game.Frames(1);
  EXPECT_FALSE(gm()->isRevive);
  EXPECT_EQ(requests[kScriptPath], 0);
}

}  // namespace
}  // namespace chroma::testing
