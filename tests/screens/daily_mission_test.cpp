// The daily missions screen on the booted game against the embedded backend:
// the targets met exactly or one short, claims the backend refuses, the
// daily-reward mission before and after the day's reward, the all-missions
// bonus before and after the other five, the Ad mission through a rewarded
// ad, and the stamp that plays on the claimed cell only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/ads/RewardConfirmPopup.h"
#include "game/framework/AlertPopup.h"
#include "game/screens/DailyMissionCell.h"
#include "game/screens/DailyMissionPopup.h"
#include "game/screens/DailyRewardPopup.h"
#include "screens/DailyFixture.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

class DailyMissionTest : public DailyFixture {
 protected:
  // Presses the cell's claim button when it is shown (a hidden button takes
  // no press), then lets the reply arrive.
  void PressClaim(int index) {
    if (MissionCell(index)["claimButton"] == true) ASSERT_TRUE(game.Click(MissionClaimPath(index)));
    Settle();
  }
  // A claim the backend accepts, with its confirmation closed again.
  void Claim(int index) {
    ASSERT_EQ(MissionCell(index)["claimable"], true) << MissionCell(index);
    PressClaim(index);
    ASSERT_EQ(MissionCell(index)["claimed"], true);
    RewardConfirmPopup::Instance()->Close();
  }
  void ClaimTodaysReward() {
    OpenCalendar();
    ASSERT_TRUE(game.Click(kClaimButton));
    Settle();
    DailyRewardPopup::Instance()->Close();
  }
};

TEST_F(DailyMissionTest, CountersShowTheirProgressAndOfferTheClaimExactlyAtTheTarget) {
  const struct {
    int index;
    std::function<void(int)> set;
    int counter;
    const char* progress;
    bool claimable;
  } cases[] = {
      {0, [](int v) { Dm()->missionPlay(v); }, 2, "2/3", false},
      {0, [](int v) { Dm()->missionPlay(v); }, 3, "3/3", true},
      {1, [](int v) { Dm()->missionScore(v); }, 499, "499/500", false},
      {1, [](int v) { Dm()->missionScore(v); }, 500, "500/500", true},
      {1, [](int v) { Dm()->missionScore(v); }, 1234, "500/500", true},
      {2, [](int v) { Dm()->missionFever(v); }, 0, "0/1", false},
      {2, [](int v) { Dm()->missionFever(v); }, 1, "1/1", true},
  };
  OpenMissions();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.counter));
    c.set(c.counter);
    DailyMissionPopup::Instance()->Close();
    OpenMissions();
    const json cell = MissionCell(c.index);
    EXPECT_EQ(cell["progress"], c.progress);
    EXPECT_EQ(cell["claimButton"], c.claimable);
    EXPECT_EQ(cell["claimed"], false);
    if (!c.claimable) {
      // One short: a press from code sends nothing either.
      Counted requests;
      DailyMissionPopup::Instance()->listMission.at(static_cast<size_t>(c.index))->OnClickMissionClear();
      Settle();
      EXPECT_EQ(requests[kScriptPath], 0);
    }
  }
}

