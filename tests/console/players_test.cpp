// Support's changes to a player: the ban path, grants and takes that keep
// balance == ledger with the operator and reason in the row, and renames
// under the game's name rules.
#include "ConsoleFixture.h"

namespace chroma::server::testing {
namespace {

class PlayerChanges : public ConsoleTest {
 protected:
  // Without a second argument this is the player's detail route; with one, such as "ban", it is
  // the action below it.
  std::string PlayerPath(const Player& p, const std::string& what = "") {
    return "/admin/v1/players/" + p.accountId + (what.empty() ? "" : "/" + what);
  }
};

// The same token is used before, during and after the ban, to show that the ban is looked up on
// each request and not just at sign-in.
TEST_P(PlayerChanges, ABannedPlayerIsRefusedAtSignInAndOnItsSessionUntilUnbanned) {
  Op support = Operator("sup", "support");
  Player p = SignIn("device-ban", "KR");
  EXPECT_FALSE(Script(p, "RewardCoin", {{"coin", 5}, {"AD", false}})["logs"].size());

  auto ban = Admin("POST", PlayerPath(p, "ban"), {{"Reason", "speed hack"}}, &support);
  ASSERT_EQ(ban.status, 200) << ban.body;

  auto script = Game("/v1/scripts/run", {{"FunctionName", "Login"}}, p.token);
  EXPECT_EQ(script.status, 403);
  EXPECT_EQ(script.code(), 1040);
  EXPECT_EQ(script.doc["error"], "AccountBanned");
  EXPECT_EQ(script.doc["message"].get<std::string>().find("speed hack"), std::string::npos)
      << "the operator's reason stays internal";
  auto signIn = Game("/v1/auth/custom-id", {{"CustomId", "device-ban"}});
  EXPECT_EQ(signIn.status, 403);
  EXPECT_EQ(signIn.code(), 1040);
  // The ban closes the player's own data export too, not just play.
  EXPECT_EQ(Game("/v1/account/export", json::object(), p.token).code(), 1040);

  auto detail = Admin("GET", PlayerPath(p), {}, &support);
  EXPECT_EQ(detail.doc["Ban"]["Reason"], "speed hack");
  EXPECT_EQ(detail.doc["Ban"]["Actor"], "sup");
  // AuditRows gives the newest row first, so front() is the change just made.
  auto audit = AuditRows(p.accountId);
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.front().action, "player.ban");
  EXPECT_EQ(audit.front().actor, "sup");
  EXPECT_EQ(audit.front().reason, "speed hack");

