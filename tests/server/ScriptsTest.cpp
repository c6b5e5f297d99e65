// The eleven scripts over HTTP: their rules, their refusals, and that a
// refusal changes nothing.
#include "Harness.h"
#include "protocol/RecordsJson.h"

namespace chroma::server::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Runs the game's scripts through the HTTP server and checks both what they answer and what they
// leave stored. Each test signs in its own player, sends calls with Script or Post, and reads
// "result" from the reply; Balance and LedgerRows then look at the stored state separately, so a
// reply that disagrees with it shows. Time moves only when a test moves clock_, so the steps of a
// test build on each other and can't be reordered. Two more fixtures override Configure, one for
// small payout caps and one for a later start of day.
class Scripts : public ServerTest {};

TEST_F(Scripts, LoginOfAFreshAccount) {
  auto p = SignIn("fresh");
  auto env = Script(p, "Login", {{"version", "1.00"}});
  EXPECT_FALSE(Refused(env));
  const auto& d = env["result"];
  // The fixture's clock stands at this moment until a test moves it; the dates expected in the
  // other tests count from it.
  EXPECT_EQ(d["Time"], "2026-12-22T10:00:00Z");
  EXPECT_EQ(d["Score"], 0);
  // Rank 0 is the top place, so a player without a score needs a value outside the ranks.
  EXPECT_EQ(d["Rank"], -1);
  EXPECT_EQ(d["CoinTime"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(d["FeverTime"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(d["FeverTicket"], 0);
  EXPECT_TRUE(d["DailyMission"].is_null());
  EXPECT_TRUE(d["Inventory"].empty());
  ASSERT_TRUE(d["Catalog"].is_array());
  std::map<std::string, int> perClass;
  bool withdrawn = false;
  // Counts the items of each class and looks for one whose first tag is "Remove": a withdrawn item
  // must still be sent in the catalogue.
  for (const auto& item : d["Catalog"]) {
    perClass[item["ItemClass"]]++;
    EXPECT_TRUE(item["Tags"].is_array());
    EXPECT_TRUE(item["VirtualCurrencyPrices"].contains("CO"));
    if (!item["Tags"].empty() && item["Tags"][0] == "Remove") withdrawn = true;
  }
  // Lower bounds, not exact counts, so that items can be added to the seed without touching this
  // test.
  EXPECT_GE(perClass["Body"], 12);
  EXPECT_GE(perClass["Face"], 12);
  EXPECT_GE(perClass["Effect"], 8);
  EXPECT_GE(perClass["Color"], 12);
  EXPECT_TRUE(withdrawn);

  // An unknown catalogue version has no items, and the versions a client
  // makes up are not kept.
  EXPECT_TRUE(Script(p, "Login", {{"version", "9.99"}})["result"]["Catalog"].empty());
  // If each version asked for were cached, the count below would be 52: "1.00", "9.99" and these
  // fifty.
  for (int i = 0; i < 50; ++i) Script(p, "Login", {{"version", "made-up-" + std::to_string(i)}});
  EXPECT_EQ(service_->backend().CachedCatalogVersions(), 1u);
}

// Script replies are written without a parse back into a tree: the body
// must be the JSON writer's own form of what it holds, refusals included.
TEST_F(Scripts, ScriptRepliesAreTheWritersFormOfTheirJson) {
  auto p = SignIn("form");
  // One success and two refusals, the last answering a bare number instead of an object. A null
  // argument means FunctionParameter is left out of the body.
  const std::pair<std::string, json> calls[] = {
      {"Login", {{"version", "1.00"}}}, {"NewBestScore", {{"score", -1}}}, {"StartFever", nullptr}};
  for (const auto& [name, arg] : calls) {
    json body = {{"FunctionName", name}};
    if (!arg.is_null()) body["FunctionParameter"] = arg;
    auto r = Post("/v1/scripts/run", body, p.token);
    ASSERT_EQ(r.status, 200) << name << ": " << r.body;
    // Parsing and dumping again gives the writer's form, so a difference in spacing or escaping in
    // the spliced text fails here.
    EXPECT_EQ(r.body, json::parse(r.body).dump()) << name;
  }
}

// "Login" is written from kept texts of the catalogue and the top list: it
// must be, byte for byte, the record the core answers, also after the top
// list, the player's own fields and the catalogue change.
TEST_F(Scripts, LoginIsTheCoreRecordAfterEveryChange) {
  auto p = SignIn("written");
  auto other = SignIn("other");
  // Compares the reply over HTTP with the core's own Login for the same account. With nullopt the
  // version is left out of the argument. An ASSERT in here leaves only the lambda; the test itself
  // goes on.
  auto same = [&](const std::string& when, const std::optional<std::string>& version) {
    json arg = json::object();
    if (version) arg["version"] = *version;
    auto env = Script(p, "Login", arg);
    // This is a second Login, run after the one over HTTP. The two can agree only because nothing
    // changes in between, the test clock included.
    auto expected = service_->backend().Login(Session{p.accountId}, version);
    ASSERT_TRUE(expected && expected.value().value) << when;
    EXPECT_EQ(env["result"].dump(), json(*expected.value().value).dump()) << when;
  };
  // From here each change is followed by a comparison, so a kept text that outlives its change
  // shows up at the next call of same.
  same("at first", std::nullopt);
  Script(other, "NewBestScore", {{"score", 50}});
  same("after another player's score", "1.00");
  Script(p, "NewBestScore", {{"score", 70}});
  auto catalog = service_->backend().LoginShared(Session{p.accountId}, std::nullopt).value().value->catalog;
  const protocol::CatalogItem& item = catalog->at(1);
  // Price and grant both come from the listed item, so the purchase can be paid for whatever the
  // seed asks.
  int32_t price = item.VirtualCurrencyPrices.at(kCoins);
  Grant(p, kCoins, price);
  auto bought = Post("/v1/catalog/purchase", {{"ItemId", item.ItemId}, {"VirtualCurrency", "CO"}, {"Price", price}},
                     p.token);
  ASSERT_EQ(bought.status, 200) << bought.body;
  same("after the player's score and a purchase", std::nullopt);
  std::vector<protocol::CatalogItem> fewer(catalog->begin(), catalog->begin() + 3);
  ASSERT_TRUE(service_->backend().ReplaceCatalog("1.00", fewer));
  same("after the catalogue was replaced", "1.00");
  // The login names no version and still gets the three items stored under "1.00", so that is the
  // catalogue used by default.
  EXPECT_EQ(Script(p, "Login")["result"]["Catalog"].size(), 3u);
  same("another version", "9.99");
}

TEST_F(Scripts, NewBestScoreKeepsTheBest) {
  auto p = SignIn("scorer");
  auto r = Script(p, "NewBestScore", {{"score", 120}})["result"];
  EXPECT_EQ(r["score"], 120);
  EXPECT_EQ(r["rank"], 0);
  ASSERT_EQ(r["leaderboard"].size(), 1u);
  EXPECT_EQ(r["leaderboard"][0]["StatValue"], 120);

  // A lower score is not an error: the reply simply carries the stored 120.
  r = Script(p, "NewBestScore", {{"score", 80}})["result"];
  EXPECT_EQ(r["score"], 120);

  // One value below zero and one above a million.
  for (int bad : {-1, 1'000'001}) {
    auto env = Script(p, "NewBestScore", {{"score", bad}});
    EXPECT_TRUE(Refused(env)) << bad;
    EXPECT_EQ(env["result"]["score"], 120) << "a refusal still reports the stored best";
  }
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], 120);
}

// The reply over HTTP, spliced from the kept text of the shared top list or
// written with a list of its own, is the core's record: after each call the
// board it shows is the one a later call that changes nothing reads.
TEST_F(Scripts, NewBestScoreIsTheBoardWhetherItsListIsSharedOrItsOwn) {
  auto a = SignIn("board-a");
  auto b = SignIn("board-b");
  auto c = SignIn("board-c");
  // Reads a player's board by submitting 0, which can't beat any best in the table below and so
  // changes nothing. EXPECT is used because ASSERT can't stand in a function that returns a value.
  auto board = [&](const Player& p) {
    auto now = service_->backend().NewBestScore(Session{p.accountId}, 0);
    EXPECT_TRUE(now && now.value().value);
    return json(*now.value().value);
  };
  struct Call {
    const char* what;
    const Player& player;
    int32_t score;
  };
  // The order matters, as each call builds on the board before it. The board goes a300; a300 b200;
  // a300 c250 b200; unchanged by 150; b400 a300 c250; b400 a301 c250; and then a reaches 400 too
  // but stays behind b, who had it first.
  const Call calls[] = {
      {"a first best: its own list", a, 300},
      {"a second player below", b, 200},
      {"a third between them", c, 250},
      {"not better: the shared list", b, 150},
      {"b past everyone: moved to the head", b, 400},
      {"a up by one, still second", a, 301},
      {"a level with b: b reached it first", a, 400},
      {"not better, level with its best", a, 400},
  };
  for (const auto& call : calls) {
    auto env = Script(call.player, "NewBestScore", {{"score", call.score}});
    ASSERT_FALSE(Refused(env)) << call.what << ": " << env.dump();
    EXPECT_EQ(env["result"].dump(), board(call.player).dump()) << call.what;
  }
  auto top = board(a)["leaderboard"];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["AccountId"], b.accountId);
  EXPECT_EQ(top[1]["AccountId"], a.accountId);
  EXPECT_EQ(top[2]["AccountId"], c.accountId);
}

TEST_F(Scripts, BackToBackRunsAreAllPaid) {
  auto p = SignIn("earner");
  // Runs closed within a second of each other, and a reward ad between them:
  // every run's coins count.
  int64_t expected = 0;
  for (int run = 0; run < 20; ++run) {
    json arg = {{"coin", run % 4}, {"AD", run == 7}};
    if (run == 7) arg = WithAd(p, "ResultBonus", arg);
    auto env = Script(p, "RewardCoin", arg);
    EXPECT_FALSE(Refused(env)) << "run " << run << ": " << env.dump();
    // Run 7 pays its 3 coins plus 50 for the ad. The coins cycle through 0, 1, 2, 3, so twenty
    // runs give 30 and the total ends at 80. A run with 0 coins is accepted as well.
    expected += run % 4 + (run == 7 ? 50 : 0);
    EXPECT_EQ(env["result"], expected) << "run " << run;
    clock_.Advance(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(Balance(p, kCoins), expected);
}

// A small cap, so the rolling hour shows in a few calls.
class RunCoinCap : public ServerTest {
  // The per-call cap lies below the hourly one, so a single call of 81 would still fit in an empty
  // hour and its refusal can only come from the per-call cap.
  void Configure(ServerConfig& c) override {
    c.backend.scripts.rewardCoinMaxPerHour = 100;
    c.backend.scripts.rewardCoinMaxPerCall = 80;
  }
};

TEST_F(RunCoinCap, PlainPayoutsHaveAnHourlyCap) {
  auto p = SignIn("capped");
  struct Case {
    const char* what;
    json arg;
    // Time to let pass before the call, so the waits add up from row to row.
    minutes wait;
    bool refused;
    int64_t balanceAfter;
  };
  // Traced in minutes from the start: 60 coins at 0; 41 at 1 would make 101; 40 at 2 makes exactly
  // 100; 1 at 59 is too much. The ad variant then pays 10 + 50. At 61 the first 60 have left the
  // window and the 40 remain, so 60 more fit again. At 181 the window is empty, which leaves the
  // sign and the per-call cap as the only reasons to refuse.
  const Case cases[] = {
      {"a run", {{"coin", 60}, {"AD", false}}, minutes(0), false, 60},
      {"a run that would pass the cap", {{"coin", 41}, {"AD", false}}, minutes(1), true, 60},
      {"a run up to the cap", {{"coin", 40}, {"AD", false}}, minutes(1), false, 100},
      {"nothing more in the same hour", {{"coin", 1}, {"AD", false}}, minutes(57), true, 100},
      {"the ad variant is not under the hourly cap", {{"coin", 10}, {"AD", true}}, minutes(0), false, 160},
      {"an hour after the first run", {{"coin", 60}, {"AD", false}}, minutes(2), false, 220},
      {"negative", {{"coin", -3}, {"AD", false}}, minutes(60), true, 220},
      {"above the per-call cap", {{"coin", 81}, {"AD", false}}, minutes(60), true, 220},
      {"at the per-call cap", {{"coin", 80}, {"AD", false}}, minutes(0), false, 300},
      {"ad variant refuses negatives", {{"coin", -1}, {"AD", true}}, minutes(0), true, 300},
  };
  for (const auto& c : cases) {
    clock_.Advance(c.wait);
    // Taken just before the call, so that a refusal can be shown to write no ledger row at all.
    int64_t rows = LedgerRows(p);
    auto e = Script(p, "RewardCoin", c.arg["AD"] == true ? WithAd(p, "ResultBonus", c.arg) : c.arg);
    EXPECT_EQ(Refused(e), c.refused) << c.what;
    EXPECT_EQ(Balance(p, kCoins), c.balanceAfter) << c.what;
    EXPECT_EQ(e["result"], c.balanceAfter) << c.what << ": the result is the balance";
    if (c.refused) {
      EXPECT_EQ(LedgerRows(p), rows) << c.what;
    }
  }
  // Both refusals over the hourly cap are counted for operators.
  auto tx = service_->store().Begin(store::TxMode::Read);
  // Only the refused 41 and 1 are counted; the negative amounts and the 81 are refused without
  // adding to either figure.
  EXPECT_EQ(tx->AnalyticsEventCount(p.accountId), 2);
  EXPECT_EQ(service_->backend().coinsOverCap(), 2u);
}

TEST_F(Scripts, StartFeverSpendsOneTicket) {
  auto p = SignIn("fever");
  auto env = Script(p, "StartFever");
  EXPECT_TRUE(Refused(env));
  EXPECT_EQ(env["result"], 0);
  // Two tickets, so that the 1 left after a start differs from the 0 a refusal answers.
  Grant(p, kFeverTickets, 2);
  env = Script(p, "StartFever");
  EXPECT_FALSE(Refused(env));
  EXPECT_EQ(env["result"], 1);
  EXPECT_EQ(Balance(p, kFeverTickets), 1);
}

TEST_F(Scripts, CoinReviveAnswersTheBalanceEitherWay) {
  auto p = SignIn("reviver");
  // A revive costs 50: 49 coins are refused and left alone, and one more coin makes it exactly
  // affordable, leaving 0.
  Grant(p, kCoins, 49);
  auto env = Script(p, "CoinRevive");
  EXPECT_TRUE(Refused(env));
  EXPECT_EQ(env["result"], 49);
  Grant(p, kCoins, 1);
  env = Script(p, "CoinRevive");
  EXPECT_FALSE(Refused(env));
  EXPECT_EQ(env["result"], 0);
}

TEST_F(Scripts, PurchaseFeverTicket) {
  auto p = SignIn("ticket buyer");
  Grant(p, kCoins, 99);
  EXPECT_TRUE(Refused(Script(p, "PurchaseFeverTicket")));
  EXPECT_EQ(Balance(p, kCoins), 99);
  EXPECT_EQ(Balance(p, kFeverTickets), 0);
  // Brings the balance to 200, so the 100 left over shows the price was taken once.
  Grant(p, kCoins, 101);
  auto r = Script(p, "PurchaseFeverTicket")["result"];
  EXPECT_EQ(r["FeverTicket"], 1);
  EXPECT_EQ(r["Coin"], 100);
}

TEST_F(Scripts, TimedRewardsWaitForTheirInterval) {
  auto p = SignIn("timed");
  auto coin = Script(p, "TimeRewardCoin", WithAd(p, "TimeRewardCoin"));
  EXPECT_FALSE(Refused(coin));
  EXPECT_EQ(coin["result"]["RewardCoin"], 100);
  EXPECT_EQ(coin["result"]["Coin"], 100);
  // Time is when the next claim opens, not when this one was made: 10:00 plus four hours for
  // coins, plus eight for the fever ticket.
  EXPECT_EQ(coin["result"]["Time"], "2026-12-22T14:00:00Z");
  auto fever = Script(p, "TimeRewardFever", WithAd(p, "TimeRewardFever"));
  EXPECT_EQ(fever["result"]["FeverTicket"], 1);
  EXPECT_EQ(fever["result"]["Time"], "2026-12-22T18:00:00Z");

  // One second short of the coin interval. The attempts still carry their ad, so the wait is what
  // refuses them.
  clock_.Advance(hours(4) - seconds(1));
  EXPECT_TRUE(Refused(Script(p, "TimeRewardCoin", WithAd(p, "TimeRewardCoin"))));
  EXPECT_TRUE(Refused(Script(p, "TimeRewardFever", WithAd(p, "TimeRewardFever"))));
  EXPECT_EQ(Balance(p, kCoins), 100);
  // Exactly four hours is enough; the boundary belongs to the open side.
  clock_.Advance(seconds(1));
  EXPECT_EQ(Script(p, "TimeRewardCoin", WithAd(p, "TimeRewardCoin"))["result"]["Coin"], 200);
  EXPECT_TRUE(Refused(Script(p, "TimeRewardFever", WithAd(p, "TimeRewardFever"))));
  // Now 18:00, eight hours after the first fever claim: the refused attempts in between did not
  // push the time back.
  clock_.Advance(hours(4));
  EXPECT_EQ(Script(p, "TimeRewardFever", WithAd(p, "TimeRewardFever"))["result"]["FeverTicket"], 2);

  auto login = Script(p, "Login")["result"];
  // The second coin claim was at 14:00 and the second fever claim at 18:00, which gives 18:00 and
  // 02:00 the next day.
  EXPECT_EQ(login["CoinTime"], "2026-12-22T18:00:00Z");
  EXPECT_EQ(login["FeverTime"], "2026-12-23T02:00:00Z");
  EXPECT_EQ(login["FeverTicket"], 2);
}

TEST_F(Scripts, DailyRewardDayThenBonus) {
  auto p = SignIn("daily");
  EXPECT_TRUE(Refused(Script(p, "DailyReward", WithAd(p, "DailyReward", {{"AD", true}})))) << "no bonus before the day's claim";

  auto r = Script(p, "DailyReward", {{"AD", false}})["result"];
  EXPECT_EQ(r["Coin"], 100);
  EXPECT_EQ(r["IsAd"], false);
  EXPECT_EQ(r["Day"], json({1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r["AD"], json({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r["Time"], "2026-12-22T00:00:00Z") << "stamped with the start of the server day";
  EXPECT_TRUE(Refused(Script(p, "DailyReward", {{"AD", false}})));

  r = Script(p, "DailyReward", WithAd(p, "DailyReward", {{"AD", true}}))["result"];
  EXPECT_EQ(r["Coin"], 150) << "day 0's bonus is 50 coins";
  EXPECT_EQ(r["IsAd"], true);
  EXPECT_EQ(r["AD"], json({1, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Refused(Script(p, "DailyReward", WithAd(p, "DailyReward", {{"AD", true}}))));

  // The next server day starts at 00:00 UTC.
  clock_.Set(At("2026-12-22T23:59:59Z"));
  EXPECT_TRUE(Refused(Script(p, "DailyReward", {{"AD", false}})));
  clock_.Set(At("2026-12-23T00:00:00Z"));
  r = Script(p, "DailyReward", {{"AD", false}})["result"];
  // 150 from the first day plus 150 for the second.
  EXPECT_EQ(r["Coin"], 300);
  EXPECT_EQ(r["Day"], json({1, 1, 0, 0, 0, 0}));
  r = Script(p, "DailyReward", WithAd(p, "DailyReward", {{"AD", true}}))["result"];
  // Coin in this reply is 0 although the player holds 300, so the balance has to be checked on its
  // own below.
  EXPECT_EQ(r["Coin"], 0) << "a ticket bonus leaves the coin balance alone";
  EXPECT_EQ(r["FeverTicket"], 1);
  EXPECT_EQ(Balance(p, kCoins), 300);

  // The sign-in payload carries the progress record.
  auto signIn = Post("/v1/auth/custom-id", {{"CustomId", "daily"}});
  // The value is JSON text held in a JSON string, hence the second parse.
  auto progress = protocol::Parse<protocol::UserDailyRewardData>(
      signIn.doc["InfoPayload"]["PlayerData"]["DailyReward"]["Value"].get<std::string>());
  ASSERT_TRUE(progress.ok());
  EXPECT_EQ(progress->Day, (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(progress->AD, (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
}

TEST_F(Scripts, DailyRewardRestartsTheCycleAfterTheLastDay) {
  auto p = SignIn("cycler");
  for (int day = 0; day < 6; ++day) {
    auto r = Script(p, "DailyReward", {{"AD", false}})["result"];
    // No bonus is claimed in this loop, which shows that a skipped bonus does not hold up the next
    // day.
    EXPECT_EQ(r["Day"][day], 1);
    clock_.Advance(hours(24));
  }
  auto r = Script(p, "DailyReward", {{"AD", false}})["result"];
  EXPECT_EQ(r["Day"], json({1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r["AD"], json({0, 0, 0, 0, 0, 0}));
  // The six days pay 1500 together, and the seventh claim pays the first day's 100 again.
  EXPECT_EQ(Balance(p, kCoins), 100 + 150 + 200 + 250 + 300 + 500 + 100);
}

class LateDayStart : public ServerTest {
  // Counted in minutes after midnight UTC: 540 is 09:00.
  void Configure(ServerConfig& c) override { c.backend.scripts.dayStart = minutes(9 * 60); }
};

TEST_F(LateDayStart, DaysBeginAtTheConfiguredHour) {
  auto p = SignIn("early bird");
  EXPECT_EQ(Script(p, "DailyReward", {{"AD", false}})["result"]["Time"], "2026-12-22T09:00:00Z");
  // The calendar date has changed, but the server day that began at 09:00 on the 22nd still has
  // one second to run.
  clock_.Set(At("2026-12-23T08:59:59Z"));
  EXPECT_TRUE(Refused(Script(p, "DailyReward", {{"AD", false}})));
  clock_.Set(At("2026-12-23T09:00:00Z"));
  EXPECT_FALSE(Refused(Script(p, "DailyReward", {{"AD", false}})));
}

TEST_F(Scripts, DailyMissionClearRules) {
  auto p = SignIn("missions");
  auto r = Script(p, "DailyMissionClear", {{"index", 0}})["result"];
  EXPECT_EQ(r["RewardCoin"], 50);
  EXPECT_EQ(r["Coin"], 50);
  EXPECT_EQ(r["DailyMission"]["MissionClear"], json({1, 0, 0, 0, 0}));
  EXPECT_EQ(r["DailyMission"]["MissionAll"], false);
  EXPECT_EQ(r["DailyMission"]["Time"], "2026-12-22T00:00:00Z");

  struct Case {
    const char* what;
    int index;
    bool refused;
  };
  // The refused rows run while only mission 0 is cleared. MissionClear holds kinds 0 to 4, and
  // kind 5 is the bonus for all of them, so 6 and -1 lie just outside the range.
  const Case early[] = {
      {"same kind twice a day", 0, true},
      {"DailyCheck before the daily reward", 4, true},
      {"All before the other five", 5, true},
      {"unknown kind", 6, true},
      {"negative kind", -1, true},
      {"Score", 1, false},
      {"Fever", 2, false},
      {"Ad", 3, false},
  };
  for (const auto& c : early) {
    int64_t before = Balance(p, kCoins);
    json arg = {{"index", c.index}};
    if (c.index == 3) arg = WithAd(p, "DailyMission", arg);
    EXPECT_EQ(Refused(Script(p, "DailyMissionClear", arg)), c.refused) << c.what;
    if (c.refused) {
      EXPECT_EQ(Balance(p, kCoins), before) << c.what;
    }
  }
  EXPECT_EQ(Balance(p, kCoins), 50 + 100 + 50 + 100);

  // The order is needed: mission 4 opens only after the daily reward, and kind 5 only after
  // mission 4 completes the five.
  Script(p, "DailyReward", {{"AD", false}});  // +100
  r = Script(p, "DailyMissionClear", {{"index", 4}})["result"];
  EXPECT_EQ(r["RewardCoin"], 50);
  r = Script(p, "DailyMissionClear", {{"index", 5}})["result"];
  EXPECT_EQ(r["RewardCoin"], 150);
  EXPECT_EQ(r["DailyMission"]["MissionAll"], true);
  EXPECT_TRUE(Refused(Script(p, "DailyMissionClear", {{"index", 5}})));
  // 600 in all; the repeated claim of kind 5 just above added nothing.
  EXPECT_EQ(Balance(p, kCoins), 300 + 100 + 50 + 150);

  auto login = Script(p, "Login")["result"];
  EXPECT_EQ(login["DailyMission"]["MissionClear"], json({1, 1, 1, 1, 1}));

  // A new day opens every mission again.
  clock_.Advance(hours(24));
  r = Script(p, "DailyMissionClear", {{"index", 0}})["result"];
  EXPECT_EQ(r["DailyMission"]["MissionClear"], json({1, 0, 0, 0, 0}));
  EXPECT_EQ(r["DailyMission"]["Time"], "2026-12-23T00:00:00Z");
}

TEST_F(Scripts, DailyMissionResetOnlyStartsANewDay) {
  auto p = SignIn("resetter");
  Script(p, "DailyMissionClear", {{"index", 0}});
  auto r = Script(p, "DailyMissionReset")["result"];
  EXPECT_EQ(r["MissionClear"], json({1, 0, 0, 0, 0})) << "today's claims survive a reset";
  // If the reset had cleared today's mark, this call would pay the 50 coins a second time.
  EXPECT_TRUE(Refused(Script(p, "DailyMissionClear", {{"index", 0}})));

  clock_.Advance(hours(24));
  r = Script(p, "DailyMissionReset")["result"];
  EXPECT_EQ(r["MissionClear"], json({0, 0, 0, 0, 0}));
  EXPECT_EQ(r["MissionAll"], false);
  EXPECT_EQ(r["Time"], "2026-12-23T00:00:00Z");
  // Read back through Login to show that the reset was stored and not merely answered.
  EXPECT_EQ(Script(p, "Login")["result"]["DailyMission"]["MissionClear"], json({0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace chroma::server::testing
