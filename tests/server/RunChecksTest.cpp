// Runs the server checks by replaying their records, over HTTP on both
// stores: a ticket from "StartRun", a run played from its seed by the run
// core, its record sent with "EndRun", "NewBestScore" or "RewardCoin"; what
// is paid, what is refused with which code, and that a refusal pays nothing.
#include <sodium.h>

#include <functional>

#include "Harness.h"
#include "runcore/Bot.h"
#include "runcore/RunCore.h"
#include "server/config/ServerConfig.h"
#include "server/core/RunReplay.h"

namespace chroma::server::testing {
namespace {

using runcore::testing::BotStyle;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A run played from a ticket, as the game would send it.
struct PlayedRun {
  std::string runId;
  std::string ticket;  // the ticket's signature
  std::string record;  // base64
  runcore::RunRecord inputs;
  runcore::RunOutcome outcome;
};

std::string Base64(const std::vector<uint8_t>& bytes) { return EncodeBase64(bytes); }

// Dies on its 40th step and declines the continue: a finished run of a
// few hundred ticks with some coins.
const BotStyle kShortRun{.wrongEvery = 40};

class RunChecks : public ServerTest, public ::testing::WithParamInterface<Db> {
 protected:
  bool OnPostgres() const override { return GetParam() == Db::Postgres; }
  void Configure(ServerConfig& c) override {
    c.backend.scripts.verifyRuns = true;
    c.backend.scripts.missionTargets = {3, 60, 1};
    c.bodyLimit = 64 * 1024;
  }

  json Ticket(const Player& p) {
    auto env = Script(p, "StartRun");
    EXPECT_FALSE(Refused(env)) << env.dump();
    return env["result"];
  }

  // Plays a run from the ticket's seed and lets the server's clock pass the
  // run's game time, as a real run would.
  PlayedRun Play(const json& ticket, const BotStyle& style = kShortRun, uint64_t bot = 1) {
    runcore::RunSetup setup;
    setup.seed = std::stoull(ticket["Seed"].get<std::string>(), nullptr, 16);
    auto core = runcore::testing::PlayBot(setup, style, bot);
    auto bytes = runcore::EncodeRecord(core.record());
    EXPECT_TRUE(bytes.ok());
    clock_.Advance(milliseconds(int64_t{core.record().endTick} * 1000 / runcore::kTicksPerSecond + 1000));
    return {ticket["RunId"], ticket["Signature"], Base64(bytes.value()), core.record(), core.outcome()};
  }

  // The run's keys for a script's argument; with its record unless told not.
  static json With(json arg, const PlayedRun& run, bool record = true) {
    arg["run"] = run.runId;
    arg["ticket"] = run.ticket;
    if (record) arg["record"] = run.record;
    return arg;
  }

  HttpReply Call(const Player& p, const std::string& name, const json& arg) {
    return Post("/v1/scripts/run", {{"FunctionName", name}, {"FunctionParameter", arg}}, p.token);
  }

  int Score(const Player& p) { return Script(p, "Login")["result"]["Score"].get<int>(); }

  double Metric(const std::string& series) {
    auto page = MetricsPage().body;
    auto at = page.find(series + " ");
    return at == std::string::npos ? 0 : std::stod(page.substr(at + series.size() + 1));
  }
};

TEST_P(RunChecks, AReplayedRunPaysWhatItsReplayGivesOnceAndNamesTheRun) {
  auto p = SignIn("climber");
  auto run = Play(Ticket(p));
  ASSERT_TRUE(run.outcome.finished);
  ASSERT_GT(run.outcome.score, 0);
  ASSERT_GT(run.outcome.coins, 0);

  auto best = Call(p, "NewBestScore", With({{"score", run.outcome.score}}, run));
  ASSERT_EQ(best.status, 200) << best.body;
  EXPECT_EQ(best.doc["result"]["score"], run.outcome.score);
  EXPECT_EQ(best.doc["result"]["rank"], 0);
  // The record went with the score: the coins name the run alone.
  auto coins = Call(p, "RewardCoin", With({{"coin", run.outcome.coins}, {"AD", false}}, run, false));
  ASSERT_EQ(coins.status, 200) << coins.body;
  EXPECT_EQ(coins.doc["result"], run.outcome.coins);
  EXPECT_EQ(Balance(p, kCoins), run.outcome.coins);
  {
    auto tx = service_->store().Begin(store::TxMode::Read);
    auto ledger = tx->Ledger(p.accountId);
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0].reason, "RewardCoin");
    EXPECT_EQ(ledger[0].runId, run.runId);
  }

  // Each claim once; the run's own figures stay readable.
  EXPECT_EQ(Call(p, "NewBestScore", With({{"score", run.outcome.score}}, run, false)).doc["code"], 1073);
  EXPECT_EQ(Call(p, "RewardCoin", With({{"coin", run.outcome.coins}}, run, false)).doc["code"], 1073);
  EXPECT_EQ(Balance(p, kCoins), run.outcome.coins);
  auto ended = Call(p, "EndRun", With(json::object(), run, false));
  ASSERT_EQ(ended.status, 200) << ended.body;
  EXPECT_EQ(ended.doc["result"],
            (json{{"RunId", run.runId}, {"Score", run.outcome.score}, {"Coin", run.outcome.coins},
                  {"Fever", run.outcome.missions.fever}}));