  EXPECT_EQ(Admin("POST", PlayerPath(p, "unban"), {{"Reason", "appeal upheld"}}, &support).status, 200);
  // The token from before the ban works again without a new sign-in: a ban blocks the session but
  // does not end it.
  EXPECT_EQ(Game("/v1/scripts/run", {{"FunctionName", "Login"}}, p.token).status, 200);
  EXPECT_EQ(Game("/v1/auth/custom-id", {{"CustomId", "device-ban"}}).status, 200);
  // A refused change leaves a row as well. Below, audit2[0] is therefore this failed second unban
  // and audit2[1] the one that worked.
  EXPECT_EQ(Admin("POST", PlayerPath(p, "unban"), {{"Reason", "again"}}, &support).code(), 1002)
      << "unbanning an account that is not banned";
  auto audit2 = AuditRows(p.accountId);
  ASSERT_GE(audit2.size(), 2u);
  EXPECT_EQ(audit2[0].action, "player.unban.failed");
  EXPECT_EQ(json::parse(audit2[0].after)["Code"], 1002);
  EXPECT_EQ(audit2[1].action, "player.unban");
  // This id belongs to no account, so the answer is 1010 and not the 1002 of a change that does
  // not fit the account's state.
  EXPECT_EQ(Admin("POST", "/admin/v1/players/FFFFFFFFFFFFFFFF/ban", {{"Reason", "x"}}, &support).code(), 1010);
}

TEST_P(PlayerChanges, GrantsAndTakesKeepBalanceEqualToTheLedgerAndRecordWhoAndWhy) {
  Op support = Operator("sup", "support");
  Player p = SignIn("device-money");
  // One request with the answer it should get. A code of 0 stands for success and turns the code
  // check off.
  struct Step {
    const char* what;  // "grant" or "take"
    json body;
    int status;
    int code;
    int64_t coins, tickets;  // balances after
  };
  // The steps run in order on one account, so each expected balance builds on the one before: 0 +
  // 25 = 25, 25 - 10 = 15, and then taking 16 is refused because only 15 are left. A refused step
  // repeats the balances of the step above it. The amount 2.5 has to be refused and not rounded.
  const Step steps[] = {
      {"grant", {{"Currency", "CO"}, {"Amount", 25}, {"Reason", "outage refund"}}, 200, 0, 25, 0},
      {"take", {{"Currency", "CO"}, {"Amount", 10}, {"Reason", "double refund"}}, 200, 0, 15, 0},
      {"take", {{"Currency", "CO"}, {"Amount", 16}, {"Reason", "too much"}}, 409, 1022, 15, 0},
      {"grant", {{"Currency", "FT"}, {"Amount", 3}, {"Reason", "event prize"}}, 200, 0, 15, 3},
      {"take", {{"Currency", "FT"}, {"Amount", 3}, {"Reason", "event undone"}}, 200, 0, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", 0}, {"Reason", "nothing"}}, 400, 1002, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", -5}, {"Reason", "negative"}}, 400, 1002, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", 1000001}, {"Reason", "too large"}}, 400, 1002, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", 2.5}, {"Reason", "fraction"}}, 400, 1002, 15, 0},
      {"grant", {{"Currency", "XX"}, {"Amount", 5}, {"Reason", "odd currency"}}, 400, 1024, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", 5}}, 400, 1002, 15, 0},
      {"grant", {{"Currency", "CO"}, {"Amount", 5}, {"Reason", "   "}}, 400, 1002, 15, 0},
  };
  // The audit may already hold rows for this account, so counting starts from what is there. The
  // ledger of a new account is expected to be empty.
  size_t ledgerRows = 0, auditRows = AuditRows(p.accountId).size();
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.what) + " " + s.body.dump());
    json body = s.body;
    body["Action"] = s.what;
    // Sent with every step, so that a missing confirmation can never be the reason for a refusal.
    // Even so, 1000001 is turned down.
    body["Confirmed"] = true;
    auto r = Admin("POST", "/admin/v1/players/" + p.accountId + "/" + s.what, body, &support);
    EXPECT_EQ(r.status, s.status) << r.body;
    if (s.code) {
      EXPECT_EQ(r.code(), s.code);
    }
    EXPECT_EQ(Balance(p.accountId, kCoins), s.coins);
    EXPECT_EQ(Balance(p.accountId, kFeverTickets), s.tickets);
    auto tx = store_->Begin(store::TxMode::Read);
    // Checked after refused steps too, since a change that was half made would set the balance and
    // the ledger sum apart.
    for (const char* c : {kCoins, kFeverTickets}) EXPECT_EQ(tx->Balance(p.accountId, c), tx->LedgerSum(p.accountId, c));
    auto ledger = tx->Ledger(p.accountId);
    auto audit = AuditRows(p.accountId);
    if (s.status == 200) {
      // Both counters grow by one on success. In the other branch only the audit counter does.
      ASSERT_EQ(ledger.size(), ++ledgerRows);
      // The two lists run in opposite directions: the newest ledger row is at the back, the newest
      // audit row at the front. The ledger's reason also carries the operator's name, so the row
      // explains itself without the audit.
      EXPECT_EQ(ledger.back().reason, "operator sup: " + s.body["Reason"].get<std::string>());
      int64_t amount = s.body["Amount"];
      // Amounts are sent as positive numbers for both actions; a take is stored with a negative
      // delta.
      EXPECT_EQ(ledger.back().delta, std::string(s.what) == "grant" ? amount : -amount);
      ASSERT_EQ(audit.size(), ++auditRows);
      EXPECT_EQ(audit.front().action, std::string("player.") + s.what);
      EXPECT_EQ(json::parse(audit.front().after)["Balance"], ledger.back().balanceAfter);
    } else {
      EXPECT_EQ(ledger.size(), ledgerRows) << "a refused change writes no ledger row";
      // The failure is audited, in a row of its own: what was tried, by
      // whom, why, and the error it met.
      ASSERT_EQ(audit.size(), ++auditRows);
      EXPECT_EQ(audit.front().action, std::string("player.") + s.what + ".failed");
      EXPECT_EQ(audit.front().actor, "sup");
      auto after = json::parse(audit.front().after);
      EXPECT_EQ(after["Code"], s.code);
      EXPECT_EQ(after["Status"], s.status);
      // A reason that is missing or blank is itself the fault in those steps, so there is none to
      // find in the audit row.
      if (s.body.contains("Reason") && s.body["Reason"] != "   ") {
        EXPECT_EQ(audit.front().reason, s.body["Reason"]);
      }
    }
  }
  // Four steps succeeded, so there are four ledger rows and two pages of two. The first holds
  // "event undone" and "event prize", the second "double refund" and "outage refund".
  auto page = Admin("GET", "/admin/v1/players/" + p.accountId + "/ledger?count=2", {}, &support);
  ASSERT_EQ(page.doc["Entries"].size(), 2u);
  EXPECT_EQ(page.doc["Entries"][0]["Reason"], "operator sup: event undone") << "newest first";
  auto older = Admin("GET", "/admin/v1/players/" + p.accountId + "/ledger?count=2&before=" +
                                std::to_string(page.doc["Next"].get<int64_t>()), {}, &support);
  ASSERT_EQ(older.doc["Entries"].size(), 2u);
  EXPECT_EQ(older.doc["Entries"][1]["Reason"], "operator sup: outage refund");
  // The second page is full, so it still gives a Next although nothing older exists. The end shows
  // itself on the third request, with no entries and a null Next.
  EXPECT_TRUE(older.doc["Next"].is_number());
  auto last = Admin("GET", "/admin/v1/players/" + p.accountId + "/ledger?count=2&before=" +
                               std::to_string(older.doc["Next"].get<int64_t>()), {}, &support);
  EXPECT_TRUE(last.doc["Entries"].empty());
  EXPECT_TRUE(last.doc["Next"].is_null());
}

