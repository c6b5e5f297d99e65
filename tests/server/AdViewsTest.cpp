// Rewarded ads the server saw, over HTTP on both stores: every ad reward
// (the result bonus, the timed coin and fever rewards, the day's bonus, the
// ad mission, a run's ad continue and ad fever) takes one view ticket of its
// account and placement that the ad network reported complete, and a reward
// without one is refused with its own code and pays nothing.
#include <optional>

#include "Harness.h"
#include "runcore/Bot.h"
#include "runcore/RunCore.h"
#include "protocol/RecordsJson.h"
#include "server/adnet/AdCallbacks.h"
#include "server/config/ServerConfig.h"
#include "server/core/RunReplay.h"

namespace chroma::server::testing {
namespace {

using runcore::testing::BotStyle;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kAdSeconds = 5;

class AdViews : public ServerTest, public ::testing::WithParamInterface<Db> {
 protected:
  bool OnPostgres() const override { return GetParam() == Db::Postgres; }
  void Configure(ServerConfig& c) override {
    c.backend.ads.viewSeconds = seconds(kAdSeconds);
    c.backend.ads.ticketsPerHour = 1000;
    c.bodyLimit = 64 * 1024;
  }

  HttpReply Call(const Player& p, const std::string& name, const json& arg) {
    return Post("/v1/scripts/run", {{"FunctionName", name}, {"FunctionParameter", arg}}, p.token);
  }
  std::string Ticket(const Player& p, const std::string& placement) {
    auto env = Script(p, "StartAd", {{"placement", placement}});
    EXPECT_EQ(env["result"]["Seconds"], kAdSeconds);
    return env["result"]["AdId"].get<std::string>();
  }
  HttpReply Watched(const Player& p, const std::string& id, const std::string& placement) {
    return Post("/v1/ads/house/watched", {{"AdId", id}, {"Placement", placement}}, p.token);
  }
  // A view watched to its end.
  std::string Complete(const Player& p, const std::string& placement) {
    auto id = Ticket(p, placement);
    clock_.Advance(seconds(kAdSeconds));
    auto done = Watched(p, id, placement);
    EXPECT_EQ(done.status, 200) << done.body;
    return id;
  }