  // The best run is kept: the board names it and its record can be watched.
  auto board = Post("/v1/leaderboard", {{"StatisticName", "Score"}, {"MaxResultsCount", 10}}, p.token);
  ASSERT_EQ(board.doc["Leaderboard"].size(), 1u);
  EXPECT_EQ(board.doc["Leaderboard"][0]["RunId"], run.runId);
  auto watcher = SignIn("watcher");
  for (const json& ask : {json{{"AccountId", p.accountId}}, json{{"RunId", run.runId}}}) {
    auto replay = Post("/v1/replay", ask, watcher.token);
    ASSERT_EQ(replay.status, 200) << replay.body;
    EXPECT_EQ(replay.doc["Record"], run.record);
    EXPECT_EQ(replay.doc["Score"], run.outcome.score);
    EXPECT_EQ(replay.doc["AccountId"], p.accountId);
  }
  EXPECT_EQ(Post("/v1/replay", {{"AccountId", watcher.accountId}}, watcher.token).doc["code"], 1078);

  EXPECT_EQ(Metric("chroma_run_checks_total{result=\"accepted\"}"), 1);
  EXPECT_EQ(Metric("chroma_run_checks_total{result=\"RunTicketUsed\"}"), 2);
}

// Every way a client could claim what it did not play, each on an account
// of its own: the status and code, and not a coin nor a point paid.
TEST_P(RunChecks, ForgedRunsAreRefusedWithTheirCodeAndPayNothing) {
  struct Forgery {
    const char* name;
    int status;
    int code;
    // Sends the forged call for player p; `other` is another account.
    std::function<HttpReply(const Player& p, const Player& other)> send;
  };
  auto score = [&](const Player& p, const PlayedRun& run, int delta) {
    return Call(p, "NewBestScore", With({{"score", run.outcome.score + delta}}, run));
  };
  auto reEncoded = [](const runcore::RunRecord& r) { return Base64(runcore::EncodeRecord(r).value()); };
  const Forgery forgeries[] = {
      {"score raised", 422, 1076,
       [&](const Player& p, const Player&) { return score(p, Play(Ticket(p)), 1); }},
      {"a coin more than the run took", 422, 1076,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         return Call(p, "RewardCoin", With({{"coin", run.outcome.coins + 1}, {"AD", false}}, run));
       }},
      {"two steps in one tick", 400, 1075,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         // Header, a step at tick 5, a second step at the same tick, the end
         // mark: the encoder would not write it, a forger can.
         run.record = Base64({'C', 'R', 0x01, 0x05, 0x00, 0xC0});
         return score(p, run, 0);
       }},
      {"inputs shifted by one: each step takes the next one's colour", 400, 1075,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         auto& in = run.inputs.inputs;
         for (size_t i = 0; i + 1 < in.size(); ++i) in[i].colour = in[i + 1].colour;
         run.record = reEncoded(run.inputs);
         return score(p, run, 0);
       }},
      {"ticket reused for a second record", 409, 1073,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         EXPECT_EQ(Call(p, "EndRun", With(json::object(), run)).status, 200);
         auto again = Play(json{{"RunId", run.runId}, {"Signature", run.ticket}, {"Seed", "0000000000000007"}});
         return score(p, again, 0);
       }},
      {"ticket reused after its record was refused", 409, 1073,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         auto truncated = run;
         truncated.record = run.record.substr(0, run.record.size() - 4);
         EXPECT_EQ(score(p, truncated, 0).status, 400);
         return score(p, run, 0);
       }},
      {"another account's ticket", 403, 1072,
       [&](const Player& p, const Player& other) { return score(p, Play(Ticket(other)), 0); }},
      {"a signature the server did not make", 404, 1071,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         run.ticket[0] = run.ticket[0] == '0' ? '1' : '0';
         return score(p, run, 0);
       }},
      {"a made-up run id", 404, 1071,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         run.runId = std::string(32, 'A');
         return score(p, run, 0);
       }},
      {"truncated", 400, 1075,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         auto bytes = DecodeBase64(run.record).value();
         bytes.pop_back();
         run.record = Base64(bytes);
         return score(p, run, 0);
       }},
      {"oversized", 400, 1075,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         auto bytes = DecodeBase64(run.record).value();
         bytes.resize(41 * 1024, 0x00);
         run.record = Base64(bytes);
         return score(p, run, 0);
       }},
      {"not base64", 400, 1075,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         run.record = "Q1IB!!";
         return score(p, run, 0);
       }},
      {"sent before it could have been played", 422, 1077,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         clock_.Advance(-milliseconds(int64_t{run.inputs.endTick} * 1000 / 60));
         return score(p, run, 0);
       }},
      {"ticket past its lifetime", 410, 1074,
       [&](const Player& p, const Player&) {
         auto run = Play(Ticket(p));
         clock_.Advance(std::chrono::hours(25));
         return score(p, run, 0);
       }},
      {"a score with no run", 400, 1070,
       [&](const Player& p, const Player&) { return Call(p, "NewBestScore", {{"score", 120}}); }},
      {"run coins with no run", 400, 1070,
       [&](const Player& p, const Player&) {
         return Call(p, "RewardCoin", {{"coin", 7}, {"AD", false}});
       }},
      {"a run left through the pause popup", 422, 1076,
       [&](const Player& p, const Player&) {
         BotStyle leftEarly = kShortRun;
         leftEarly.stopAt = 120;
         auto run = Play(Ticket(p), leftEarly);
         EXPECT_FALSE(run.outcome.finished);
         return score(p, run, 0);
       }},
  };
  auto other = SignIn("someone else");
  int n = 0;
  for (const auto& f : forgeries) {
    SCOPED_TRACE(f.name);
    auto p = SignIn("forger " + std::to_string(n++));
    auto r = f.send(p, other);
    EXPECT_EQ(r.status, f.status) << r.body;
    EXPECT_EQ(r.doc["code"], f.code) << r.body;
    EXPECT_EQ(Balance(p, kCoins), 0);
    EXPECT_EQ(LedgerRows(p), 0);
    EXPECT_EQ(Score(p), 0);
  }
  EXPECT_EQ(Balance(other, kCoins), 0);
  EXPECT_TRUE(Post("/v1/leaderboard", {{"StatisticName", "Score"}}, other.token).doc["Leaderboard"].empty());
  EXPECT_GE(Metric("chroma_run_checks_total{result=\"RunRecordInvalid\"}"), 5);
}