// Player b tries names while a already holds "Climber", so the first case tests uniqueness and the
// next three the shape of a name.
TEST_P(PlayerChanges, RenamesFollowTheGameNameRulesAndUniqueness) {
  Op support = Operator("sup", "support");
  Player a = SignIn("device-a");
  Player b = SignIn("device-b");
  ASSERT_EQ(Game("/v1/account/display-name", {{"DisplayName", "Climber"}}, a.token).status, 200);
  struct Case {
    const char* name;
    int status;
    int code;
  } cases[] = {
      {"Climber", 409, 1058},   // a's
      {"ab", 400, 1059},        // too short
      {" Spaced", 400, 1059},   // space at an end
      {"Sky!", 400, 1059},      // special character
      {"Skyward", 200, 0},
  };
  for (const auto& c : cases) {
    auto r = Admin("POST", "/admin/v1/players/" + b.accountId + "/rename", {{"DisplayName", c.name}, {"Reason", "r"}},
                   &support);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.code) {
      EXPECT_EQ(r.code(), c.code) << c.name;
    }
  }
  std::vector<store::AuditRow> renames, failed;
  // Each row that is not a successful rename goes to the second list, where the loop below insists
  // that it is a failed rename. An unexpected kind of row therefore fails the test and is not
  // overlooked.
  for (const auto& row : AuditRows(b.accountId)) (row.action == "player.rename" ? renames : failed).push_back(row);
  ASSERT_EQ(renames.size(), 1u) << "only the rename that happened";
  // Player b had no name until now, so the old value is recorded as an empty string and not left
  // out.
  EXPECT_EQ(json::parse(renames[0].before)["DisplayName"], "");
  EXPECT_EQ(json::parse(renames[0].after)["DisplayName"], "Skyward");
  ASSERT_EQ(failed.size(), 4u) << "and the four refused";
  for (const auto& row : failed) EXPECT_EQ(row.action, "player.rename.failed");
  // Rows come newest first and the cases ran from the top, so back() is the first case, the name
  // already taken.
  EXPECT_EQ(json::parse(failed.back().after)["Code"], 1058) << "the first, oldest";
  EXPECT_EQ(Admin("GET", "/admin/v1/players/" + b.accountId, {}, &support).doc["Account"]["DisplayName"], "Skyward");
}

