// The console beyond players: slowed failed sign-ins, the fixed set of page
// files and the headers on every answer, catalogue versions that leave old
// ones and past purchases alone, title data, the operators, the live
// figures, and one round over a real socket.
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ConsoleFixture.h"
#include "server/console/PasswordChecks.h"
#include "server/console/Passwords.h"
#include "server/http/HttpServer.h"

namespace chroma::server::testing {
namespace {

using std::chrono::seconds;

// Calls the console's handler directly and checks its answers against the store, the audit rows
// and the counters. The tests of this class share the fixture's store, backend, router and
// hand-driven clock, so most time limits are crossed by advancing the clock; a cached choice in a
// second backend is waited out with a real sleep. Where a call needs a session, an operator is
// added first. The password-check tests stand apart, with no fixture, and use a real thread and a
// separate program. The last test puts an HTTP server in front of the same handler and speaks to
// it over a loopback socket.
class ConsoleRoutes : public ConsoleTest {
 protected:
  // Lets a test choose the peer address and the cookie sent with a sign-in, which Admin() has no
  // parameters for. A body that is not JSON does not throw: it parses to a discarded value, and
  // code() then gives 0, so tests of success look at the status as well.
  Reply SignInAs(const std::string& name, const std::string& password, const std::string& peer,
                 const std::string& cookie = "") {
    ApiRequest r;
    r.method = "POST";
    r.target = "/admin/v1/session/sign-in";
    r.body = json{{"Name", name}, {"Password", password}}.dump();
    r.peer = peer;
    r.cookie = cookie;
    auto out = console_->Handle(r);
    return Reply{out.status, json::parse(out.body, nullptr, false), out.headers, out.body, out.contentType};
  }
};

// Three counts are at work: one for a name at an address (3 failures free), one for the name (10)
// and one for the address (30). A wrong password gets 1103 and a try that has to wait gets 1102.
// The steps build on the counts left by earlier ones, so their order and the number of tries in
// each loop matter.
TEST_P(ConsoleRoutes, FailedSignInsAreSlowedPerNameAndAddressAndSpareAKnownDevice) {
  Operator("alice", "admin");
  Operator("bob", "viewer");
  // Alice signed in once from this browser: it is a known device now.
  auto first = SignInAs("alice", kPassword, "127.0.0.1");
  ASSERT_EQ(first.status, 200);
  std::string device;
  // Headers are a list of pairs, so each Set-Cookie is looked at to find the device one. It is cut
  // at the first ';' because a client sends back only name=value, without the attributes.
  for (const auto& [k, v] : first.headers)
    if (k == "Set-Cookie" && v.rfind("chroma_console_device=", 0) == 0) device = v.substr(0, v.find(';'));
  ASSERT_FALSE(device.empty()) << first.body;
  EXPECT_NE(first.Header("Set-Cookie").find("HttpOnly"), std::string::npos);

  // Through the same tunnel (one address) an attacker tries alice's name:
  // three free failures, then a wait of 1 s, 2 s, ...
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SignInAs("alice", "wrong password!", "127.0.0.1").code(), 1103) << i;
  // The fourth failure was the first beyond the free three and started the 1 s wait. The clock
  // stands still, so this fifth try falls inside it.
  auto held = SignInAs("alice", "wrong password!", "127.0.0.1");
  EXPECT_EQ(held.code(), 1102);
  EXPECT_EQ(held.Header("Retry-After"), "1");
  // The right password does not help during a wait.
  EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1").code(), 1102) << "a browser alice never used waits too";
  // The device cookie gives the try a count of its own, so failures made under the same name and
  // address do not hold it.
  EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1", device).status, 200) << "her known browser does not";
  EXPECT_EQ(SignInAs("bob", kPassword, "127.0.0.1").status, 200) << "nor does another name";
  // From more addresses the name's own count fills (ten are free) ...
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(SignInAs("alice", "wrong password!", "10.0.1." + std::to_string(i)).code(), 1103) << i;
  EXPECT_EQ(SignInAs("alice", kPassword, "10.0.2.1").code(), 1102) << "the name waits from any new address";
  // ... and the known browser still signs in, every time.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1", device).status, 200) << i;
  // A known device's own failures slow it alone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SignInAs("alice", "mistyped it", "127.0.0.1", device).code(), 1103) << i;
  // The fourth failure with the device cookie started a 1 s wait for that device.
  EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1", device).code(), 1102);
  // Exactly the length of the wait is enough to end it.
  clock_.Advance(seconds(1));
  EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1", device).status, 200) << "its wait ended, its count cleared";
  // One address failing many names waits for any name (thirty are free,
  // and the one after them is tried).
  for (int i = 0; i < 31; ++i) SignInAs("guess" + std::to_string(i), "whatever it is", "10.0.3.3");
  // 31 failures under 31 different names leave each name with a single one, so only the address's
  // count can hold bob here. From the next address he gets in with the clock unmoved.
  EXPECT_EQ(SignInAs("bob", kPassword, "10.0.3.3").code(), 1102);
  EXPECT_EQ(SignInAs("bob", kPassword, "10.0.3.4").status, 200);
  // An hour after the last failure the counts are gone.
  clock_.Advance(std::chrono::hours(1));
  // No device cookie is sent, and this is the address held at the start, so both the name's count
  // and the one for name and address must have lapsed.
  EXPECT_EQ(SignInAs("alice", kPassword, "127.0.0.1").status, 200);
  // Every failure that reached a password check is in the audit log.
  int failed = 0;
  for (const auto& row : AuditRows("alice")) {
    if (row.action != "operator.sign-in.failed") continue;
    ++failed;
    EXPECT_TRUE(json::parse(row.after).contains("Address"));
  }
  EXPECT_EQ(failed, 4 + 7 + 4);
}

// An unknown name, a disabled operator and a wrong password each cost one
// check of a hash of the same cost: the time of the answer tells nothing.
TEST_P(ConsoleRoutes, EverySignInThatIsTriedChecksOnePassword) {
  Op admin = Operator("admin1", "admin");
  Operator("gone", "viewer");
  ASSERT_EQ(Admin("POST", "/admin/v1/operators/gone", {{"Role", "viewer"}, {"Disabled", true}, {"Reason", "left"}},
                  &admin)
                .status,
            200);
  // The order and number of cases keep them all below the waits: three failures from one address,
  // only one of them under admin1. A held try would not reach the password check and would break
  // the count.
  const struct {
    const char* name;
    const char* password;
    int code;
  } cases[] = {
      {"nobody", kPassword, 1103},
      {"gone", kPassword, 1103},
      {"admin1", "not the password", 1103},
      {"admin1", kPassword, 0},
  };
  for (const auto& c : cases) {
    // Read anew for each case, so the difference belongs to that one sign-in.
    uint64_t before = console_->passwordChecks();
    auto r = SignInAs(c.name, c.password, "10.0.9.9");
    EXPECT_EQ(r.code(), c.code) << c.name;
    EXPECT_EQ(console_->passwordChecks(), before + 1) << c.name;
  }
}

TEST_P(ConsoleRoutes, ThePageIsAFixedSetOfFilesAndEveryAnswerCarriesTheSecurityHeaders) {
  // A null type means that only the status and headers are checked. Paths are matched whole: the
  // query in /console.css?v=1 is ignored, but a trailing slash, a parent directory or encoded dots
  // end in 404.
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/index.html", 200, "text/html; charset=utf-8"},
      {"GET", "/console.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/console.css?v=1", 200, "text/css; charset=utf-8"},
      {"GET", "/web/console.js", 404, nullptr},
      {"GET", "/../server/console/web/console.js", 404, nullptr},
      {"GET", "/console.js/", 404, nullptr},
      {"GET", "/%2e%2e/etc/passwd", 404, nullptr},
      {"POST", "/", 405, nullptr},
      {"GET", "/admin/v1/nothing", 404, nullptr},
      {"DELETE", "/admin/v1/session", 405, nullptr},
  };
  for (const auto& c : cases) {
    // No operator is passed. The page is served without a session, and an unknown path or a wrong
    // method is answered with 404 or 405 rather than 401.
    auto r = Admin(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    if (c.type) {
      EXPECT_EQ(r.contentType, c.type) << c.target;
      EXPECT_FALSE(r.body.empty()) << c.target;
    }
    // These checks run for the error answers too, not just for the files.
    EXPECT_NE(r.Header("Content-Security-Policy").find("script-src 'self'"), std::string::npos) << c.target;
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_EQ(r.Header("Cache-Control"), "no-store") << c.target;
  }
  // The page must load its script by a path that the table above shows to be served.
  EXPECT_NE(Admin("GET", "/").body.find("/console.js"), std::string::npos);
}

TEST_P(ConsoleRoutes, ANewCatalogueVersionLeavesTheOldOneAndPastPurchasesAlone) {
  Op admin = Operator("admin1", "admin");
  Player p = SignIn("device-shop");
  auto face = store_->Begin(store::TxMode::Read)->FindCatalogItem("1.00", "Face_001");
  ASSERT_TRUE(face);
  // Taken from the store, so the later sums hold whatever the starting catalogue charges.
  uint32_t price = face->VirtualCurrencyPrices.at("CO");
  // The coins have to be there before the purchase below can succeed.
  ASSERT_EQ(Admin("POST", "/admin/v1/players/" + p.accountId + "/grant",
                  {{"Action", "grant"}, {"Currency", "CO"}, {"Amount", 5000}, {"Reason", "shop test"}, {"Confirmed", true}}, &admin).status, 200);
  ASSERT_EQ(Game("/v1/catalog/purchase", {{"ItemId", "Face_001"}, {"Price", price}, {"VirtualCurrency", "CO"}}, p.token)
                .status, 200);
  // Taken before the new version is made, to compare 1.00 with itself afterwards.
  auto before = store_->Begin(store::TxMode::Read)->Catalog("1.00");

  json added = {{{"ItemId", "Face_900"}, {"ItemClass", "Face"}, {"DisplayName", "Star"},
                 {"VirtualCurrencyPrices", {{"CO", 900}}}, {"CustomData", "{\"index\": 90}"}}};
  // One request does both kinds of change: Face_001 goes up by 50 and Face_900 is added, so 1.01
  // must hold exactly one item more than 1.00.
  json change = {{"From", "1.00"}, {"Version", "1.01"}, {"Reason", "spring prices"},
                 {"Prices", {{"Face_001", price + 50}}}, {"AddItems", added}};
  auto r = Admin("POST", "/admin/v1/catalog/versions", change, &admin);
  ASSERT_EQ(r.status, 200) << r.body;

  auto tx = store_->Begin(store::TxMode::Read);
  auto old = tx->Catalog("1.00");
  ASSERT_EQ(old.size(), before.size());
  // Compared as JSON and by position, so a changed field or a changed order would both show.
  for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(protocol::ToJson(old[i]), protocol::ToJson(before[i]));
  auto next = tx->Catalog("1.01");
  ASSERT_EQ(next.size(), before.size() + 1);
  EXPECT_EQ(tx->FindCatalogItem("1.01", "Face_001")->VirtualCurrencyPrices.at("CO"), price + 50);
  // Added items follow the copied ones and carry the new version, although the request's item
  // names none.
  EXPECT_EQ(next.back().ItemId, "Face_900");
  EXPECT_EQ(next.back().CatalogVersion, "1.01");
  auto owned = tx->Inventory(p.accountId);
  ASSERT_EQ(owned.size(), 1u);
  // The owned item keeps the price and version it was bought at, although 1.01 asks 50 more for
  // it.
  EXPECT_EQ(owned[0].UnitPrice, price);
  EXPECT_EQ(owned[0].CatalogVersion, "1.00");
  EXPECT_EQ(AuditRows("1.01").front().action, "catalog.version");

  // An unknown item under Prices has its own code, 1020; the other refusals share 1002. The first
  // body is the accepted request sent again.
  struct Refusal {
    json body;
    int code;
  } refusals[] = {
      {change, 1002},  // 1.01 exists now
      {{{"From", "9.99"}, {"Version", "2.00"}, {"Reason", "x"}, {"Prices", {{"Face_001", 1}}}}, 1002},
      {{{"From", "1.00"}, {"Version", "2.00"}, {"Reason", "x"}, {"Prices", {{"Nope_1", 1}}}}, 1020},
      {{{"From", "1.00"}, {"Version", "2.00"}, {"Reason", "x"}}, 1002},  // no change
      {{{"From", "1.00"}, {"Version", "2 00"}, {"Reason", "x"}, {"Prices", {{"Face_001", 1}}}}, 1002},
      {{{"From", "1.00"}, {"Version", "2.00"}, {"Reason", "x"}, {"AddItems", {{{"ItemId", "Face_001"}, {"ItemClass", "Face"}}}}},
       1002},  // already in it
      {{{"From", "1.00"}, {"Version", "2.00"}, {"Reason", "x"}, {"Prices", {{"Face_001", -1}}}}, 1002},
  };
  for (const auto& f : refusals) EXPECT_EQ(Admin("POST", "/admin/v1/catalog/versions", f.body, &admin).code(), f.code) << f.body;
  // Several refused bodies asked for 2.00, and none of them may leave part of a version behind.
  EXPECT_TRUE(store_->Begin(store::TxMode::Read)->Catalog("2.00").empty());
}

// A version put on sale in the console is what every process sells from:
// this one at once, another backend on the same store at its next read;
// "Login" without a version and purchases use it, the setting is no longer
// read, and the change is audited.
TEST_P(ConsoleRoutes, AVersionPutOnSaleIsSoldByEveryProcess) {
  Op admin = Operator("admin1", "admin");
  ASSERT_EQ(Admin("POST", "/admin/v1/catalog/versions",
                  {{"From", "1.00"}, {"Version", "1.01"}, {"Reason", "sale"}, {"Prices", {{"Face_001", 1}}}}, &admin)
                .status,
            200);
  // Making a version does not put it on sale: 1.01 exists here, yet 1.00 is still live.
  EXPECT_EQ(Admin("GET", "/admin/v1/catalog", {}, &admin).doc["Live"], "1.00");
  EXPECT_EQ(Admin("POST", "/admin/v1/catalog/on-sale", {{"Version", "9.99"}, {"Reason", "x"}}, &admin).code(), 1002);
  EXPECT_EQ(Admin("POST", "/admin/v1/catalog/on-sale", {{"Version", "1.01"}}, &admin).code(), 1002);  // no reason
  Op viewer = Operator("viewer1", "viewer");
  EXPECT_EQ(Admin("POST", "/admin/v1/catalog/on-sale", {{"Version", "1.01"}, {"Reason", "x"}}, &viewer).status, 403);

  // A second backend on the same store plays the other process. It is asked once before the
  // change, so that it holds the old answer when the sale begins.
  Backend other(*store_, clock_, BackendSettings{}, filter_, nullptr);
  EXPECT_EQ(other.CatalogVersionOnSale().value(), "1.00");
  auto r = Admin("POST", "/admin/v1/catalog/on-sale", {{"Version", "1.01"}, {"Reason", "spring sale"}}, &admin);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Admin("GET", "/admin/v1/catalog", {}, &admin).doc["Live"], "1.01");
  // No wait is needed in the process that made the change.
  EXPECT_EQ(backend_->CatalogVersionOnSale().value(), "1.01");
  // Advancing clock_ would not replace this sleep, since the cached choice ages in real time. A
  // sleep shorter than the cache's life would leave 1.00 in the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the other process's cached choice lapses
  EXPECT_EQ(other.CatalogVersionOnSale().value(), "1.01");

