// A player's own data: the export holds everything the backend keeps about
// the account, and deletion (by the player or by support) leaves none of its
// personal data in any column of any table, while the ledger stays and its
// sums still hold.
#include "ConsoleFixture.h"

namespace chroma::server::testing {
namespace {

// Personal values, each unlike anything else in the database.
constexpr const char* kCustomId = "privacy-device-7f3c9";
constexpr const char* kGoogle = "google-sub-5518-xq";
constexpr const char* kName = "Privy42";
constexpr const char* kRenamed = "Hidden88";
// Two letters could turn up by chance inside an unrelated value, so CheckNothingPersonalIsLeft
// compares this one with whole cells and with its quoted form, not as a bare substring like the
// other four.
constexpr const char* kCountry = "ZQ";

// The export test and both deletion tests start from the same well-filled account, so what
// deletion must clear is what the export is shown to cover. FullPlayer builds it almost wholly
// through the public and admin routes, and RowsOf then reads the raw tables behind the backend's
// back.
class DataRights : public ConsoleTest {
 protected:
  // A player with a row in every table that holds per-account data, named
  // twice (once by support), granted, banned and unbanned, with two sessions.
  Player FullPlayer() {
    // Set first, because the admin calls below and in the tests after them act as this operator. A
    // test that does not call FullPlayer has to make its own, as DeletionNeedsConfirmation does.
    support_ = Operator("sup", "support");
    Player p = SignIn(kCustomId, kCountry);
    {
      // The Google subject is written straight to the store, without a Google sign-in. The block
      // ends the transaction object's life before the next request needs the store.
      auto tx = store_->Begin(store::TxMode::Write);
      tx->SetGoogleSubject(p.accountId, std::string(kGoogle));
      tx->Commit();
    }
    EXPECT_EQ(Game("/v1/account/display-name", {{"DisplayName", kName}}, p.token).status, 200);
    // The name is put in the reason on purpose: personal data then also sits in text an operator
    // typed, which a deletion that clears just the name column would miss. The coins also help to
    // pay for the purchase further down.
    auto grant = Admin("POST", Path(p, "grant"),
                       {{"Action", "grant"}, {"Currency", "CO"}, {"Amount", 1000}, {"Reason", std::string("refund asked by ") + kName}},
                       &support_);
    EXPECT_EQ(grant.status, 200) << grant.body;
    EXPECT_TRUE(Script(p, "DailyReward", {{"AD", false}})["logs"].empty());
    // Index 4 is the entry the export test looks up in MissionClear, and the score of 300 below is
    // the one it expects as the sole statistic.
    EXPECT_TRUE(Script(p, "DailyMissionClear", {{"index", 4}})["logs"].empty());
    EXPECT_TRUE(Script(p, "NewBestScore", {{"score", 300}})["logs"].empty());
    EXPECT_TRUE(Script(p, "TimeRewardCoin", {{"ad", AdView(p, "TimeRewardCoin")}})["logs"].empty());
    EXPECT_TRUE(Script(p, "TimeRewardFever", {{"ad", AdView(p, "TimeRewardFever")}})["logs"].empty());
    // The price comes from the catalog row and is not written out here, so the purchase still
    // names the right price when the seeded catalog changes.
    auto item = store_->Begin(store::TxMode::Read)->FindCatalogItem("1.00", "Face_001");
    EXPECT_TRUE(item);
    EXPECT_EQ(Game("/v1/catalog/purchase",
                   {{"ItemId", "Face_001"}, {"Price", item->VirtualCurrencyPrices.at("CO")}, {"VirtualCurrency", "CO"}},
                   p.token)
                  .status,
              200);
    // The name travels inside a free-form event parameter, one more place where deletion has to
    // find it.
    EXPECT_EQ(Game("/v1/analytics/events", {{"Events", {{{"Name", "ResultCoinAD"}, {"Params", {{"who", kName}}}}}}},
                   p.token)
                  .status,
              200);
    // From here the account is called kRenamed, and kName lives on in history alone: the two
    // reasons and the event parameter.
    auto rename = Admin("POST", Path(p, "rename"),
                        {{"DisplayName", kRenamed}, {"Reason", std::string("offensive, was ") + kName}}, &support_);
    EXPECT_EQ(rename.status, 200) << rename.body;
    EXPECT_EQ(Admin("POST", Path(p, "ban"), {{"Reason", std::string("abuse by ") + kRenamed}}, &support_).status, 200);
    // The unban has to come before the second sign-in, since a banned account is refused there.
    EXPECT_EQ(Admin("POST", Path(p, "unban"), {{"Reason", "appeal"}}, &support_).status, 200);
    // Signing in with the same custom id leads to the same account and opens the second session
    // that the export test counts. The returned player keeps the first token.
    Player again = SignIn(kCustomId);
    EXPECT_EQ(again.accountId, p.accountId);
    return p;
  }