TEST_P(PlayerChanges, SearchFindsByAccountIdCustomIdAndAnyPartOfTheName) {
  Op viewer = Operator("viewer1", "viewer");
  Player a = SignIn("device-search-1");
  Player b = SignIn("device-search-2");
  ASSERT_EQ(Game("/v1/account/display-name", {{"DisplayName", "SkyHopper"}}, a.token).status, 200);
  ASSERT_EQ(Game("/v1/account/display-name", {{"DisplayName", "Hop9100"}}, b.token).status, 200);
  // The names share "hop" in different case, SkyHopper and Hop9100, so "hop" must find both
  // players and "HOPPER" only the first: matching ignores case in both directions.
  struct Case {
    std::string q;
    std::set<std::string> found;
  } cases[] = {
      {a.accountId, {a.accountId}},
      {"device-search-2", {b.accountId}},
      {"hop", {a.accountId, b.accountId}},
      {"HOPPER", {a.accountId}},
      {"p_1", {}},  // "_" is a character, not a wildcard ("p91" is in Hop9100)
      {"%", {}},
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    auto r = Admin("GET", "/admin/v1/players?q=" + c.q, {}, &viewer);
    ASSERT_EQ(r.status, 200) << r.body;
    // Collected into a set, as the order of the results is not part of what is tested.
    std::set<std::string> found;
    for (const auto& p : r.doc["Players"]) found.insert(p["AccountId"]);
    EXPECT_EQ(found, c.found) << c.q;
  }
  // An empty search is an error, not a way to list every player.
  EXPECT_EQ(Admin("GET", "/admin/v1/players?q=", {}, &viewer).code(), 1002);
}

// A grant or a take names its action in its body as well as in its path, so a
// form that posts to the wrong route changes nothing.
TEST_P(PlayerChanges, GrantAndTakeChangeNothingUnlessTheBodyNamesTheirAction) {
  Op support = Operator("sup", "support");
  Player p = SignIn("device-action");
  // The starting 40 coins cover the takes of 5 below, so a refused take cannot be put down to a
  // lack of coins.
  ASSERT_EQ(Admin("POST", PlayerPath(p, "grant"),
                  {{"Action", "grant"}, {"Currency", "CO"}, {"Amount", 40}, {"Reason", "start"}}, &support).status,
            200);
  // The action must be a string equal to the route's own word. The cases try none at all, the
  // other action, a capital letter, a leading space, a boolean, and the right word wrapped in an
  // array.
  struct Case {
    const char* route;
    json action;  // null: no "Action" key
  } cases[] = {
      {"grant", nullptr}, {"take", nullptr},   {"grant", "take"}, {"take", "grant"},
      {"grant", "Grant"}, {"grant", " grant"}, {"grant", true},   {"take", json::array({"take"})},
  };
  // ChangeRows leaves refusals out, so its size has to stay the same through the loop.
  size_t audit = ChangeRows(p.accountId).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.action.dump());
    json body = {{"Currency", "CO"}, {"Amount", 5}, {"Reason", "slip"}};
    if (!c.action.is_null()) body["Action"] = c.action;
    auto r = Admin("POST", PlayerPath(p, c.route), body, &support);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.code(), 1002);
    // The message must spell out the missing part, such as "Action": "grant", so that the caller
    // can see what to send.
    EXPECT_NE(r.doc["message"].get<std::string>().find("\"Action\": \"" + std::string(c.route) + "\""),
              std::string::npos)
        << r.body;
    EXPECT_EQ(Balance(p.accountId, kCoins), 40);
  }
  EXPECT_EQ(ChangeRows(p.accountId).size(), audit);
  // A correct body still works after all the refusals, and 40 - 5 leaves 35.
  EXPECT_EQ(Admin("POST", PlayerPath(p, "take"),
                  {{"Action", "take"}, {"Currency", "CO"}, {"Amount", 5}, {"Reason", "fine"}}, &support).status,
            200);
  EXPECT_EQ(Balance(p.accountId, kCoins), 35);
}