TEST_P(RunChecks, MissionsCountOnlyReplayedRunsOfTheDay) {
  auto p = SignIn("daily");
  auto claim = [&](int index) { return Refused(Script(p, "DailyMissionClear", {{"index", index}})); };
  // The game's counters are not asked: nothing was replayed yet.
  EXPECT_TRUE(claim(0));
  EXPECT_TRUE(claim(2));
  int score = 0;
  for (int i = 0; i < 3; ++i) {
    BotStyle style = kShortRun;
    if (i == 0) style.fever = runcore::ItemFeverKind::Ad;
    auto run = Play(Ticket(p), style, static_cast<uint64_t>(i + 1));
    score += run.outcome.score;
    json arg = With(json::object(), run);
    // The ad fever names the ad's view.
    if (i == 0) arg["ads"] = json::array({AdView(p, "Fever")});
    ASSERT_EQ(Call(p, "EndRun", arg).status, 200);
    if (i < 2) {
      EXPECT_TRUE(claim(0)) << "after " << i + 1 << " runs";
    }
  }
  ASSERT_GE(score, 60);
  EXPECT_FALSE(claim(0));
  EXPECT_FALSE(claim(1));
  EXPECT_FALSE(claim(2));
  // A new day starts from nothing.
  clock_.Advance(std::chrono::hours(24));
  auto run = Play(Ticket(p));
  ASSERT_EQ(Call(p, "EndRun", With(json::object(), run)).status, 200);
  EXPECT_TRUE(claim(0));
  EXPECT_TRUE(claim(2));
}

// A few tickets kept per account: asking again and again replaces the
// oldest, and a ticket nobody used is forgotten once it expired.
TEST_P(RunChecks, UnusedTicketsAreFewAndForgotten) {
  auto p = SignIn("hoarder");
  auto first = Ticket(p);
  for (int i = 0; i < config_.backend.runs.openTickets; ++i) {
    clock_.Advance(milliseconds(10));
    Ticket(p);
  }
  auto run = Play(first);
  EXPECT_EQ(Call(p, "EndRun", With(json::object(), run)).doc["code"], 1071);
  auto last = Ticket(p);
  clock_.Advance(config_.backend.runs.ticketLifetime + seconds(1));
  ASSERT_TRUE(service_->backend().Housekeeping());
  auto tx = service_->store().Begin(store::TxMode::Read);
  EXPECT_FALSE(tx->FindRun(last["RunId"].get<std::string>()));
}

INSTANTIATE_TEST_SUITE_P(Stores, RunChecks, ::testing::Values(Db::Sqlite, Db::Postgres), DbName);

// Checking runs is what a server does unless told otherwise.
TEST(RunSettings, TheShippedSettingsCheckRuns) {
  ServerConfig config;
  EXPECT_TRUE(config.backend.scripts.verifyRuns);
  std::string error;
  ASSERT_TRUE(LoadConfigFile(std::string(CHROMA_SOURCE_DIR) + "/chroma-server.toml", config, &error)) << error;
  EXPECT_TRUE(config.backend.scripts.verifyRuns);
  EXPECT_FALSE(LoadConfigText("runs.ticket_key = \"abc\"", config, &error));
  EXPECT_TRUE(LoadConfigText("runs.ticket_key = \"" + std::string(64, 'a') + "\"", config, &error)) << error;
}

}  // namespace
}  // namespace chroma::server::testing