  Player p = SignIn("device-sale");
  // The empty optional is the version argument, so the login has to take the one on sale.
  auto login = backend_->LoginShared(Session{p.accountId}, std::nullopt);
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login.value().value->catalogVersion, "1.01");
  ASSERT_EQ(Admin("POST", "/admin/v1/players/" + p.accountId + "/grant",
                  {{"Action", "grant"}, {"Currency", "CO"}, {"Amount", 10}, {"Reason", "sale test"}}, &admin).status, 200);
  // Price 1 was set for Face_001 when 1.01 was made at the top of this test, and the grant of 10
  // covers it.
  auto bought = Game("/v1/catalog/purchase", {{"ItemId", "Face_001"}, {"Price", 1}, {"VirtualCurrency", "CO"}}, p.token);
  EXPECT_EQ(bought.status, 200) << bought.body;
  EXPECT_EQ(AuditRows("1.01").front().action, "catalog.on-sale");
}

TEST_P(ConsoleRoutes, TitleDataIsCheckedBeforeItIsStored) {
  Op admin = Operator("admin1", "admin");
  // The last check dereferences this, so the store must start out with a DailyReward value.
  auto before = store_->Begin(store::TxMode::Read)->FindTitleData("DailyReward");
  // The refused cases come first, while DailyReward still holds its starting value. They are text
  // that is not JSON, an empty list, a type of Gem, a negative value, Day 0 given twice, and the
  // key Other.
  struct Case {
    const char* key;
    const char* value;
    int status;
  } cases[] = {
      {"DailyReward", "not json", 400},
      {"DailyReward", "[]", 400},
      {"DailyReward", R"([{"Day":0,"Type":"Gem","Value":1,"Value2":1}])", 400},
      {"DailyReward", R"([{"Day":0,"Type":"Coin","Value":-1,"Value2":1}])", 400},
      {"DailyReward", R"([{"Day":0,"Type":"Coin","Value":1,"Value2":1},{"Day":0,"Type":"Coin","Value":1,"Value2":1}])", 400},
      {"Other", "x", 400},
      {"Version", "1.2.0", 200},
      {"DailyReward", R"([{"Day":0,"Type":"Coin","Value":120,"Value2":60},{"Day":1,"Type":"FeverTicket","Value":150,"Value2":1}])", 200},
  };
  for (const auto& c : cases) {
    auto r = Admin("POST", "/admin/v1/title-data", {{"Key", c.key}, {"Value", c.value}, {"Reason", "tuning"}}, &admin);
    EXPECT_EQ(r.status, c.status) << c.key << " " << c.value << ": " << r.body;
    if (c.status != 200 && std::string(c.key) == "DailyReward") {
      // Read back from the store, because an error status alone would not show that the old value
      // survived.
      EXPECT_EQ(store_->Begin(store::TxMode::Read)->FindTitleData("DailyReward"), before) << "nothing stored";
    }
  }
  auto read = Admin("GET", "/admin/v1/title-data", {}, &admin);
  EXPECT_EQ(read.doc["TitleData"]["Version"], "1.2.0");
  // DailyReward comes back as a parsed list that can be indexed, while Version is read as plain
  // text.
  EXPECT_EQ(read.doc["DailyReward"][1]["Type"], "FeverTicket");
  auto audit = AuditRows("DailyReward");
  // Five refused values and one accepted one leave a single row under this key, that of the
  // accepted change.
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(json::parse(audit[0].before)["Value"], *before);
}

