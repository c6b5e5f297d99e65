// Who may call what on the admin API: each route, by each role, and without
// a session, with an expired one, and (for changes) without the CSRF token
// or with another session's. The expected least role of every route is
// written here, apart from the console's own table, and the two must list
// the same routes.
#include <set>

#include "ConsoleFixture.h"

namespace chroma::server::testing {
namespace {

using console::Role;

// Sends requests to the admin API and judges who gets through by the HTTP status and the numeric
// code in the answer. A table of routes drives the first two tests: one compares it with the
// console's own list, the other replays its rows with different sessions, tokens and roles. The
// remaining tests look at the Origin header, at an operator disabled while signed in and at the
// audit rows of refusals. Operators must be in the store before they can sign in, and sessions are
// opened anew wherever time or an earlier request may have ended the last one.
struct Case {
  const char* method;
  const char* pattern;   // as in Console::Routes()
  const char* target;    // a concrete path for it
  std::optional<Role> least;  // none: no session needed
};

// The targets fill {} with an account id or operator name that this file never creates. Permission
// is judged by the answer alone, so a permitted call may still fail on the missing player or the
// empty body. A route added to the console needs a row here too, or the set comparison fails.
const Case kCases[] = {
    {"POST", "/admin/v1/session/sign-in", "/admin/v1/session/sign-in", std::nullopt},
    {"GET", "/admin/v1/session", "/admin/v1/session", Role::Viewer},
    {"POST", "/admin/v1/session/sign-out", "/admin/v1/session/sign-out", Role::Viewer},
    {"GET", "/admin/v1/players", "/admin/v1/players?q=x", Role::Viewer},
    {"GET", "/admin/v1/players/{}", "/admin/v1/players/0000000000000000", Role::Viewer},
    {"GET", "/admin/v1/players/{}/ledger", "/admin/v1/players/0000000000000000/ledger", Role::Viewer},
    {"GET", "/admin/v1/players/{}/runs", "/admin/v1/players/0000000000000000/runs", Role::Viewer},
    {"POST", "/admin/v1/players/{}/remove-score", "/admin/v1/players/0000000000000000/remove-score", Role::Support},
    {"POST", "/admin/v1/players/{}/reveal-custom-id", "/admin/v1/players/0000000000000000/reveal-custom-id",
     Role::Support},
    {"POST", "/admin/v1/players/{}/grant", "/admin/v1/players/0000000000000000/grant", Role::Support},
    {"POST", "/admin/v1/players/{}/take", "/admin/v1/players/0000000000000000/take", Role::Support},
    {"POST", "/admin/v1/players/{}/ban", "/admin/v1/players/0000000000000000/ban", Role::Support},
    {"POST", "/admin/v1/players/{}/unban", "/admin/v1/players/0000000000000000/unban", Role::Support},
    {"POST", "/admin/v1/players/{}/rename", "/admin/v1/players/0000000000000000/rename", Role::Support},
    {"POST", "/admin/v1/players/{}/export", "/admin/v1/players/0000000000000000/export", Role::Support},
    {"POST", "/admin/v1/players/{}/delete", "/admin/v1/players/0000000000000000/delete", Role::Support},
    {"GET", "/admin/v1/leaderboard", "/admin/v1/leaderboard", Role::Viewer},
    {"GET", "/admin/v1/catalog", "/admin/v1/catalog", Role::Viewer},
    {"POST", "/admin/v1/catalog/versions", "/admin/v1/catalog/versions", Role::Admin},
    {"POST", "/admin/v1/catalog/on-sale", "/admin/v1/catalog/on-sale", Role::Admin},
    {"GET", "/admin/v1/title-data", "/admin/v1/title-data", Role::Viewer},
    {"POST", "/admin/v1/title-data", "/admin/v1/title-data", Role::Admin},
    {"GET", "/admin/v1/figures", "/admin/v1/figures", Role::Viewer},
    {"GET", "/admin/v1/audit", "/admin/v1/audit", Role::Viewer},
    {"GET", "/admin/v1/operators", "/admin/v1/operators", Role::Admin},
    {"POST", "/admin/v1/operators", "/admin/v1/operators", Role::Admin},
    {"POST", "/admin/v1/operators/{}", "/admin/v1/operators/nobody", Role::Admin},
};

// The string is what Operator() takes as the role; with "-op" added it also makes the operator's
// name, as in "viewer-op".
const std::pair<Role, const char*> kRoles[] = {
    {Role::Viewer, "viewer"}, {Role::Support, "support"}, {Role::Admin, "admin"}};

class AdminAuthorization : public ConsoleTest {};

// Method and pattern together form the key, because one path can carry two routes, as GET and POST
// /admin/v1/title-data do.
TEST_P(AdminAuthorization, TheTableListsEveryRouteOfTheConsole) {
  std::set<std::string> expected, actual;
  for (const auto& c : kCases) expected.insert(std::string(c.method) + " " + c.pattern);
  for (const auto& r : console::Console::Routes()) {
    actual.insert(r.method + " " + r.pattern);
    for (const auto& c : kCases) {
      // Roles are compared only where both lists have the route; one without a partner is caught
      // by the set comparison below.
      if (r.method == c.method && r.pattern == c.pattern) {
        EXPECT_EQ(r.role, c.least) << r.method << " " << r.pattern;
      }
    }
  }
  EXPECT_EQ(expected, actual);
}

TEST_P(AdminAuthorization, EachRouteByEachRoleAndWithoutAValidSessionOrToken) {
  for (const auto& [role, name] : kRoles) Operator(std::string(name) + "-op", name);
  // Signed in before the clock moves, so that this session is the one to run out.
  Op stale = SignInOperator("admin-op");
  // One second past the lifetime, so the result does not hang on how the exact limit is treated.
  // The sessions opened by the loop above age as well, which is why later steps sign in again.
  clock_.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(settings_.sessionLifetime) +
                 std::chrono::seconds(1));
  // A live session of the same operator; only its CSRF token is used.
  Op other = SignInOperator("admin-op");

  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    bool changes = std::string_view(c.method) == "POST";
    auto none = Admin(c.method, c.target);
    // Sign-in may still fail on the empty body, so only the no-session code is ruled out. The
    // continue also keeps the reads of *c.least further down from meeting an empty optional.
    if (!c.least) {
      EXPECT_NE(none.code(), 1003) << "sign-in needs no session";
      continue;
    }
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.code(), 1003) << none.body;

