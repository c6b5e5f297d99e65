// Requests the server cannot honour: each answers a 4xx JSON error with a
// stable code and changes nothing.
#include "Harness.h"

namespace chroma::server::testing {
namespace {

class HttpErrors : public ServerTest {};

TEST_F(HttpErrors, BadScriptCallsChangeNothing) {
  auto p = SignIn("careful");
  Grant(p, kCoins, 100);
  struct Case {
    const char* what;
    std::string body;
    int status;
    int code;
  };
  const Case cases[] = {
      {"malformed JSON", R"({"FunctionName": "RewardCoin", )", 400, 1001},
      {"not an object", R"(["RewardCoin"])", 400, 1002},
      {"no function name", R"({"FunctionParameter": {"coin": 5}})", 400, 1002},
      {"function name as number", R"({"FunctionName": 7})", 400, 1002},
      {"unknown script", R"({"FunctionName": "GiveMeCoins", "FunctionParameter": {"coin": 5}})", 404, 1008},
      {"script names are case-sensitive", R"({"FunctionName": "rewardcoin", "FunctionParameter": {"coin": 5}})", 404,
       1008},
      {"argument not an object", R"({"FunctionName": "RewardCoin", "FunctionParameter": "coin=5"})", 400, 1002},
      {"missing argument key", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"AD": false}})", 400, 1002},
      {"number as text", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": "5"}})", 400, 1002},
      {"fractional number", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 5.5}})", 400, 1002},
      {"number out of range", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 4294967301}})", 400,
       1002},
      {"bool as number", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 5, "AD": 1}})", 400, 1002},
      {"score as bool", R"({"FunctionName": "NewBestScore", "FunctionParameter": {"score": true}})", 400, 1002},
      {"index as null", R"({"FunctionName": "DailyMissionClear", "FunctionParameter": {"index": null}})", 400, 1002},
  };
  for (const auto& c : cases) {
    auto r = client_->Post("/v1/scripts/run", c.body, p.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    ASSERT_TRUE(r.doc.is_object()) << c.what << ": " << r.body;
    EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what;
    EXPECT_FALSE(r.doc.value("error", "").empty()) << c.what;
    EXPECT_FALSE(r.doc.value("message", "").empty()) << c.what;
  }
  EXPECT_EQ(Balance(p, kCoins), 100);
  EXPECT_EQ(LedgerRows(p), 1) << "only the grant";
  auto login = Script(p, "Login")["result"];
  EXPECT_EQ(login["Score"], 0);
  EXPECT_TRUE(login["DailyMission"].is_null());
}

TEST_F(HttpErrors, RoutesMethodsAndRawRequests) {
  EXPECT_EQ(client_->Get("/healthz").status, 200);
  auto r = client_->Post("/v1/nothing-here", "{}");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.doc["code"], 1005);
  r = client_->Get("/v1/scripts/run");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.doc["code"], 1006);
  r = client_->Raw("NOT HTTP AT ALL\r\n\r\n");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.doc.is_object());
  // A client that waits for "100 Continue" gets it, then the answer.
  std::string body = R"({"CustomId":"patient","CreateAccount":true})";
  r = client_->Raw("POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(r.status, 200) << r.body;
  accounts_.insert(r.doc.value("AccountId", ""));
}

TEST_F(HttpErrors, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  auto p = SignIn("big talker");
  std::string name(config_.bodyLimit + 1, 'x');
  auto r = client_->Post("/v1/scripts/run", R"({"FunctionName":")" + name + R"("})", p.token);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.doc.value("code", 0), 1007);
  // The server is still there for the next request.
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], 0);
}

TEST_F(HttpErrors, AnalyticsBatchesAreStoredWhole) {
  auto p = SignIn("tracked");
  auto r = Post("/v1/analytics/events",
                {{"Events",
                  {{{"Name", "GameStart"}, {"Time", "2026-12-22T09:59:00Z"}, {"Params", {{"score", 12}}}},
                   {{"Name", "ResultCoinAD"}}}}},
                p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.doc["Accepted"], 2);
  r = Post("/v1/analytics/events", {{"Events", {{{"Name", "Fine"}}, {{"Name", ""}}}}}, p.token);
  EXPECT_EQ(r.status, 400);
  r = Post("/v1/analytics/events", {{"Events", {{{"Name", "Bad"}, {"Params", {{"nested", {1, 2}}}}}}}}, p.token);
  EXPECT_EQ(r.status, 400);
  auto tx = service_->store().Begin(store::TxMode::Read);
  EXPECT_EQ(tx->AnalyticsEventCount(p.accountId), 2) << "a refused batch stores nothing";
}

}  // namespace
}  // namespace chroma::server::testing