TEST_P(ConsoleRoutes, TheLastEnabledAdminStaysOne) {
  Op admin = Operator("admin1", "admin");
  // admin1 is the only admin at this point, so even its own request to step down is refused.
  auto demote = Admin("POST", "/admin/v1/operators/admin1", {{"Role", "support"}, {"Disabled", false}, {"Reason", "x"}}, &admin);
  EXPECT_EQ(demote.code(), 1002) << demote.body;
  auto added = Admin("POST", "/admin/v1/operators", {{"Name", "admin2"}, {"Role", "admin"}, {"Password", kPassword}}, &admin);
  ASSERT_EQ(added.status, 200) << added.body;
  // The same body again: a name already taken has its own code, 1104, while a name or password
  // that is too short gives 1002.
  EXPECT_EQ(Admin("POST", "/admin/v1/operators", {{"Name", "admin2"}, {"Role", "admin"}, {"Password", kPassword}}, &admin)
                .code(), 1104);
  EXPECT_EQ(Admin("POST", "/admin/v1/operators", {{"Name", "x"}, {"Role", "admin"}, {"Password", kPassword}}, &admin).code(),
            1002);
  EXPECT_EQ(Admin("POST", "/admin/v1/operators", {{"Name", "shorty"}, {"Role", "admin"}, {"Password", "short"}}, &admin)
                .code(), 1002);
  // The request refused at the start now succeeds, because admin2 remains. It takes the admin role
  // from the caller, so it has to come after the calls that need that role.
  EXPECT_EQ(Admin("POST", "/admin/v1/operators/admin1", {{"Role", "support"}, {"Disabled", false}, {"Reason", "x"}}, &admin)
                .status, 200);
  auto rows = store_->Begin(store::TxMode::Read)->Operators();
  for (const auto& op : rows) EXPECT_EQ(op.passwordHash.rfind("$argon2id$", 0), 0u) << op.name;
  // The rows of all operators are searched, since both operators here were given this password.
  for (const auto& row : AuditRows()) EXPECT_EQ(row.after.find(kPassword), std::string::npos) << row.action;
}

