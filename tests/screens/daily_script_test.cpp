// The sample script tests/screens/daily_new_player.jsonl, run by the driver
// on the booted game: a new player's day's reward and its ad bonus, three
// runs, and the play-count mission, each step checked in its state line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/ScriptRunner.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

TEST(DailyScript, ANewPlayerTakesTheDaysRewardItsBonusAndThePlayCountMission) {
  std::ifstream file(std::string(CHROMA_SOURCE_DIR) + "/tests/screens/daily_new_player.jsonl");
  ASSERT_TRUE(file) << "tests/screens/daily_new_player.jsonl";
  std::stringstream script;
  script << file.rdbuf();

  GameHarness game(4, true);
  std::ostringstream out, err;
  std::istringstream in(script.str());
  driver::ScriptRunner runner(out);
  ASSERT_EQ(runner.Run(in, err), 0) << err.str();
  std::vector<json> lines;
  std::istringstream printed(out.str());
  for (std::string l; std::getline(printed, l);) lines.push_back(json::parse(l));
  ASSERT_EQ(lines.size(), 5u) << out.str();

  // The calendar of a new player: the first day is today.
  const json& opened = lines[0];
  EXPECT_EQ(opened["screens"], json::array({"DailyRewardPopup"}));
  EXPECT_EQ(opened["dailyReward"]["claim"], "reward");
  EXPECT_EQ(opened["dailyReward"]["cells"][0]["today"], true);
  EXPECT_EQ(opened["dailyReward"]["cells"][0]["claimed"], false);
  const int coin = opened["profile"]["coin"];

  // The day's reward: the stamp, then the bonus offered.
  const json& day = lines[1]["dailyReward"];
  EXPECT_EQ(day["claim"], "ad");
  EXPECT_EQ(day["cells"][0]["claimAnimated"], true);
  EXPECT_EQ(day["cells"][0]["bonusToday"], true);
  EXPECT_EQ(lines[1]["profile"]["coin"], coin + 100);

  // Its bonus after the ad: nothing left to claim today.
  const json& bonus = lines[2]["dailyReward"];
  EXPECT_EQ(bonus["claim"], "none");
  EXPECT_EQ(bonus["cells"][0]["bonusClaimed"], true);
  EXPECT_EQ(bonus["cells"][0]["bonusAnimated"], true);
  EXPECT_EQ(lines[2]["profile"]["coin"], coin + 150);

  // Three runs later the play-count mission is complete.
  const json& missions = lines[3];
  EXPECT_EQ(missions["screens"], json::array({"DailyMissionPopup"}));
  EXPECT_EQ(missions["profile"]["missionPlay"], 3);
  const json& play = missions["dailyMission"]["cells"][0];
  EXPECT_EQ(play["kind"], "PlayCount");
  EXPECT_EQ(play["progress"], "3/3");
  EXPECT_EQ(play["claimable"], true);
  EXPECT_EQ(missions["dailyMission"]["cells"][4]["claimable"], true);  // the day's reward is taken
  const int before = missions["profile"]["coin"];

  // Claimed: the stamp on that cell, the reward confirmed, the bonus counts it.
  const json& claimed = lines[4];
  EXPECT_EQ(claimed["screens"], json::array({"DailyMissionPopup", "RewardConfirmPopup"}));
  EXPECT_EQ(claimed["dailyMission"]["cells"][0]["stamp"], "animated");
  EXPECT_EQ(claimed["dailyMission"]["cells"][0]["claimed"], true);
  EXPECT_EQ(claimed["dailyMission"]["cells"][5]["progress"], "1/5");
  EXPECT_EQ(claimed["profile"]["coin"], before + 50);
}

}  // namespace
}  // namespace chroma::testing