// Above console.confirm_above a grant or take needs "Confirmed": true, so a
// page (or a script) cannot skip the operator's confirmation.
TEST_P(PlayerChanges, AmountsAboveTheSettingNeedAnExplicitConfirmation) {
  // The changed setting is handed over by building a new console. This comes before the operator
  // is made, so that the whole test runs against the new one.
  settings_.confirmAbove = 50;
  console_ = std::make_unique<console::Console>(*store_, *backend_, clock_, settings_);
  Op support = Operator("sup", "support");
  EXPECT_EQ(Admin("GET", "/admin/v1/session", {}, &support).doc["ConfirmAbove"], 50) << "the page asks above this";
  Player p = SignIn("device-confirm");
  // The limit itself is still free: 50 passes without confirmation and 51 does not. Just the JSON
  // value true confirms, so the string "true" and the number 1 are refused. The balances run on
  // from case to case: 50, then 50 + 51 = 101, then 101 - 51 = 50, then 0.
  struct Case {
    const char* what;
    int64_t amount;
    json confirmed;  // null: no "Confirmed" key
    int status;
    int64_t coins;  // after
  } cases[] = {
      {"grant", 50, nullptr, 200, 50},  {"grant", 51, nullptr, 400, 50}, {"grant", 51, false, 400, 50},
      {"grant", 51, "true", 400, 50},   {"grant", 51, 1, 400, 50},       {"grant", 999995, nullptr, 400, 50},
      {"grant", 51, true, 200, 101},    {"take", 51, nullptr, 400, 101}, {"take", 51, true, 200, 50},
      {"take", 50, nullptr, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.amount) + " " + c.confirmed.dump());
    json body = {{"Action", c.what}, {"Currency", "CO"}, {"Amount", c.amount}, {"Reason", "check"}};
    if (!c.confirmed.is_null()) body["Confirmed"] = c.confirmed;
    auto r = Admin("POST", PlayerPath(p, c.what), body, &support);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status != 200) {
      EXPECT_EQ(r.code(), 1002);
      // The refusal has to name the limit. That also shows that it came from the confirmation rule
      // and not from another check that answers 1002.
      EXPECT_NE(r.doc["message"].get<std::string>().find("above 50"), std::string::npos) << r.body;
    }
    EXPECT_EQ(Balance(p.accountId, kCoins), c.coins);
  }
  // The four are the grants of 50 and 51 and the takes of 51 and 50.
  EXPECT_EQ(ChangeRows(p.accountId).size(), 4u) << "one row per change made, none for the refusals";
}