TEST_P(ConsoleRoutes, LiveFiguresCountTheGamesRequestsAndTheLedgersGrants) {
  Op viewer = Operator("viewer1", "viewer");
  // Hands a made-up target and status straight to the counter, without running the request.
  auto count = [&](const std::string& target, int status) {
    ApiRequest r;
    r.target = target;
    console_->CountGameRequest(r, ApiResponse{status, ""});
  };
  count("/v1/auth/custom-id", 200);
  count("/v1/auth/google?x=1", 200);
  count("/v1/auth/custom-id", 400);
  count("/v1/scripts/run", 500);
  Player p = SignIn("device-figures");
  EXPECT_TRUE(Script(p, "RewardCoin", {{"coin", 40}, {"AD", false}})["logs"].empty());
  auto f = Admin("GET", "/admin/v1/figures", {}, &viewer).doc;
  // The four calls of count() and no more: SignIn() and Script() go to the game's router and do
  // not pass through this counter. Two ended in 200 on sign-in paths, one of them with a query,
  // the 400 is the refusal and the 500 the error.
  EXPECT_EQ(f["RequestsLastHour"], 4);
  EXPECT_EQ(f["SignInsLastHour"], 2);
  EXPECT_EQ(f["ErrorsLastHour"], 1);
  EXPECT_EQ(f["RefusalsLastHour"], 1);
  // The 40 coins granted by the RewardCoin script above, not anything passed to count().
  EXPECT_EQ(f["CoinsGrantedLastHour"], 40);
  EXPECT_EQ(f["Players"], 1);
  EXPECT_EQ(f["PerMinute"].size(), 60u);
  // One entry for each minute, the newest last. The clock has not moved, so all four requests fall
  // in that entry.
  EXPECT_EQ(f["PerMinute"].back()["Requests"], 4);
  // Another process's counts, and this one's after a restart, add up
  // through the store.
  {
    console::Console other(*store_, *backend_, clock_, settings_);
    ApiRequest r;
    r.target = "/v1/scripts/run";
    other.CountGameRequest(r, ApiResponse{200, ""});
    other.CountGameRequest(r, ApiResponse{503, ""});
    other.ShareCounts("other-process");
  }
  // Must come before the console is replaced, since the new object learns of the earlier requests
  // only through what was shared.
  console_->ShareCounts("this-process");
  console_ = std::make_unique<console::Console>(*store_, *backend_, clock_, settings_);
  Op restarted = SignInOperator("viewer1");
  f = Admin("GET", "/admin/v1/figures", {}, &restarted).doc;
  // 4 requests from the first console and 2 from the other make 6; the errors are one 500 and one
  // 503.
  EXPECT_EQ(f["RequestsLastHour"], 6);
  EXPECT_EQ(f["ErrorsLastHour"], 2);
  EXPECT_EQ(f["PerMinute"].back()["Requests"], 6);
  // One minute more than the 60 the figures cover.
  clock_.Advance(std::chrono::minutes(61));
  Op again = SignInOperator("viewer1");
  f = Admin("GET", "/admin/v1/figures", {}, &again).doc;
  EXPECT_EQ(f["RequestsLastHour"], 0) << "an hour later the counts have left the window";
  EXPECT_EQ(f["CoinsGrantedLastHour"], 0);
}

