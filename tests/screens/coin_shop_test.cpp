// The coin shop on the booted game: the gates of its three buttons (reward
// times, the 100-coin threshold), what the backend's answers change, the
// balances following changes made elsewhere, its countdowns, and the
// commented script in which a new player earns and spends a fever ticket.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/driver/ScriptRunner.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/framework/UIManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Analytics.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/screens/CoinShopPopup.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kCoinShopButton = "Canvas/Lobby/CoinShopButton";
constexpr const char* kCoinReward = "Canvas/CoinShopPopup/BackGround/CoinReward/CoinRewardButton";
constexpr const char* kFeverReward = "Canvas/CoinShopPopup/BackGround/FeverReward/FeverRewardButton";
constexpr const char* kPurchase = "Canvas/CoinShopPopup/BackGround/FeverTicketPurchase/PurchaseButton";
constexpr const char* kLobbyCoinReward = "Canvas/Lobby/Menu/CoinRewardButton";
constexpr const char* kScriptPath = "/v1/scripts/run";

// Records the analytics events of one test.
struct Recorded {
  MemoryAnalytics events;
  IAnalyticsService* previous = &Analytics::Get();
  Recorded() { Analytics::Set(&events); }
  ~Recorded() { Analytics::Set(previous); }
  size_t operator[](const char* name) const { return events.Count(name); }
};

HouseAdNetwork& House() { return dynamic_cast<HouseAdNetwork&>(AdNetwork::Get()); }

// The shown rewarded ad watched to its end and closed; the reward's script
// and its reply follow.
void WatchRewardedAd(GameHarness& game) {
  ASSERT_TRUE(AdsManager::Instance()->isRewardedShowing());
  House().FinishCountdown();
  game.Frames(1);
  ASSERT_TRUE(House().PressClose());
  game.Advance(1.2f);
  game.Frames(2);
}

std::vector<std::string> Screens(const GameHarness& game) {
  return game.State()["screens"].get<std::vector<std::string>>();
}

bool IsCountdown(const json& text, const char* hours) {
  return text.is_string() && std::regex_match(text.get<std::string>(), std::regex(std::string(hours) + ":59:\\d\\d"));
}

