// What one player may keep on the server is bounded: live sessions (a new
// sign-in retires the oldest), analytics events (the newest up to a bound,
// none past the retention, each of a bounded size).
#include "Harness.h"

namespace chroma::server::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

class PlayerBounds : public ServerTest {
 protected:
  void Configure(ServerConfig& c) override {
    c.backend.maxLiveSessions = 3;
    c.backend.maxAnalyticsEvents = 5;
    c.backend.maxAnalyticsEventBytes = 200;
    c.backend.analyticsRetention = hours(24);
  }
  int LoginStatus(const std::string& token) {
    auto r = client_->Post("/v1/scripts/run", R"({"FunctionName":"Login"})", token);
    return r.status == 401 ? r.doc.value("code", 0) : r.status;
  }
  std::vector<std::string> EventNames(const std::string& accountId) {
    std::vector<std::string> names;
    for (const auto& e : service_->store().Begin(store::TxMode::Read)->AnalyticsEventsOf(accountId))
      names.push_back(e.Name);
    return names;
  }
  HttpReply Events(const Player& p, std::initializer_list<const char*> names) {
    json events = json::array();
    for (const char* n : names) events.push_back({{"Name", n}});
    return Post("/v1/analytics/events", {{"Events", events}}, p.token);
  }
};

TEST_F(PlayerBounds, ASignInRetiresTheOldestLiveSessions) {
  std::vector<std::string> tokens;
  for (int i = 0; i < 5; ++i) {
    tokens.push_back(SignIn("many devices").token);
    clock_.Advance(seconds(1));
  }
  // The two oldest were retired: their tokens say "expired", so a device
  // signs in again; the newest three work.
  const int expected[] = {1004, 1004, 200, 200, 200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LoginStatus(tokens[i]), expected[i]) << "session " << i;
  // Rows are kept up to twice the bound: past it the oldest are forgotten.
  for (int i = 0; i < 4; ++i) {
    tokens.push_back(SignIn("many devices").token);
    clock_.Advance(seconds(1));
  }
  auto tx = service_->store().Begin(store::TxMode::Read);
  auto account = tx->FindAccountByCustomId("many devices");
  EXPECT_EQ(tx->SessionsOf(account->id).size(), 6u);
  EXPECT_EQ(tx->LiveSessionCount(clock_.Now()), 3);
  EXPECT_EQ(LoginStatus(tokens[0]), 1003) << "forgotten";
  EXPECT_EQ(LoginStatus(tokens[3]), 1004);
  EXPECT_EQ(LoginStatus(tokens[8]), 200);
  EXPECT_EQ(LoginStatus(SignIn("another player").token), 200) << "other accounts are not touched";
  EXPECT_EQ(LoginStatus(tokens[6]), 200);
}

TEST_F(PlayerBounds, AnalyticsKeepTheNewestUpToTheBoundAndNoneOlderThanTheRetention) {
  auto p = SignIn("talkative");
  auto quiet = SignIn("quiet");
  ASSERT_EQ(Events(quiet, {"q1"}).status, 200);
  ASSERT_EQ(Events(p, {"e1", "e2", "e3"}).status, 200);
  ASSERT_EQ(Events(p, {"e4", "e5", "e6", "e7"}).status, 200);
  EXPECT_EQ(EventNames(p.accountId), (std::vector<std::string>{"e3", "e4", "e5", "e6", "e7"}));
  // An event past the size bound refuses its batch, whole.
  auto big = Post("/v1/analytics/events",
                  {{"Events", {{{"Name", "e8"}}, {{"Name", "e9"}, {"Params", {{"pad", std::string(200, 'x')}}}}}}},
                  p.token);
  EXPECT_EQ(big.status, 400) << big.body;
  EXPECT_EQ(big.doc.value("code", 0), 1002);
  EXPECT_EQ(EventNames(p.accountId).back(), "e7");
  // A day and more later housekeeping drops what came before the retention.
  clock_.Advance(hours(25));
  ASSERT_EQ(Events(p, {"late"}).status, 200);
  ASSERT_TRUE(service_->backend().Housekeeping().ok());
  EXPECT_EQ(EventNames(p.accountId), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(EventNames(quiet.accountId).empty());
}

}  // namespace
}  // namespace chroma::server::testing