// The game's counters are served on the operators' listener, with the
// metrics token only when one is set.
TEST_P(ConsoleRoutes, TheCountersAreServedOnThisListener) {
  // This one sign-in is the count of 1 looked for on the page below.
  SignIn("counted");
  EXPECT_EQ(Admin("GET", "/metrics").status, 404) << "until the listener is given the page";
  // The console gets the page from a callback, and a later call of ServeMetrics() replaces it.
  console_->ServeMetrics([this](const ApiRequest& r) { return router_->Metrics(r); });
  auto page = Admin("GET", "/metrics");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("chroma_requests_total{route=\"/v1/auth/custom-id\",status=\"200\"} 1"),
            std::string::npos)
      << page.body;
  Router withToken(*backend_, "scrape-token");
  // The lambda holds withToken by reference, so /metrics may be asked for only while that local
  // router lives.
  console_->ServeMetrics([&withToken](const ApiRequest& r) { return withToken.Metrics(r); });
  EXPECT_EQ(Admin("GET", "/metrics").status, 401);
  ApiRequest scrape{"GET", "/metrics", "", "Bearer scrape-token"};
  // The bearer token alone is enough; no operator's cookie is sent.
  EXPECT_EQ(console_->Handle(scrape).status, 200);
}

// At most `slots` checks at once and `queue` waiting, each at most the
// wait: past them a try is turned away at once.
TEST(PasswordChecks, ABoundedNumberRunAndAFewWait) {
  // Two slots, one place in the queue and up to 2 s of waiting, long enough for the waiter to be
  // given its slot below.
  console::PasswordChecks checks(2, 1, std::chrono::milliseconds(2000));
  // Enter() returns an object that tests true when it holds a slot and gives the slot back when it
  // is destroyed.
  auto a = checks.Enter();
  auto b = checks.Enter();
  ASSERT_TRUE(a && b);
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    auto c = checks.Enter();
    waited = static_cast<bool>(c);
  });
  // Once the waiter holds the one place in the queue, one more is turned away.
  for (int i = 0; i < 1000 && checks.waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The waiter needs a moment to reach the queue, hence the polling. Going on too early would let
  // the next Enter() take the queue place itself.
  ASSERT_EQ(checks.waiting(), 1);
  EXPECT_FALSE(checks.Enter()) << "two running, one waiting";
  { auto gone = std::move(a); }
  // Moving a into a block that ends at once gave its slot back, which lets the waiter finish. The
  // result is read only after the join.
  waiter.join();
  EXPECT_TRUE(waited) << "the waiter took the place given back";
  // Only b is left: the waiter's slot went back when its function returned.
  EXPECT_EQ(checks.running(), 1);
  auto hash = console::HashPassword("a password of twelve", {1, 8});
  ASSERT_TRUE(hash);
  // Verify() belongs to the slot, so the check is made by a holder, and one slot can serve several
  // checks in turn.
  EXPECT_TRUE(b.Verify(*hash, "a password of twelve"));
  EXPECT_FALSE(b.Verify(*hash, "another password"));
  console::PasswordChecks quick(1, 1, std::chrono::milliseconds(20));
  auto only = quick.Enter();
  // The queue has room, but the only slot stays held, so this call waits its 20 ms and comes back
  // empty.
  EXPECT_FALSE(quick.Enter()) << "a wait that runs out";
}