  // What a placement's reward call needs besides its view: a run played
  // with the ad (Continue, Fever), today's claim before the day's bonus.
  struct Pending {
    std::string placement;
    json run;  // the run's keys, for the run placements
  };
  Pending Prepare(const Player& p, const std::string& placement) {
    Pending out{placement, nullptr};
    if (placement == "DailyReward") Script(p, "DailyReward", {{"AD", false}});
    if (placement == "Continue" || placement == "Fever") {
      auto ticket = Script(p, "StartRun")["result"];
      runcore::RunSetup setup;
      setup.seed = std::stoull(ticket["Seed"].get<std::string>(), nullptr, 16);
      BotStyle style{.wrongEvery = 40};
      if (placement == "Continue") style.continueWith = runcore::ContinueKind::Ad;
      if (placement == "Fever") style.fever = runcore::ItemFeverKind::Ad;
      auto core = runcore::testing::PlayBot(setup, style, 1);
      auto bytes = runcore::EncodeRecord(core.record());
      EXPECT_TRUE(bytes.ok());
      clock_.Advance(milliseconds(int64_t{core.record().endTick} * 1000 / runcore::kTicksPerSecond + 1000));
      out.run = {{"run", ticket["RunId"]}, {"ticket", ticket["Signature"]}, {"record", EncodeBase64(bytes.value())}};
    }
    return out;
  }
  // The placement's reward call, naming the view (or none).
  HttpReply Claim(const Player& p, const Pending& c, const std::optional<std::string>& ad) {
    const std::string& at = c.placement;
    if (at == "Continue" || at == "Fever") {
      json arg = c.run;
      arg["ads"] = ad ? json::array({*ad}) : json::array();
      return Call(p, "EndRun", arg);
    }
    json arg = json::object();
    std::string script = at;
    if (at == "ResultBonus") {
      script = "RewardCoin";
      arg = {{"coin", 0}, {"AD", true}};
    } else if (at == "DailyReward") {
      arg = {{"AD", true}};
    } else if (at == "DailyMission") {
      script = "DailyMissionClear";
      arg = {{"index", 3}};
    }
    if (ad) arg["ad"] = *ad;
    return Call(p, script, arg);
  }
};

const char* const kPlacements[] = {"ResultBonus", "TimeRewardCoin", "TimeRewardFever", "DailyReward",
                                   "DailyMission", "Continue",      "Fever"};

TEST_P(AdViews, EveryPlacementPaysOnceForACompletedViewOfItsOwn) {
  for (const char* placement : kPlacements) {
    SCOPED_TRACE(placement);
    auto p = SignIn(std::string("watcher ") + placement);
    auto pending = Prepare(p, placement);
    int64_t coins = Balance(p, kCoins), tickets = Balance(p, kFeverTickets);
    auto id = Complete(p, placement);
    auto paid = Claim(p, pending, id);
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_TRUE(paid.doc["logs"].empty()) << paid.body;
    std::string run = pending.run.is_null() ? "" : pending.run["run"].get<std::string>();
    if (run.empty()) {
      EXPECT_GT(Balance(p, kCoins) + Balance(p, kFeverTickets), coins + tickets) << "the reward was paid";
    } else {
      EXPECT_EQ(paid.doc["result"]["RunId"], run) << "the run with its ad was accepted";
    }
  }
}

TEST_P(AdViews, RewardsWithoutTheirViewAreRefusedWithTheirCodeAndPayNothing) {
  // How each case gets the view its reward call names.
  struct Case {
    const char* what;
    int code;
    std::function<std::optional<std::string>(const Player& p, const Player& other, const std::string& at)>
        view;
  };
  const Case cases[] = {
      {"no view named", 1080, [](const Player&, const Player&, const std::string&) { return std::nullopt; }},
      {"a view of no ticket", 1081,
       [](const Player&, const Player&, const std::string&) {
         return std::optional<std::string>("00000000000000000000000000000000");
       }},
      {"another account's view", 1082,
       [this](const Player&, const Player& other, const std::string& at) {
         return std::optional(Complete(other, at));
       }},
      {"a view not yet watched to the ad's length", 1084,
       [this](const Player& p, const Player&, const std::string& at) {
         auto id = Ticket(p, at);
         clock_.Advance(seconds(kAdSeconds - 1));
         auto early = Watched(p, id, at);
         EXPECT_EQ(early.doc.value("code", 0), 1084) << "the completion itself is too early: " << early.body;
         return std::optional(id);
       }},
      {"a view of another placement", 1085,
       [this](const Player& p, const Player&, const std::string& at) {
         return std::optional(Complete(p, at == "ResultBonus" ? "DailyReward" : "ResultBonus"));
       }},
      {"a view whose completion was forged", 1087,
       [this](const Player& p, const Player&, const std::string& at) {
         auto id = Ticket(p, at);
         clock_.Advance(seconds(kAdSeconds));
         protocol::AdCallback forged{id, p.accountId, at, clock_.Now(), std::string(64, 'a')};
         auto refused = Post("/v1/ads/callback", json(forged));
         EXPECT_EQ(refused.status, 403) << refused.body;
         EXPECT_EQ(refused.doc.value("code", 0), 1086) << refused.body;
         return std::optional(id);
       }},
      {"a view the network never reported", 1087,
       [this](const Player& p, const Player&, const std::string& at) {
         auto id = Ticket(p, at);
         clock_.Advance(seconds(kAdSeconds + 1));
         return std::optional(id);
       }},
  };
  int n = 0;
  for (const char* placement : kPlacements) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(placement) + ": " + c.what);
      auto p = SignIn("refused " + std::to_string(++n));
      auto other = SignIn("other " + std::to_string(n));
      auto pending = Prepare(p, placement);
      int64_t coins = Balance(p, kCoins), tickets = Balance(p, kFeverTickets), rows = LedgerRows(p);
      auto view = c.view(p, other, placement);
      auto reply = Claim(p, pending, view);
      EXPECT_EQ(reply.doc.value("code", 0), c.code) << reply.body;
      EXPECT_EQ(reply.doc.value("error", ""), std::string(protocol::ErrorName(static_cast<ErrorCode>(c.code))));
      EXPECT_EQ(Balance(p, kCoins), coins);
      EXPECT_EQ(Balance(p, kFeverTickets), tickets);
      EXPECT_EQ(LedgerRows(p), rows) << "nothing written to the ledger";
      if (pending.run.is_null()) {
        // A refused payout tells the game the balances it should show.
        EXPECT_EQ(reply.doc.value("Coin", -1), coins) << reply.body;
        EXPECT_EQ(reply.doc.value("FeverTicket", -1), tickets) << reply.body;
      } else {
        // The run itself is refused: its coins pay nothing later either.
        auto later = Call(p, "RewardCoin", json{{"coin", 0}, {"AD", false}, {"run", pending.run["run"]},
                                                {"ticket", pending.run["ticket"]}});
        EXPECT_EQ(later.doc.value("code", 0), c.code) << later.body;
      }
    }
  }
}

