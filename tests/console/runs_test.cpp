// Scores on the boards as support sees and changes them: a banned player's
// score leaves the boards while the ban lasts, the player's checked runs are
// listed with their check, and a best score removed with a reason gives way
// to the player's next run.
#include "ConsoleFixture.h"
#include "runcore/Bot.h"
#include "server/core/RunReplay.h"

namespace chroma::server::testing {
namespace {

class BoardChanges : public ConsoleTest {
 protected:
  std::string PlayerPath(const Player& p, const std::string& what = "") {
    return "/admin/v1/players/" + p.accountId + (what.empty() ? "" : "/" + what);
  }
  std::vector<std::string> Board(const Player& asker) {
    auto r = Game("/v1/leaderboard", {{"StatisticName", "Score"}, {"MaxResultsCount", 10}}, asker.token);
    std::vector<std::string> ids;
    for (const auto& e : r.doc["Leaderboard"]) ids.push_back(e["AccountId"]);
    return ids;
  }
  // A run from a fresh ticket, dying on the given step; sent with its score.
  std::string PlayedBest(const Player& p, int wrongEvery, int* score) {
    auto ticket = Script(p, "StartRun")["result"];
    runcore::RunSetup setup;
    setup.seed = std::stoull(ticket["Seed"].get<std::string>(), nullptr, 16);
    auto core = runcore::testing::PlayBot(setup, {.wrongEvery = wrongEvery});
    clock_.Advance(std::chrono::minutes(5));
    *score = core.outcome().score;
    auto bytes = runcore::EncodeRecord(core.record()).value();
    auto env = Script(p, "NewBestScore",
                      {{"score", *score}, {"run", ticket["RunId"]}, {"ticket", ticket["Signature"]},
                       {"record", EncodeBase64(bytes)}});
    EXPECT_TRUE(env["logs"].empty()) << env.dump();
    return ticket["RunId"];
  }
};

TEST_P(BoardChanges, ABannedPlayersScoreLeavesTheBoardsUntilTheUnban) {
  Op support = Operator("sup", "support");
  Player cheat = SignIn("cheat"), fair = SignIn("fair");
  Script(cheat, "NewBestScore", {{"score", 900}});
  Script(fair, "NewBestScore", {{"score", 200}});
  ASSERT_EQ(Board(fair), (std::vector<std::string>{cheat.accountId, fair.accountId}));

  ASSERT_EQ(Admin("POST", PlayerPath(cheat, "ban"), {{"Reason", "forged scores"}}, &support).status, 200);
  EXPECT_EQ(Board(fair), (std::vector<std::string>{fair.accountId}));
  EXPECT_EQ(Script(fair, "Login")["result"]["Rank"], 0);
  // Also when the ranks are built again from the store (a restart).
  ASSERT_TRUE(backend_->LoadRanks());
  EXPECT_EQ(Board(fair), (std::vector<std::string>{fair.accountId}));
  auto board = Admin("GET", "/admin/v1/leaderboard?start=0&count=10", {}, &support);
  EXPECT_EQ(board.doc["Ranked"], 1) << board.body;

  ASSERT_EQ(Admin("POST", PlayerPath(cheat, "unban"), {{"Reason", "appeal upheld"}}, &support).status, 200);
  EXPECT_EQ(Board(fair), (std::vector<std::string>{cheat.accountId, fair.accountId}));
}

TEST_P(BoardChanges, ARemovedBestScoreGivesWayToThePlayersNextRunAndIsAudited) {
  Op support = Operator("sup", "support");
  Op viewer = Operator("view", "viewer");
  Player p = SignIn("climber");
  int high = 0, low = 0;
  std::string best = PlayedBest(p, 60, &high);
  std::string next = PlayedBest(p, 20, &low);
  ASSERT_GT(high, low);

  auto runs = Admin("GET", PlayerPath(p, "runs"), {}, &viewer);
  ASSERT_EQ(runs.status, 200) << runs.body;
  ASSERT_EQ(runs.doc["Runs"].size(), 2u);
  EXPECT_EQ(runs.doc["Runs"][0]["RunId"], next);
  EXPECT_EQ(runs.doc["Runs"][0]["Result"], "accepted");
  EXPECT_EQ(runs.doc["Runs"][1]["Best"], true);
  EXPECT_EQ(Admin("POST", PlayerPath(p, "remove-score"), {{"Reason", "x"}}, &viewer).code(), 1100);

  auto removed = Admin("POST", PlayerPath(p, "remove-score"), {{"Reason", "bot play"}}, &support);
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(removed.doc["RemovedRun"], best);
  EXPECT_EQ(removed.doc["Score"], low);
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], low);
  auto entry = Game("/v1/leaderboard", {{"StatisticName", "Score"}}, p.token).doc["Leaderboard"][0];
  EXPECT_EQ(entry["StatValue"], low);
  EXPECT_EQ(entry["RunId"], next);
  EXPECT_EQ(Game("/v1/replay", {{"RunId", best}}, p.token).code(), 1078) << "a removed run is not shown";
  auto audit = AuditRows(p.accountId).front();
  EXPECT_EQ(audit.action, "player.remove-score");
  EXPECT_EQ(audit.reason, "bot play");
  EXPECT_EQ(json::parse(audit.before)["Score"], high);
  runs = Admin("GET", PlayerPath(p, "runs"), {}, &viewer);
  EXPECT_EQ(runs.doc["Runs"][1]["Removed"]["Reason"], "bot play");

  // The last run goes too: no score, off the board; then nothing to remove.
  ASSERT_EQ(Admin("POST", PlayerPath(p, "remove-score"), {{"Reason", "bot play"}}, &support).status, 200);
  EXPECT_TRUE(Board(p).empty());
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], 0);
  EXPECT_EQ(Admin("POST", PlayerPath(p, "remove-score"), {{"Reason", "again"}}, &support).code(), 1002);
}

CHROMA_CONSOLE_SUITE(BoardChanges);

}  // namespace
}  // namespace chroma::server::testing