// The checks of chroma-server itself run in processes apart, through its
// "password-checker" verb: the same answers.
TEST(PasswordChecks, AProcessApartAnswersAlike) {
  // The last argument is the program that does the checks, so chroma-server must be built before
  // this test can pass. With no queue, Enter() succeeds only when the single slot is free.
  console::PasswordChecks checks(1, 0, std::chrono::milliseconds(100),
                                 std::string(CHROMA_BINARY_DIR) + "/server/chroma-server");
  auto hash = console::HashPassword("a password of twelve", {1, 8});
  ASSERT_TRUE(hash);
  // Each round gives its slot back at the end of the body, and the next one has to find it free
  // and the checker still answering.
  for (int i = 0; i < 3; ++i) {
    auto slot = checks.Enter();
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot.Verify(*hash, "a password of twelve")) << i;
    EXPECT_FALSE(slot.Verify(*hash, "another password")) << i;
    // Text that is not a hash counts as a failed check, and the next round must still get right
    // answers after it.
    EXPECT_FALSE(slot.Verify("not a hash", "a password of twelve")) << i;
  }
}

// One round over a socket: the cookie, the content type and the headers
// travel through the HTTP front as the handler set them.
TEST_P(ConsoleRoutes, TheListenerSendsTheCookieAndHeadersOverHttp) {
  Operator("alice", "admin");
  HttpServer::Options o;
  // Port 0 lets the system pick a free port; server.port() tells which one once the server has
  // started.
  o.port = 0;
  o.threads = 1;
  HttpServer server(o, [this](const ApiRequest& r) { return console_->Handle(r); });
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  // Opens one connection for each request and returns the raw reply, headers and body together.
  auto exchange = [&](const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buf[8192];
    // Reads until the server closes the connection. The requests below say "Connection: close" for
    // this reason; on a connection kept open the loop would go on waiting.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
  };
  std::string body = json{{"Name", "alice"}, {"Password", kPassword}}.dump();
  auto signIn = exchange("POST /admin/v1/session/sign-in HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body);
  EXPECT_NE(signIn.find("HTTP/1.1 200"), std::string::npos) << signIn;
  auto at = signIn.find("Set-Cookie: chroma_console=");
  ASSERT_NE(at, std::string::npos) << signIn;
  // "Set-Cookie: " is 12 characters long, so this leaves name=value up to the first ';', ready for
  // a Cookie header.
  std::string cookie = signIn.substr(at + 12, signIn.find(';', at) - at - 12);
  // 28800 seconds are 8 hours.
  EXPECT_NE(signIn.find("HttpOnly; SameSite=Strict; Max-Age=28800"), std::string::npos);
  auto session = exchange("GET /admin/v1/session HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: " + cookie +
                          "\r\n\r\n");
  EXPECT_NE(session.find("HTTP/1.1 200"), std::string::npos) << session;
  // The name shows that the cookie led back to alice's session, beyond the 200 itself.
  EXPECT_NE(session.find("\"Name\":\"alice\""), std::string::npos);
  auto page = exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << page.substr(0, 400);
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
  // The handler uses the fixture's console, so the server is stopped while that still exists.
  server.Stop();
}

// Covers the TEST_P cases only; the two PasswordChecks tests take no store and run once.
CHROMA_CONSOLE_SUITE(ConsoleRoutes);

}  // namespace
}  // namespace chroma::server::testing