  // A rewarded ad's view of the placement, watched (views complete at once here).
  std::string AdView(const Player& p, const std::string& placement) {
    // The id from StartAd links the steps: it is marked as watched for the same placement, then
    // handed to the reward script as its "ad" argument.
    auto id = Script(p, "StartAd", {{"placement", placement}})["result"]["AdId"].get<std::string>();
    EXPECT_EQ(Game("/v1/ads/house/watched", {{"AdId", id}, {"Placement", placement}}, p.token).status, 200);
    return id;
  }

  std::string Path(const Player& p, const std::string& what) { return "/admin/v1/players/" + p.accountId + "/" + what; }

  // Rows per table whose account_id is the account's.
  std::map<std::string, size_t> RowsOf(const std::string& accountId) {
    std::map<std::string, size_t> rows;
    // Tables are found by their column name, so a new table with an account_id column is counted
    // without a change here. A table without rows of the account gets no key at all, which is why
    // the deletion test asks for count() == 0.
    for (const auto& c : EveryCell())
      if (c.column == "account_id" && c.value == accountId) ++rows[c.table];
    return rows;
  }

  Op support_;
};

// The document is checked in three ways: against the values FullPlayer planted, against the row
// counts of the raw tables, and against the copy that support can export.
TEST_P(DataRights, TheExportHoldsEveryRowTheBackendKeepsAboutTheAccount) {
  Player p = FullPlayer();
  auto r = Game("/v1/account/export", json::object(), p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  auto doc = protocol::Parse<protocol::AccountExport>(r.body);
  ASSERT_TRUE(doc) << doc.error();
  const auto& e = doc.value();

  EXPECT_EQ(e.AccountInfo.AccountId, p.accountId);
  EXPECT_TRUE(e.AccountInfo.GoogleLinked);
  EXPECT_EQ(e.CustomId, std::string(kCustomId));
  EXPECT_EQ(e.GoogleSubject, std::string(kGoogle));
  EXPECT_EQ(e.Profile.DisplayName, kRenamed);
  ASSERT_EQ(e.Profile.Locations.size(), 1u);
  EXPECT_EQ(e.Profile.Locations[0].CountryCode, kCountry);
  // Each balance is compared twice, as the exported figure and as the sum of the exported deltas,
  // so a ledger row missing from the export shows up as a wrong sum.
  for (const char* currency : {kCoins, kFeverTickets}) {
    int64_t sum = 0;
    for (const auto& row : e.Ledger)
      if (row.Currency == currency) sum += row.Delta;
    EXPECT_EQ(e.VirtualCurrency.at(currency), Balance(p.accountId, currency)) << currency;
    EXPECT_EQ(sum, Balance(p.accountId, currency)) << currency << ": the exported ledger adds up to the balance";
  }
  ASSERT_EQ(e.Inventory.size(), 1u);
  EXPECT_EQ(e.Inventory[0].ItemId, "Face_001");
  ASSERT_EQ(e.Statistics.size(), 1u);
  EXPECT_EQ(e.Statistics[0].Value, 300);
  EXPECT_TRUE(e.PlayerData.count("DailyReward"));
  ASSERT_TRUE(e.DailyMission);
  EXPECT_EQ(e.DailyMission->MissionClear[4], 1);
  EXPECT_EQ(e.Sessions.size(), 2u);
  ASSERT_EQ(e.AnalyticsEvents.size(), 1u);
  EXPECT_EQ(e.AnalyticsEvents[0].Params.at("who"), kName);

  // Every table with rows of the account is in the document, row for row:
  // a new table of per-account data fails here until the export covers it.
  const std::map<std::string, size_t> exported = {
      {"accounts", 0},
      {"balances", e.VirtualCurrency.size()},
      {"ledger", e.Ledger.size()},
      {"inventory", e.Inventory.size()},
      {"player_data", e.PlayerData.size()},
      {"timers", e.Timers.size()},
      {"statistics", e.Statistics.size()},
      {"daily_missions", e.DailyMission ? 1u : 0u},
      {"analytics_events", e.AnalyticsEvents.size()},
      {"sessions", e.Sessions.size()},
      {"ad_views", e.AdViews.size()},
  };
  for (const auto& [table, rows] : RowsOf(p.accountId)) {
    auto it = exported.find(table);
    ASSERT_NE(it, exported.end()) << "table " << table << " holds rows of the account that the export leaves out";
    // The export may list more currencies than there are balance rows, so one row against two
    // exported entries passes, while two rows against one entry fails.
    if (table == "balances") {
      EXPECT_LE(rows, it->second);
    } else {
      EXPECT_EQ(rows, it->second) << table;
    }
  }

  auto byConsole = Admin("POST", Path(p, "export"), {{"Reason", "ticket 991"}}, &support_);
  ASSERT_EQ(byConsole.status, 200) << byConsole.body;
  // The two documents come from separate requests, so the "Exported" field is dropped from both
  // before they are compared.
  json mine = json::parse(r.body), theirs = byConsole.doc;
  mine.erase("Exported");
  theirs.erase("Exported");
  EXPECT_EQ(mine, theirs) << "support exports the same document";
  EXPECT_EQ(AuditRows(p.accountId).front().action, "player.export");
}

TEST_P(DataRights, DeletionNeedsConfirmation) {
  Player p = SignIn("device-confirm");
  EXPECT_EQ(Game("/v1/account/delete", json::object(), p.token).code(), 1002);
  EXPECT_EQ(Game("/v1/account/delete", {{"Confirm", false}}, p.token).code(), 1002);
  Op support = Operator("sup2", "support");
  EXPECT_EQ(Admin("POST", "/admin/v1/players/" + p.accountId + "/delete", {{"Reason", "asked"}}, &support).code(), 1002);
  // The old token still runs a script, which shows that none of the three refused requests removed
  // the account or its session.
  EXPECT_EQ(Game("/v1/scripts/run", {{"FunctionName", "Login"}}, p.token).status, 200) << "still there";
}

// Expectations are used here and not assertions, so one run names every column that still holds
// something.
void CheckNothingPersonalIsLeft(const std::vector<Cell>& cells) {
  for (const auto& c : cells) {
    // A substring search is needed because these values also sit inside reasons and JSON text, as
    // in "abuse by Hidden88".
    for (const char* secret : {kCustomId, kGoogle, kName, kRenamed}) {
      EXPECT_EQ(c.value.find(secret), std::string::npos)
          << c.table << "." << c.column << " still holds " << secret << ": " << c.value;
    }
    // A cell that is just ZQ fails here, and one such as {"CountryCode":"ZQ"} fails on the quoted
    // search below, while an id that happens to contain ZQ passes.
    EXPECT_NE(c.value, kCountry) << c.table << "." << c.column;
    EXPECT_EQ(c.value.find(std::string("\"") + kCountry + "\""), std::string::npos) << c.table << "." << c.column;
  }
}

TEST_P(DataRights, DeletionByThePlayerLeavesNoPersonalDataInAnyColumn) {
  Player p = FullPlayer();
  size_t ledgerRows = store_->Begin(store::TxMode::Read)->Ledger(p.accountId).size();
  auto r = Game("/v1/account/delete", {{"Confirm", true}}, p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  // This must run before the sign-in further down, which sends kCustomId again and so brings it
  // back into the database for a new account.
  CheckNothingPersonalIsLeft(EveryCell());

  EXPECT_EQ(store_->Begin(store::TxMode::Read)->Ledger(p.accountId).size(), ledgerRows) << "the ledger stays";
  auto rows = RowsOf(p.accountId);
  for (const char* gone : {"sessions", "player_data", "timers", "statistics", "daily_missions", "inventory",
                           "analytics_events"})
    EXPECT_EQ(rows.count(gone), 0u) << gone;
  EXPECT_EQ(Game("/v1/scripts/run", {{"FunctionName", "Login"}}, p.token).code(), 1003) << "sessions are revoked";
  auto fresh = Game("/v1/auth/custom-id", {{"CustomId", kCustomId}});
  ASSERT_EQ(fresh.status, 200);
  EXPECT_TRUE(fresh.doc["NewlyCreated"].get<bool>()) << "the device id no longer leads to the old account";
  accounts_.insert(fresh.doc["AccountId"].get<std::string>());
  EXPECT_EQ(Game("/v1/auth/custom-id", {{"CustomId", "other"}}).status, 200);

  auto detail = Admin("GET", "/admin/v1/players/" + p.accountId, {}, &support_);
  EXPECT_TRUE(detail.doc["Deleted"].is_string());
  // The refused grant is itself audited, so it becomes the newest row: audit[0] below is the
  // failed grant and audit[1] the deletion.
  EXPECT_EQ(Admin("POST", Path(p, "grant"), {{"Action", "grant"}, {"Currency", "CO"}, {"Amount", 1}, {"Reason", "x"}}, &support_).code(), 1010);
  auto audit = AuditRows(p.accountId);
  ASSERT_GE(audit.size(), 2u);
  EXPECT_EQ(audit[0].action, "player.grant.failed") << "the grant to a deleted account";
  EXPECT_EQ(audit[1].actor, "(player)");
  EXPECT_EQ(audit[1].action, "player.delete");
  // FullPlayer's score of 300 was the one score in this test, so a count of zero means that the
  // deleted account has left the ranking.
  EXPECT_EQ(Admin("GET", "/admin/v1/leaderboard", {}, &support_).doc["Ranked"], 0);
}

TEST_P(DataRights, DeletionBySupportLeavesNoPersonalDataInAnyColumn) {
  Player p = FullPlayer();
  auto r = Admin("POST", Path(p, "delete"),
                 {{"Reason", std::string("asked by mail, player ") + kRenamed}, {"Confirm", true}}, &support_);
  ASSERT_EQ(r.status, 200) << r.body;
  CheckNothingPersonalIsLeft(EveryCell());
  auto audit = AuditRows(p.accountId);
  EXPECT_EQ(audit.front().actor, "sup");
  EXPECT_EQ(audit.front().reason, "asked by mail, player [erased]");
  // A second deletion gets the code that the grant to a deleted account got, and does not succeed
  // quietly.
  EXPECT_EQ(Admin("POST", Path(p, "delete"), {{"Reason", "again"}, {"Confirm", true}}, &support_).code(), 1010);
}

CHROMA_CONSOLE_SUITE(DataRights);

}  // namespace
}  // namespace chroma::server::testing
