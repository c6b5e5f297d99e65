// The analytics events of the lobby and the run, each at its moment, on the
// booted game: what a player's press records, in order, and what it does
// not.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Analytics.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

void StartRun(GameHarness& game) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
}

// A wrong colour, then the second the continue popup waits for.
void Die(GameHarness& game) {
  GameManager* gm = GameManager::Instance();
  gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
  game.Advance(1.1f);
}

// A run to its result popup: no continue taken.
void RunToResult(GameHarness& game) {
  StartRun(game);
  Die(game);
  ContinuePopup::Instance()->Close();
  game.Frames(2);
}

// The rewarded ad on screen to the end of its countdown, then closed; its
// result follows a second later.
void WatchRewardedAd(GameHarness& game) {
  game.Advance(7);
  auto* house = dynamic_cast<HouseAdNetwork*>(&AdNetwork::Get());
  ASSERT_NE(house, nullptr);
  ASSERT_TRUE(house->PressClose());
  game.Advance(1.5f);
}

void SetCoinRewardDue(bool due) {
  const auto now = TimeManager::Instance()->currentTime();
  DataManager::Instance()->coinRewardTime = due ? now - std::chrono::seconds(1) : now + std::chrono::hours(1);
}

TEST(AnalyticsEventsTest, TheBootRecordsInitOnce) {
  // The harness's recording sink is installed before the boot, so the boot's
  // own events are in it.
  GameHarness game;
  game.Advance(2);
  EXPECT_EQ(game.services().analytics().Names(), std::vector<std::string>{"Init"});
}

TEST(AnalyticsEventsTest, EachPressRecordsItsEventsInOrder) {
  struct Case {
    const char* what;
    std::function<void(GameHarness&)> act;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"free coins due", [](GameHarness& g) {
         SetCoinRewardDue(true);
         g.Click("Canvas/Lobby/Menu/CoinRewardButton");
       }, {"CoinAD"}},
      {"free coins not due yet", [](GameHarness& g) {
         SetCoinRewardDue(false);
         g.Click("Canvas/Lobby/Menu/CoinRewardButton");
       }, {}},
      {"fever without a ticket, ad watched", [](GameHarness& g) {
         DataManager::Instance()->feverTicket(0);
         StartRun(g);
         g.Click("Canvas/HUD/FeverButton");
         WatchRewardedAd(g);
       }, {"FeverAD", "FeverStart"}},
      {"fever with a ticket", [](GameHarness& g) {
         DataManager::Instance()->feverTicket(1);
         StartRun(g);
         g.Click("Canvas/HUD/FeverButton");
       }, {"FeverStart"}},
      {"continue by ad", [](GameHarness& g) {
         StartRun(g);
         Die(g);
         g.Click("Canvas/ContinuePopup/Panel/AdButton");
       }, {"ReviveAD"}},
      {"result's coin bonus", [](GameHarness& g) {
         RunToResult(g);
         g.Click("Canvas/ResultPopup/Panel/RewardAdButton");
       }, {"ResultCoinAD"}},
      // The full-screen ad comes with every third result.
      {"three results", [](GameHarness& g) {
         for (int run = 0; run < ResultPopup::FULLSCREEN_AD_RESULTS; ++run) {
           RunToResult(g);
           if (run + 1 < ResultPopup::FULLSCREEN_AD_RESULTS) {
             ResultPopup::Instance()->Close();
             g.Advance(2);
           }
         }
       }, {"FullScreenAD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness game;
    MemoryAnalytics& recorded = game.services().analytics();
    recorded.Clear();
    c.act(game);
    EXPECT_EQ(recorded.Names(), c.events);
  }
}

}  // namespace
}  // namespace chroma::testing