    auto expired = Admin(c.method, c.target, json::object(), &stale);
    // The status is the same as with no session at all; only the code, 1004 instead of 1003, tells
    // the two apart.
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.code(), 1004) << expired.body;

    if (changes) {
      // An admin is permitted on each route in the table, so a 403 here can only come from the
      // token.
      Op fresh = SignInOperator("admin-op");
      auto missing = Admin(c.method, c.target, json::object(), &fresh, false);
      EXPECT_EQ(missing.status, 403);
      EXPECT_EQ(missing.code(), 1101) << missing.body;
      // Cookie and token belong to the same operator but to different sessions, so a token has to
      // match its session and not just its owner.
      Op foreign{fresh.name, fresh.cookie, other.csrf};
      auto wrong = Admin(c.method, c.target, json::object(), &foreign);
      EXPECT_EQ(wrong.code(), 1101) << "another session's token: " << wrong.body;
    }

    for (const auto& [role, name] : kRoles) {
      SCOPED_TRACE(name);
      Op op = SignInOperator(std::string(name) + "-op");  // fresh: sign-out ends it
      auto r = Admin(c.method, c.target, json::object(), &op);
      // A viewer on a Support route must get 403 with code 1100; an admin there need only avoid
      // 401 and 403.
      if (console::Permits(role, *c.least)) {
        EXPECT_NE(r.status, 401) << r.body;
        EXPECT_NE(r.status, 403) << r.body;
      } else {
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.code(), 1100) << r.body;
      }
    }
  }
}