// A guest's custom id signs in as the guest: no viewer route holds it,
// support and admins see it masked and read it whole only through the
// audited reveal.
TEST_P(PlayerChanges, TheCustomIdIsHiddenFromViewersMaskedForSupportAndRevealedOnlyWithAnAuditedReason) {
  // The two lengths test both forms of the mask: the long id keeps its last four characters, 9a47,
  // while the short one shows none, as four of its nine would give away too much of it.
  const std::string longId = "3f2b8c1e-5d7a-4e9b-a1c3-0f6d2e8b9a47";
  const std::string shortId = "dev-short";
  Player guest = SignIn(longId);
  Player other = SignIn(shortId);
  ASSERT_EQ(Game("/v1/account/display-name", {{"DisplayName", "Guesty"}}, guest.token).status, 200);
  // A score puts the guest on the leaderboard, so that reading that route below has a row in which
  // the id could appear.
  Script(guest, "NewBestScore", {{"score", 300}});
  // Viewers are expected to see null, which holds whether the key is null or absent, since
  // indexing a JSON object with an unknown key gives null too.
  struct Seen {
    const char* role;
    json longShown, shortShown;
  } roles[] = {
      {"viewer", nullptr, nullptr},
      {"support", "\u2022\u2022\u2022\u20229a47", "\u2022\u2022\u2022\u2022"},
      {"admin", "\u2022\u2022\u2022\u20229a47", "\u2022\u2022\u2022\u2022"},
  };
  for (const auto& seen : roles) {
    SCOPED_TRACE(seen.role);
    Op op = Operator(std::string(seen.role) + "1", seen.role);
    // One of the searches uses the whole custom id as its query, so an answer that merely repeated
    // the search text would fail as well.
    const std::string reads[] = {
        PlayerPath(guest), PlayerPath(guest, "ledger"), PlayerPath(guest, "runs"),
        "/admin/v1/players?q=" + guest.accountId, "/admin/v1/players?q=Guesty", "/admin/v1/players?q=" + longId,
        "/admin/v1/leaderboard", "/admin/v1/audit", "/admin/v1/session",
    };
    for (const auto& path : reads) {
      auto r = Admin("GET", path, {}, &op);
      ASSERT_EQ(r.status, 200) << path << ": " << r.body;
      // Looking for the first 12 characters, 3f2b8c1e-5d7, also catches an id that is cut short.
      // The last four cannot be searched for, because the mask shows them. By the admin's turn the
      // audit route also lists the support operator's reveal, which must not hold the id either.
      EXPECT_EQ(r.body.find(longId.substr(0, 12)), std::string::npos) << path << ": " << r.body;
      EXPECT_EQ(r.body.find(shortId), std::string::npos) << path << ": " << r.body;
    }
    auto detail = Admin("GET", PlayerPath(guest), {}, &op).doc["Account"];
    EXPECT_EQ(detail["CustomId"], seen.longShown);
    // Every role, viewers included, may know that a custom id exists.
    EXPECT_EQ(detail["HasCustomId"], true);
    EXPECT_EQ(Admin("GET", PlayerPath(other), {}, &op).doc["Account"]["CustomId"], seen.shortShown);
    auto found = Admin("GET", "/admin/v1/players?q=Guesty", {}, &op).doc["Players"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["CustomId"], seen.longShown);

    // Counted afresh for each role, because the support and the admin turn each add a reveal to
    // the same account.
    size_t audit = ChangeRows(guest.accountId).size();
    auto noReason = Admin("POST", PlayerPath(guest, "reveal-custom-id"), json::object(), &op);
    auto revealed = Admin("POST", PlayerPath(guest, "reveal-custom-id"), {{"Reason", "ticket 4411: lost phone"}}, &op);
    // A viewer gets 403 with or without a reason: the role settles it before the body matters. No
    // change row is written either.
    if (std::string(seen.role) == "viewer") {
      EXPECT_EQ(noReason.status, 403);
      EXPECT_EQ(revealed.status, 403);
      EXPECT_EQ(revealed.code(), 1100);
      EXPECT_EQ(revealed.body.find(longId), std::string::npos);
      EXPECT_EQ(ChangeRows(guest.accountId).size(), audit);
      continue;
    }
    EXPECT_EQ(noReason.status, 400);
    // An error answer must not carry the id that it refuses to show.
    EXPECT_EQ(noReason.body.find(longId), std::string::npos);
    ASSERT_EQ(revealed.status, 200) << revealed.body;
    EXPECT_EQ(revealed.doc["CustomId"], longId);
    auto rows = ChangeRows(guest.accountId);
    ASSERT_EQ(rows.size(), audit + 1) << "only the reveal that happened";
    EXPECT_EQ(rows.front().action, "player.reveal-custom-id");
    EXPECT_EQ(rows.front().actor, op.name);
    EXPECT_EQ(rows.front().reason, "ticket 4411: lost phone");
    // The row's own before and after are searched, since copying the id there would let anyone who
    // reads the audit see it without a reveal of their own.
    EXPECT_EQ(rows.front().before.find(longId), std::string::npos) << "the audit keeps who and why, not the id";
    EXPECT_EQ(rows.front().after.find(longId), std::string::npos);
  }
  // A new name, as support1 was already made in the loop above.
  Op support = Operator("support2", "support");
  EXPECT_EQ(Admin("POST", "/admin/v1/players/FFFFFFFFFFFFFFFF/reveal-custom-id", {{"Reason", "x"}}, &support).code(),
            1010);
}

CHROMA_CONSOLE_SUITE(PlayerChanges);

}  // namespace
}  // namespace chroma::server::testing
