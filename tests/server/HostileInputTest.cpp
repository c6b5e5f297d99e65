// Every kind of hostile request in one table, each with the reply it must
// get: malformed, oversized and deep bodies, NUL and other control
// characters, invalid UTF-8, wrong types, huge numbers, forged, expired and
// borrowed tokens, another account's ids. After the whole table the server
// still answers, nothing of either account changed, and balances equal
// their ledgers (the harness checks that after every test).
// docs/reliability.md shows the same table.
#include "Harness.h"

namespace chroma::server::testing {
namespace {

using std::chrono::hours;

// Whose session a row's request carries.
enum class As { Nobody, Player, Forged, Expired, Malformed };

// One request with its expected answer. kind is printed when a check fails, so it has to tell the
// rows apart.
struct Row {
  const char* kind;
  As as;
  std::string path;
  std::string body;
  int status;
  int code;  // 0: a 200 reply, checked by the row's own expectations below
};

// The argument is pasted in as raw JSON text, so a literal such as 1e308 or a 23-digit number
// reaches the server exactly as written instead of being changed by a JSON library here.
std::string ScriptBody(const std::string& name, const std::string& argument) {
  return R"({"FunctionName":")" + name + R"(","FunctionParameter":)" + argument + "}";
}

// Nested(2) gives "[[]]". Inside ScriptBody the outer object adds one level, so Nested(64) makes a
// document 65 deep.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

class HostileInput : public ServerTest {
 protected:
  // A short lifetime lets one clock step of 25 hours expire a session.
  void Configure(ServerConfig& config) override { config.backend.sessionLifetime = hours(24); }
};

TEST_F(HostileInput, EveryHostileRequestGetsItsReplyAndChangesNothing) {
  auto stale = SignIn("stale-device");
  clock_.Advance(hours(25));  // past the session lifetime, within its retention
  auto player = SignIn("hostile");
  auto other = SignIn("bystander");
  Grant(player, kCoins, 500);
  Grant(other, kCoins, 300);
  std::string nul("{\"DisplayName\":\"ab\0cd\"}", 23);
  const std::string scripts = "/v1/scripts/run";
  const Row rows[] = {
      {"malformed JSON", As::Player, scripts, R"({"FunctionName":"Login",)", 400, 1001},
      {"not JSON at all", As::Player, scripts, "coins please", 400, 1001},
      {"empty body (read as an empty object)", As::Player, scripts, "", 400, 1002},
      {"body of the wrong kind (array)", As::Player, scripts, R"(["Login"])", 400, 1002},
      {"oversized body", As::Player, scripts, ScriptBody("Login", R"({"pad":")" + std::string(20000, 'x') + R"("})"), 413,
       1007},
      {"nested 65 deep", As::Player, scripts, ScriptBody("Login", Nested(64)), 400, 1001},
      {"nested 8,000 deep", As::Nobody, "/v1/auth/custom-id", Nested(8000), 400, 1001},
      {"NUL in a text (escaped)", As::Player, "/v1/account/display-name", R"({"DisplayName":"ab\u0000cd"})", 400, 1002},
      {"NUL in a text (raw byte)", As::Player, "/v1/account/display-name", nul, 400, 1001},
      {"NUL in a custom id", As::Nobody, "/v1/auth/custom-id", R"({"CustomId":"hostile\u0000x"})", 400, 1002},
      {"tab in a key", As::Player, scripts, R"({"Function\tName":"Login"})", 400, 1002},
      {"C1 control in a text", As::Player, "/v1/account/display-name", R"({"DisplayName":"ab\u0085cd"})", 400, 1002},
      {"invalid UTF-8", As::Player, "/v1/account/display-name", "{\"DisplayName\":\"ab\xc3\x28\xff\"}", 400, 1001},
      {"lone surrogate escape", As::Player, "/v1/account/display-name", R"({"DisplayName":"ab\ud800cd"})", 400, 1001},
      {"direction override in a name", As::Player, "/v1/account/display-name", R"({"DisplayName":"ab\u202ecd"})", 400,
       1059},
      {"number as text", As::Player, scripts, ScriptBody("RewardCoin", R"({"coin":"5","AD":false})"), 400, 1002},
      {"bool as number", As::Player, scripts, ScriptBody("RewardCoin", R"({"coin":5,"AD":1})"), 400, 1002},
      {"argument as text", As::Player, scripts, ScriptBody("RewardCoin", R"("coin=5")"), 400, 1002},
      {"script name as number", As::Player, scripts, R"({"FunctionName":7})", 400, 1002},
      {"unknown script", As::Player, scripts, ScriptBody("GiveMeCoins", "{}"), 404, 1008},
      {"huge integer", As::Player, scripts, ScriptBody("RewardCoin", R"({"coin":99999999999999999999999,"AD":false})"), 400,
       1002},
      {"integer past 32 bits", As::Player, scripts, ScriptBody("NewBestScore", R"({"score":4294967297})"), 400, 1002},
      {"fraction for an integer", As::Player, scripts, ScriptBody("RewardCoin", R"({"coin":5.5,"AD":false})"), 400, 1002},
      {"exponent for an integer", As::Player, scripts, ScriptBody("RewardCoin", R"({"coin":1e308,"AD":false})"), 400, 1002},
      {"negative price", As::Player, "/v1/catalog/purchase", R"({"ItemId":"Face_001","Price":-200,"VirtualCurrency":"CO"})",
       400, 1002},
      {"leaderboard count past 100", As::Player, "/v1/leaderboard",
       R"({"StatisticName":"Score","StartPosition":0,"MaxResultsCount":100000})", 400, 1002},
      {"negative leaderboard start", As::Player, "/v1/leaderboard",
       R"({"StatisticName":"Score","StartPosition":-5,"MaxResultsCount":10})", 400, 1002},
      {"no token", As::Nobody, scripts, ScriptBody("Login", "{}"), 401, 1003},
      {"forged token", As::Forged, scripts, ScriptBody("RewardCoin", R"({"coin":5,"AD":false})"), 401, 1003},
      {"token that is no bearer token", As::Malformed, scripts, ScriptBody("Login", "{}"), 401, 1003},
      {"expired token", As::Expired, scripts, ScriptBody("RewardCoin", R"({"coin":5,"AD":false})"), 401, 1004},
      {"another account's id in the body", As::Player, scripts,
       ScriptBody("CoinRevive", R"({"AccountId":")" + other.accountId + R"(","PlayFabId":")" + other.accountId + R"("})"),
       400, 1009},
  };
  for (const auto& row : rows) {
    std::string token;
    switch (row.as) {
      case As::Nobody: break;
      case As::Player: token = player.token; break;
      case As::Forged: token = std::string(64, 'a'); break;
      case As::Expired: token = stale.token; break;
      case As::Malformed: token = player.token + "\"; DROP"; break;
    }
    auto r = client_->Post(row.path, row.body, token);
    EXPECT_EQ(r.status, row.status) << row.kind << ": " << r.body;
    ASSERT_TRUE(r.doc.is_object()) << row.kind << ": not JSON: " << r.body;
    if (row.code != 0) EXPECT_EQ(r.doc.value("code", 0), row.code) << row.kind << ": " << r.body;
  }
  // Not even the body naming another account runs: its keys are no fields
  // of the revive's argument, so neither account pays.
  EXPECT_EQ(Balance(player, kCoins), 500);
  EXPECT_EQ(Balance(other, kCoins), 300);
  EXPECT_EQ(LedgerRows(other), 1) << "only the grant";
  EXPECT_EQ(Script(other, "Login")["result"]["Score"], 0);
  EXPECT_EQ(client_->Get("/healthz").status, 200);
}

}  // namespace
}  // namespace chroma::server::testing