TEST_P(AdminAuthorization, APostFromAnotherOriginIsRefusedEvenWithItsToken) {
  Op op = Operator("sup", "support");
  // Built by hand to set Host and Origin. Cookie and token are valid in both calls, and only the
  // Origin changes between them.
  ApiRequest r;
  r.method = "POST";
  r.target = "/admin/v1/session/sign-out";
  r.cookie = op.cookie;
  r.csrfToken = op.csrf;
  r.host = "127.0.0.1:8081";
  r.origin = "http://evil.example";
  auto out = console_->Handle(r);
  EXPECT_EQ(out.status, 403);
  r.origin = "http://127.0.0.1:8081";
  // Success here also shows that the refused call had not already signed the operator out.
  EXPECT_EQ(console_->Handle(r).status, 200);
}

TEST_P(AdminAuthorization, ADisabledOperatorsSessionEndsAtOnce) {
  Op admin = Operator("boss", "admin");
  Op viewer = Operator("watcher", "viewer");
  // Proves the session works first, so that the later 1003 can be put down to the disabling.
  EXPECT_EQ(Admin("GET", "/admin/v1/session", {}, &viewer).status, 200);
  auto r = Admin("POST", "/admin/v1/operators/watcher", {{"Role", "viewer"}, {"Disabled", true}, {"Reason", "left"}},
                 &admin);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Admin("GET", "/admin/v1/session", {}, &viewer).code(), 1003);
  EXPECT_EQ(Admin("POST", "/admin/v1/session/sign-in", {{"Name", "watcher"}, {"Password", kPassword}}).code(), 1103);
}

// Refused calls of a signed-in operator are audited, each in a row of its
// own: who tried what on which target, and why it was refused; a call with
// no session names no one and leaves no row.
TEST_P(AdminAuthorization, RefusedCallsAreAudited) {
  Op viewer = Operator("watcher", "viewer");
  Op support = Operator("helper", "support");
  Player p = SignIn("device-refused");
  size_t before = AuditRows().size();
  const std::string grant = "/admin/v1/players/" + p.accountId + "/grant";
  const json body = {{"Currency", "CO"}, {"Amount", 5}, {"Reason", "a gift"}};
  EXPECT_EQ(Admin("POST", grant, body, &viewer).code(), 1100);
  EXPECT_EQ(Admin("POST", grant, body, &support, false).code(), 1101);
  EXPECT_EQ(Admin("GET", "/admin/v1/operators", {}, &viewer).code(), 1100);
  EXPECT_EQ(Admin("POST", grant, body).code(), 1003);
  auto rows = AuditRows();
  ASSERT_EQ(rows.size(), before + 3);
  // Audit rows come newest first, so this list runs opposite to the calls: the read of the
  // operators is at index 0 and the viewer's grant at index 2.
  const struct {
    const char* actor;
    const char* action;
    std::string target;
    int code;
  } expected[] = {
      {"watcher", "operators.read.refused", "", 1100},
      {"helper", "player.grant.refused", p.accountId, 1101},
      {"watcher", "player.grant.refused", p.accountId, 1100},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].actor, expected[i].actor) << i;
    EXPECT_EQ(rows[i].action, expected[i].action) << i;
    EXPECT_EQ(rows[i].target, expected[i].target) << i;
    EXPECT_EQ(json::parse(rows[i].after)["Code"], expected[i].code) << i;
  }
  // The reason given in the request is kept although the grant was refused.
  EXPECT_EQ(rows[2].reason, "a gift");
  EXPECT_EQ(Balance(p.accountId, kCoins), 0);
}

// Without this line the TEST_P bodies above would have no parameters to run with.
CHROMA_CONSOLE_SUITE(AdminAuthorization);

}  // namespace
}  // namespace chroma::server::testing