TEST_P(AdViews, AViewPaysOneRewardAndNoMore) {
  for (const char* placement : kPlacements) {
    SCOPED_TRACE(placement);
    auto p = SignIn(std::string("twice ") + placement);
    auto id = Complete(p, placement);
    auto first = Claim(p, Prepare(p, placement), id);
    ASSERT_EQ(first.status, 200) << first.body;
    // The same view again, on a claim that would otherwise pay: a new run,
    // the next day's bonus and mission, the timers past their interval.
    clock_.Advance(std::chrono::hours(24));
    auto pending = Prepare(p, placement);
    int64_t coins = Balance(p, kCoins), tickets = Balance(p, kFeverTickets);
    auto again = Claim(p, pending, id);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(again.doc.value("code", 0), 1083) << again.body;
    EXPECT_EQ(Balance(p, kCoins), coins);
    EXPECT_EQ(Balance(p, kFeverTickets), tickets);
    // A fresh view pays it.
    auto fresh = Claim(p, pending.run.is_null() ? pending : Prepare(p, placement), Complete(p, placement));
    EXPECT_EQ(fresh.status, 200) << fresh.body;
  }
}

TEST_P(AdViews, TheOldMintingCallIsRefused) {
  auto p = SignIn("minter");
  auto reply = Call(p, "RewardCoin", {{"coin", 10800}, {"AD", true}});
  EXPECT_EQ(reply.status, 400) << reply.body;
  EXPECT_EQ(reply.doc.value("code", 0), 1080) << reply.body;
  EXPECT_EQ(Balance(p, kCoins), 0);
  EXPECT_EQ(LedgerRows(p), 0);
}

// The ad mission counts any rewarded ad watched to its end that day: one
// seen for another reward claims it without a view of its own, one seen
// the day before does not.
TEST_P(AdViews, TheAdMissionTakesAnyAdWatchedToday) {
  auto p = SignIn("mission watcher");
  Claim(p, Prepare(p, "ResultBonus"), Complete(p, "ResultBonus"));
  clock_.Advance(std::chrono::hours(24));
  int64_t coins = Balance(p, kCoins);
  auto refused = Claim(p, Pending{"DailyMission", nullptr}, std::nullopt);
  EXPECT_EQ(refused.doc.value("code", 0), 1080) << "yesterday's ad: " << refused.body;
  EXPECT_EQ(Balance(p, kCoins), coins);

  Complete(p, "TimeRewardCoin");  // watched, its reward not claimed
  auto paid = Claim(p, Pending{"DailyMission", nullptr}, std::nullopt);
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_TRUE(paid.doc["logs"].empty()) << paid.body;
  EXPECT_GT(Balance(p, kCoins), coins);
}