TEST(CoinShopTest, EachButtonWaitsForItsTimeAndWorksFromThatVeryMoment) {
  struct Case {
    const char* what;
    const char* button;
    protocol::DateTime DataManager::*rewardTime;
    milliseconds fromNow;
    bool adShown;
    size_t coinAd;
  };
  const Case cases[] = {
      {"coin shop, coins, 1 ms early", kCoinReward, &DataManager::coinRewardTime, milliseconds(1), false, 0},
      {"coin shop, coins, on time", kCoinReward, &DataManager::coinRewardTime, milliseconds(0), true, 0},
      {"coin shop, ticket, 1 ms early", kFeverReward, &DataManager::feverRewardTime, milliseconds(1), false, 0},
      {"coin shop, ticket, on time", kFeverReward, &DataManager::feverRewardTime, milliseconds(0), true, 0},
      {"lobby, coins, 1 ms early", kLobbyCoinReward, &DataManager::coinRewardTime, milliseconds(1), false, 0},
      {"lobby, coins, on time", kLobbyCoinReward, &DataManager::coinRewardTime, milliseconds(0), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness game;
    Recorded analytics;
    if (std::string(c.button) != kLobbyCoinReward) ASSERT_TRUE(game.Click(kCoinShopButton));
    DataManager::Instance()->*c.rewardTime = TimeManager::Instance()->currentTime() + c.fromNow;
    ASSERT_TRUE(game.Click(c.button));
    game.Frames(1);
    EXPECT_EQ(AdsManager::Instance()->isRewardedShowing(), c.adShown);
    EXPECT_EQ(game.State()["toast"], "") << "an early press says nothing";
    EXPECT_EQ(analytics["CoinAD"], c.coinAd);
  }
}

TEST(CoinShopTest, TheTicketIsAskedForFromExactlyOneHundredCoinsAndARefusalChangesNothing) {
  struct Case {
    const char* what;
    bool backendHasTheCoins;  // the free coin reward claimed first: 100 on the backend
    int shownCoins;
    int requests;
    int coinAfter;
    int ticketsAfter;
    bool confirmed;
    size_t logged;
  };
  const Case cases[] = {
      {"exactly the price", true, 100, 1, 0, 1, true, 1},
      {"one coin short", true, 99, 0, 99, 0, false, 0},
      // The refusal carries the server's balance, which replaces the shown one.
      {"the backend refuses", false, 100, 1, 0, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness game;
    if (c.backendHasTheCoins) {
      ServerManager::Instance()->SendCoinReward(game.AdView(protocol::AdPlacement::TimeRewardCoin));
      game.Frames(2);
      ASSERT_EQ(DataManager::Instance()->coin(), 100);
    }
    DataManager::Instance()->coin(c.shownCoins);
    ASSERT_TRUE(game.Click(kCoinShopButton));
    Recorded analytics;
    Counted requests;
    ASSERT_TRUE(game.Click(kPurchase));
    game.Frames(2);
    EXPECT_EQ(requests[kScriptPath], c.requests);
    EXPECT_EQ(analytics["purchase_feverticket"], c.logged);
    EXPECT_EQ(DataManager::Instance()->coin(), c.coinAfter);
    EXPECT_EQ(DataManager::Instance()->feverTicket(), c.ticketsAfter);
    const json shop = game.State()["coinShop"];
    EXPECT_EQ(shop["coin"], std::to_string(c.coinAfter));
    EXPECT_EQ(shop["feverTicket"], std::to_string(c.ticketsAfter));
    // No busy indicator is left behind, only a granted ticket is confirmed,
    // and a refusal says why.
    const std::vector<std::string> want =
        c.confirmed      ? std::vector<std::string>{"CoinShopPopup", "RewardConfirmPopup"}
        : c.requests > 0 ? std::vector<std::string>{"CoinShopPopup", "AlertPopup"}
                         : std::vector<std::string>{"CoinShopPopup"};
    EXPECT_EQ(Screens(game), want);
  }
}

TEST(CoinShopTest, BalancesChangedElsewhereShowAtOnceAndOpeningLogsEachTime) {
  GameHarness game;
  Recorded analytics;
  ASSERT_TRUE(game.Click(kCoinShopButton));
  DataManager::Instance()->coin(321);
  DataManager::Instance()->feverTicket(4);
  EXPECT_EQ(game.State()["coinShop"]["coin"], "321");
  EXPECT_EQ(game.State()["coinShop"]["feverTicket"], "4");

  // Changed while closed: the labels follow too, and opening again counts.
  CoinShopPopup::Instance()->Close();
  DataManager::Instance()->coin(7);
  ASSERT_TRUE(game.Click(kCoinShopButton));
  EXPECT_EQ(game.State()["coinShop"]["coin"], "7");
  EXPECT_EQ(analytics["open_coinshop"], 2u);
}

TEST(CoinShopTest, ACountdownTicksInRealTimeAndEndsWithTheClaimMark) {
  GameHarness game;
  ASSERT_TRUE(game.Click(kCoinShopButton));
  auto* dm = DataManager::Instance();
  dm->coinRewardTime = TimeManager::Instance()->currentTime() + milliseconds(2600);
  dm->feverRewardTime = TimeManager::Instance()->currentTime() + std::chrono::minutes(90);
  CoinShopPopup::Instance()->SetTimer();
  const struct {
    const char* coinTime;
    bool coinClaim;
  } ticks[] = {{"3s", false}, {"2s", false}, {"1s", false}, {nullptr, true}};
  for (const auto& t : ticks) {
    const json shop = game.State()["coinShop"];
    EXPECT_EQ(shop["coinTime"], t.coinTime ? json(t.coinTime) : json(nullptr));
    EXPECT_EQ(shop["coinClaim"], t.coinClaim);
    EXPECT_EQ(shop["feverClaim"], false);
    EXPECT_TRUE(std::regex_match(shop["feverTime"].get<std::string>(), std::regex("1:(30:00|29:5\\d)")))
        << shop["feverTime"];
    game.Advance(1.05f);
  }
}

TEST(CoinShopTest, RewardsClaimedHereRestartTheLobbysCountdownsAgainstTheNewTimes) {
  GameHarness game;
  const json before = game.State()["lobby"];
  ASSERT_EQ(before["coinReward"]["look"], "ready");
  ASSERT_EQ(before["badges"]["coinShopFever"], true);

  ASSERT_TRUE(game.Click(kCoinShopButton));
  ASSERT_TRUE(game.Click(kCoinReward));
  game.Frames(1);
  WatchRewardedAd(game);
  RewardConfirmPopup::Instance()->Close();
  game.Advance(1);  // the next rewarded ad loads
  ASSERT_TRUE(game.Click(kFeverReward));
  game.Frames(1);
  WatchRewardedAd(game);

  const json s = game.State();
  EXPECT_EQ(s["profile"]["coin"], 100);
  EXPECT_EQ(s["profile"]["feverTicket"], 1);
  const json& lobby = s["lobby"];
  EXPECT_EQ(lobby["coinReward"], json({{"look", "cooling"}, {"ad", false}, {"toolTip", false},
                                       {"time", lobby["coinReward"]["time"]}}));
  EXPECT_TRUE(IsCountdown(lobby["coinReward"]["time"], "3")) << lobby;
  EXPECT_EQ(lobby["badges"]["coinReward"], false);
  EXPECT_EQ(lobby["badges"]["coinShopFever"], false);
  const json& shop = s["coinShop"];
  EXPECT_EQ(shop["coinClaim"], false);
  EXPECT_TRUE(IsCountdown(shop["coinTime"], "3")) << shop;
  EXPECT_EQ(shop["feverClaim"], false);
  EXPECT_TRUE(IsCountdown(shop["feverTime"], "7")) << shop;

  // Both go on ticking, once a real second.
  game.Advance(2.05f);
  EXPECT_NE(game.State()["lobby"]["coinReward"]["time"], lobby["coinReward"]["time"]);
  EXPECT_NE(game.State()["coinShop"]["feverTime"], shop["feverTime"]);
}

// The commented script of tests/screens/: each step of a new player's way
// from the free coins to a fever ticket spent in a run, in its state lines.
TEST(CoinShopTest, TheScriptClaimsTheFreeCoinsBuysATicketAndSpendsItInTheNextRun) {
  std::ifstream file(std::string(CHROMA_SOURCE_DIR) + "/tests/screens/coin_shop_ticket_run.jsonl");
  ASSERT_TRUE(file);
  std::stringstream script;
  script << file.rdbuf();
  GameHarness game(3, true);
  std::ostringstream out, err;
  driver::ScriptRunner runner(out);
  ASSERT_EQ(runner.Run(script, err), 0) << err.str();

  std::vector<json> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);)
    if (json line = json::parse(l); line.contains("lobby")) lines.push_back(std::move(line));
  ASSERT_EQ(lines.size(), 7u) << out.str();

  // A new player in the lobby: no coins, the free coins ready, the free
  // ticket's badge on the coin shop's button.
  EXPECT_EQ(lines[0]["lobby"]["coin"], "0");
  EXPECT_EQ(lines[0]["lobby"]["coinReward"]["look"], "ready");
  EXPECT_EQ(lines[0]["lobby"]["badges"]["coinShopFever"], true);

  // The coin shop: nothing yet, both rewards claimable.
  const json& shop = lines[1]["coinShop"];
  EXPECT_EQ(shop["coin"], "0");
  EXPECT_EQ(shop["feverTicket"], "0");
  EXPECT_EQ(shop["coinClaim"], true);
  EXPECT_EQ(shop["feverClaim"], true);
  EXPECT_EQ(shop["coinTime"], nullptr);

  // The purchase with no coins does nothing.
  EXPECT_EQ(lines[2]["screens"], json::array({"CoinShopPopup"}));
  EXPECT_EQ(lines[2]["profile"]["feverTicket"], 0);

  // After the ad: the backend's coins, confirmed; the coin reward cools down
  // in the coin shop and in the lobby alike, the ticket stays claimable.
  EXPECT_EQ(lines[3]["screens"], json::array({"CoinShopPopup", "RewardConfirmPopup"}));
  EXPECT_EQ(lines[3]["coinShop"]["coin"], "100");
  EXPECT_EQ(lines[3]["coinShop"]["coinClaim"], false);
  EXPECT_TRUE(IsCountdown(lines[3]["coinShop"]["coinTime"], "3")) << lines[3]["coinShop"];
  EXPECT_EQ(lines[3]["coinShop"]["feverClaim"], true);
  EXPECT_EQ(lines[3]["lobby"]["coin"], "100");
  EXPECT_EQ(lines[3]["lobby"]["coinReward"]["look"], "cooling");
  EXPECT_EQ(lines[3]["lobby"]["badges"]["coinReward"], false);
  EXPECT_TRUE(IsCountdown(lines[3]["lobby"]["coinReward"]["time"], "3")) << lines[3]["lobby"];

  // One ticket for the hundred coins, confirmed.
  EXPECT_EQ(lines[4]["coinShop"]["coin"], "0");
  EXPECT_EQ(lines[4]["coinShop"]["feverTicket"], "1");
  EXPECT_EQ(lines[4]["profile"]["feverTicket"], 1);
  EXPECT_EQ(lines[4]["screens"], json::array({"CoinShopPopup", "RewardConfirmPopup"}));

  // The next run's fever button offers the ticket instead of the ad ...
  EXPECT_EQ(lines[5]["hud"]["shown"], true);
  EXPECT_EQ(lines[5]["hud"]["feverAd"], false);
  EXPECT_EQ(lines[5]["hud"]["feverTicket"], "x1");
  // ... and spends it on a fever.
  EXPECT_EQ(lines[6]["run"]["isFeverMode"], true);
  EXPECT_EQ(lines[6]["profile"]["feverTicket"], 0);
}

}  // namespace
}  // namespace chroma::testing