TEST_F(DailyMissionTest, EachCounterIsClaimedOnceAtItsTargetAndPaysTheBackendsReward) {
  Dm()->missionPlay(3);
  Dm()->missionScore(500);
  Dm()->missionFever(1);
  OpenMissions();
  const struct {
    int index;
    int reward;
  } cases[] = {{0, 50}, {1, 100}, {2, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const int before = Dm()->coin();
    analytics.Clear();
    Claim(c.index);
    EXPECT_EQ(Dm()->coin(), before + c.reward);
    ASSERT_EQ(analytics.Names(), std::vector<std::string>{"DailyMission"});
    EXPECT_EQ(analytics.Events()[0].parameters.at(0), (AnalyticsParameter{"MissionIndex", c.index}));
    // A second press of a claimed mission sends nothing.
    Counted requests;
    PressClaim(c.index);
    DailyMissionPopup::Instance()->listMission.at(static_cast<size_t>(c.index))->OnClickMissionClear();
    Settle();
    EXPECT_EQ(requests[kScriptPath], 0);
  }
}

TEST_F(DailyMissionTest, AClaimTheBackendRefusesLeavesTheCellAsItWas) {
  // The profile believes a claim is due that the backend has no ground for:
  // the day's reward taken (the backend has none), the other five claimed
  // (the backend has none).
  const struct {
    const char* name;
    int index;
    std::function<void()> believe;
  } cases[] = {
      {"DailyCheck", 4, [] { Dm()->userDailyRewardData.Time = TimeManager::Instance()->currentTime(); }},
      {"All", 5, [] { Dm()->dailyMission->MissionClear.assign(5, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.believe();
    OpenMissions();
    const json before = game.State()["dailyMission"];
    ASSERT_EQ(before["cells"][c.index]["claimable"], true);
    const int coin = Dm()->coin();
    const auto mission = *Dm()->dailyMission;
    Counted requests;
    PressClaim(c.index);
    EXPECT_EQ(requests[kScriptPath], 1);
    EXPECT_EQ(game.State()["dailyMission"], before);
    EXPECT_EQ(Dm()->coin(), coin);
    EXPECT_EQ(Dm()->dailyMission->MissionClear, mission.MissionClear);
    EXPECT_EQ(Dm()->dailyMission->MissionAll, mission.MissionAll);
    // No reward confirmation: the alert says why, with the server's balances.
    EXPECT_EQ(game.State()["screens"], json::array({"DailyMissionPopup", "AlertPopup"}));
    BaseUI<AlertPopup>::Instance()->Close();
    DailyMissionPopup::Instance()->Close();
  }
}

TEST_F(DailyMissionTest, TheDailyRewardMissionWaitsForTheDaysReward) {
  OpenMissions();
  EXPECT_EQ(MissionCell(4)["progress"], "0/1");
  EXPECT_EQ(MissionCell(4)["claimButton"], false);
  {
    Counted requests;
    DailyMissionPopup::Instance()->listMission.at(4)->OnClickMissionClear();
    Settle();
    EXPECT_EQ(requests[kScriptPath], 0);
  }
  DailyMissionPopup::Instance()->Close();

  ClaimTodaysReward();
  OpenMissions();
  EXPECT_EQ(MissionCell(4)["progress"], "1/1");
  Claim(4);
  EXPECT_EQ(Dm()->dailyMission->MissionClear.at(4), 1);
}

TEST_F(DailyMissionTest, TheAdMissionIsClaimedAfterTheWholeRewardedAd) {
  OpenMissions();
  EXPECT_EQ(MissionCell(3)["ad"], true);
  EXPECT_EQ(MissionCell(3)["reward"], DailyMissionCell::RewardText(eDailyMissionType::Ad)) << "what the ad pays";
  EXPECT_EQ(MissionCell(3)["progress"], "0/1");
  ASSERT_EQ(MissionCell(3)["claimable"], true);

  // Closed before its end: no reward, no claim.
  {
    Counted requests;
    PressClaim(3);
    FinishRewardedAd(false);
    EXPECT_EQ(requests[kScriptPath], 1) << "the ad\'s view ticket alone: no claim";
    EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyMissionAD"});
    EXPECT_EQ(MissionCell(3)["claimable"], true);
  }

  analytics.Clear();
  const int before = Dm()->coin();
  PressClaim(3);
  EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyMissionAD"});
  FinishRewardedAd(true);
  ASSERT_EQ(analytics.Names(), (std::vector<std::string>{"DailyMissionAD", "DailyMission"}));
  EXPECT_EQ(analytics.Events()[1].parameters.at(0), (AnalyticsParameter{"MissionIndex", 3}));
  EXPECT_EQ(Dm()->coin(), before + 100);
  const json cell = MissionCell(3);
  EXPECT_EQ(cell["progress"], "1/1");
  EXPECT_EQ(cell["claimButton"], false);
  EXPECT_EQ(cell["stamp"], "animated");
}

// A rewarded ad watched to its reward anywhere (here the lobby's free coins)
// counts for the ad mission: its claim pays at once, with no second ad; one
// closed early counts nothing.
TEST_F(DailyMissionTest, ARewardedAdWatchedAnywhereTodayCountsForTheAdMission) {
  ASSERT_EQ(Dm()->missionAd(), 0);
  ASSERT_TRUE(game.Click("Canvas/Lobby/Menu/CoinRewardButton"));
  FinishRewardedAd(false);
  EXPECT_EQ(Dm()->missionAd(), 0) << "closed before its reward";
  ASSERT_TRUE(game.Click("Canvas/Lobby/Menu/CoinRewardButton"));
  FinishRewardedAd(true);
  EXPECT_EQ(Dm()->missionAd(), 1);
  if (RewardConfirmPopup::Instance()->gameObject()->activeSelf()) RewardConfirmPopup::Instance()->Close();

  OpenMissions();
  EXPECT_EQ(MissionCell(3)["progress"], "1/1");
  EXPECT_EQ(MissionCell(3)["ad"], false) << "no ad is asked for any more";
  analytics.Clear();
  Counted requests;
  const int before = Dm()->coin();
  PressClaim(3);
  EXPECT_FALSE(dynamic_cast<HouseAdNetwork&>(AdNetwork::Get()).HasOverlay());
  EXPECT_EQ(requests[kScriptPath], 1);
  EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyMission"});
  EXPECT_EQ(Dm()->dailyMission->MissionClear.at(3), 1);
  EXPECT_EQ(Dm()->coin(), before + 100);
}

TEST_F(DailyMissionTest, TheBonusOpensOnlyAfterTheOtherFiveAndOnlyTheClaimedCellStamps) {
  Dm()->missionPlay(3);
  Dm()->missionScore(500);
  Dm()->missionFever(1);
  ClaimTodaysReward();
  OpenMissions();
  for (int index : {0, 1, 4}) Claim(index);
  DailyMissionCell* ad = DailyMissionPopup::Instance()->listMission.at(3);
  ad->AdSuccess(game.AdView(protocol::AdPlacement::DailyMission));
  Settle();
  RewardConfirmPopup::Instance()->Close();

  // Four of five: the bonus cannot be claimed yet.
  EXPECT_EQ(MissionCell(5)["progress"], "4/5");
  EXPECT_EQ(MissionCell(5)["claimButton"], false);
  {
    Counted requests;
    DailyMissionPopup::Instance()->listMission.at(5)->OnClickMissionClear();
    Settle();
    EXPECT_EQ(requests[kScriptPath], 0);
  }

  // Reopened, every claimed cell shows its stamp still; none plays.
  DailyMissionPopup::Instance()->Close();
  OpenMissions();
  for (int index : {0, 1, 3, 4}) EXPECT_EQ(MissionCell(index)["stamp"], "static") << index;

  // The fifth claim: only its own cell plays the stamp, the bonus counts it
  // at once and offers its claim.
  PressClaim(2);
  RewardConfirmPopup::Instance()->Close();
  const json cells = game.State()["dailyMission"]["cells"];
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(cells[index]["stamp"], index == 2 ? "animated" : index == 5 ? "none" : "static");
  }
  EXPECT_EQ(cells[5]["progress"], "5/5");
  EXPECT_EQ(cells[5]["claimable"], true);

  const int before = Dm()->coin();
  Claim(5);
  EXPECT_EQ(Dm()->coin(), before + 150);
  EXPECT_TRUE(Dm()->dailyMission->MissionAll);
  EXPECT_EQ(MissionCell(5)["stamp"], "animated");
  EXPECT_EQ(MissionCell(2)["stamp"], "animated");  // from its own claim, until the next opening
}

}  // namespace
}  // namespace chroma::testing