TEST_P(AdViews, CallbacksTakeOnlyTheNetworksSignature) {
  auto p = SignIn("network");
  auto id = Ticket(p, "TimeRewardCoin");
  clock_.Advance(seconds(kAdSeconds));
  auto key = service_->backend().AdCallbackKey();
  ASSERT_TRUE(key.ok());
  protocol::AdCallback callback{id, p.accountId, "TimeRewardCoin", clock_.Now(), ""};
  struct Case {
    const char* what;
    std::function<void(protocol::AdCallback&)> change;
    int status;
    int code;
  };
  const Case cases[] = {
      {"signed for another account", [&](auto& c) { c.AccountId = "someone else"; }, 403, 1086},
      {"signed for another placement", [&](auto& c) { c.Placement = "ResultBonus"; }, 403, 1086},
      {"a signature of another time", [&](auto& c) { c.Completed += seconds(1); }, 403, 1086},
      {"no signature", [&](auto& c) { c.Signature.clear(); }, 403, 1086},
      {"a signature that is not hex", [&](auto& c) { c.Signature = std::string(64, 'z'); }, 403, 1086},
      {"as the network signs it", [](auto&) {}, 200, 0},
      {"the same callback again", [](auto&) {}, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    protocol::AdCallback sent = callback;
    sent.Signature = adnet::SignCallback(key.value(), sent);
    c.change(sent);
    auto reply = Post("/v1/ads/callback", json(sent));
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.doc.value("code", 0), c.code) << reply.body;
  }
  // A signed callback for another account's view names the view's owner.
  auto other = SignIn("bystander");
  protocol::AdCallback theirs{id, other.accountId, "TimeRewardCoin", clock_.Now(), ""};
  theirs.Signature = adnet::SignCallback(key.value(), theirs);
  EXPECT_EQ(Post("/v1/ads/callback", json(theirs)).doc.value("code", 0), 1082);
  EXPECT_EQ(Claim(p, Prepare(p, "TimeRewardCoin"), id).status, 200);
}

class FewAdViews : public ServerTest {
  void Configure(ServerConfig& c) override { c.backend.ads.ticketsPerHour = 3; }
};

TEST_F(FewAdViews, ViewTicketsAreCappedPerAccountAndHour) {
  auto p = SignIn("binge");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Refused(Script(p, "StartAd", {{"placement", "ResultBonus"}})));
  auto over = Post("/v1/scripts/run", {{"FunctionName", "StartAd"}, {"FunctionParameter", {{"placement", "Fever"}}}},
                   p.token);
  EXPECT_EQ(over.status, 429) << over.body;
  EXPECT_EQ(over.doc.value("code", 0), 1088) << over.body;
  EXPECT_FALSE(over.Header("Retry-After").empty());
  auto other = SignIn("another");
  EXPECT_FALSE(Refused(Script(other, "StartAd", {{"placement", "Fever"}}))) << "the cap is per account";
  clock_.Advance(std::chrono::hours(1) + seconds(1));
  EXPECT_FALSE(Refused(Script(p, "StartAd", {{"placement", "Fever"}}))) << "the hour rolls on";
  auto unknown = Post("/v1/scripts/run", {{"FunctionName", "StartAd"}, {"FunctionParameter", {{"placement", "Lobby"}}}},
                      p.token);
  EXPECT_EQ(unknown.doc.value("code", 0), 1002) << unknown.body;
}

INSTANTIATE_TEST_SUITE_P(Stores, AdViews, ::testing::Values(Db::Sqlite, Db::Postgres), DbName);

}  // namespace
}  // namespace chroma::server::testing
