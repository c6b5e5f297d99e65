// GET /metrics and the health check.
#include <regex>

#include "Harness.h"
#include "protocol/text/NameCheck.h"
#include "server/api/Router.h"

namespace chroma::server::testing {
namespace {

// Reads the /metrics page and the health check as a monitoring client would, and once asks a
// router directly, over a store that refuses every transaction. The metrics test first makes a
// known mix of requests and then looks up single series in the page text. Its exact counts need
// counters that start at zero for the test.
class Metrics : public ServerTest {};

// The value of one sample line of the page, or -1 when it is missing.
double Sample(const std::string& page, const std::string& series) {
  // The newline ties the match to the start of a line and the space ends the name, so a longer
  // series with the same beginning is not taken. The page must therefore have a line before the
  // sample.
  auto at = page.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + series.size() + 2));
}

TEST_F(Metrics, CountsRequestsScriptsRefusalsAndRanks) {
  auto a = SignIn("m-a");
  auto b = SignIn("m-b");
  Script(a, "NewBestScore", {{"score", 10}});
  Script(b, "NewBestScore", {{"score", 20}});
  Script(b, "NewBestScore", {{"score", -5}});  // refused
  Post("/v1/no-such-route", json::object());
  service_->backend().ProbeHealth("metrics-test");
  auto r = MetricsPage();
  ASSERT_EQ(r.status, 200);
  const std::string& page = r.body;
  EXPECT_EQ(Sample(page, R"(chroma_requests_total{route="/v1/scripts/run",status="200"})"), 3);
  EXPECT_EQ(Sample(page, R"(chroma_requests_total{route="/v1/auth/custom-id",status="200"})"), 2);
  EXPECT_EQ(Sample(page, R"(chroma_requests_total{route="other",status="404"})"), 1);
  EXPECT_EQ(Sample(page, R"(chroma_script_runs_total{script="NewBestScore"})"), 3);
  EXPECT_EQ(Sample(page, R"(chroma_script_refusals_total{script="NewBestScore"})"), 1);
  EXPECT_EQ(Sample(page, R"(chroma_request_seconds_count{route="/v1/scripts/run"})"), 3);
  EXPECT_EQ(Sample(page, R"(chroma_request_seconds_bucket{route="/v1/scripts/run",le="+Inf"})"), 3);
  EXPECT_EQ(Sample(page, "chroma_rank_index_players"), 2);
  EXPECT_GT(Sample(page, "chroma_store_transaction_seconds_count"), 0);
  // Every line is a comment or a sample: name, optional labels, a number.
  std::regex line(R"((#.*)|([a-z_]+(\{[^}]*\})? [-+0-9.eInf]+))");
  size_t from = 0;
  for (size_t end; (end = page.find('\n', from)) != std::string::npos; from = end + 1)
    EXPECT_TRUE(std::regex_match(page.substr(from, end - from), line)) << page.substr(from, end - from);
}

// The counters are the operators': on the game's listener only with the
// token of the settings, and not there at all without one.
TEST_F(Metrics, TheGameListenerServesThemOnlyWithTheToken) {
  const struct {
    const char* what;
    std::string headers;
    int status;
  } cases[] = {
      {"no token", "", 401},
      {"another token", "Authorization: Bearer harness-metrics-tokeN\r\n", 401},
      {"a longer token", "Authorization: Bearer harness-metrics-token2\r\n", 401},
      {"the token", "Authorization: Bearer harness-metrics-token\r\n", 200},
  };
  for (const auto& c : cases) {
    auto r = client_->Send("GET", "/metrics", c.headers);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body.find("chroma_requests_total") != std::string::npos, c.status == 200) << c.what;
  }
}

class MetricsWithoutToken : public ServerTest {
  void Configure(ServerConfig& c) override { c.metricsToken.clear(); }
};

TEST_F(MetricsWithoutToken, TheGameListenerHasNoSuchRoute) {
  for (const char* headers : {"", "Authorization: Bearer \r\n", "Authorization: Bearer harness-metrics-token\r\n"}) {
    auto r = client_->Send("GET", "/metrics", headers);
    EXPECT_EQ(r.status, 404) << headers;
    EXPECT_EQ(r.doc.value("code", 0), 1005) << headers;
  }
}

// A store that stopped answering, or whose disk is full: every transaction
// fails as the real stores fail then.
class FailingStore final : public store::Store {
 public:
  explicit FailingStore(store::StoreUnavailable::Why why) : why_(why) {}
  int Migrate() override { return 0; }
  std::unique_ptr<store::Transaction> Begin(store::TxMode) override {
    throw store::StoreUnavailable(why_, "the store fails on purpose");
  }

 private:
  store::StoreUnavailable::Why why_;
};

// Liveness stays 200 whatever the store does; readiness, once probed, says
// the store cannot serve and why; a request that needs the store gets 503
// StoreUnavailable with Retry-After, and the state is on /metrics.
TEST(Health, ReadinessFollowsTheStoreAndLivenessStays) {
  using Why = store::StoreUnavailable::Why;
  struct Case {
    Why why;
    const char* state;
  };
  for (const Case& c : {Case{Why::Timeout, "unavailable"}, Case{Why::Unreachable, "unavailable"},
                        Case{Why::Full, "full"}, Case{Why::ReadOnly, "read-only"}}) {
    SCOPED_TRACE(c.state);
    FailingStore failing(c.why);
    ManualClock clock(At("2026-12-22T10:00:00Z"));
    text::WordFilter filter;
    Backend backend(failing, clock, BackendSettings{}, filter, nullptr);
    Router router(backend);
    EXPECT_EQ(router.Handle(ApiRequest{"GET", "/readyz", "", ""}).status, 200);  // nothing known yet
    backend.ProbeHealth("health-test");
    auto ready = router.Handle(ApiRequest{"GET", "/readyz", "", ""});
    EXPECT_EQ(ready.status, 503);
    auto doc = json::parse(ready.body);
    EXPECT_EQ(doc["ready"], false);
    EXPECT_EQ(doc["store"], c.state);
    EXPECT_NE(doc.value("store_problem", "").find("fails on purpose"), std::string::npos) << ready.body;
    auto live = router.Handle(ApiRequest{"GET", "/healthz", "", ""});
    EXPECT_EQ(live.status, 200);
    EXPECT_EQ(json::parse(live.body)["store"], c.state);

    ApiRequest post;
    post.method = "POST";
    post.target = "/v1/auth/custom-id";
    post.body = R"({"CustomId":"health-1","CreateAccount":true})";
    auto signIn = router.Handle(post);
    EXPECT_EQ(signIn.status, 503) << signIn.body;
    EXPECT_EQ(json::parse(signIn.body)["error"], "StoreUnavailable");
    ASSERT_EQ(signIn.headers.size(), 1u);
    EXPECT_EQ(signIn.headers[0], (std::pair<std::string, std::string>{"Retry-After", "2"}));
    // The operators' listener's page (this router has no metrics token).
    auto page = router.Metrics(ApiRequest{"GET", "/metrics", "", ""}).body;
    EXPECT_EQ(Sample(page, "chroma_ready"), 0);
    EXPECT_EQ(Sample(page, "chroma_store_ok"), 0);
    EXPECT_GE(Sample(page, "chroma_store_unavailable_total"), 2);
  }
}

TEST_F(Metrics, HealthAndReadinessAreOkWhileTheStoreAnswers) {
  service_->backend().ProbeHealth("health-test");
  for (const char* path : {"/healthz", "/readyz"}) {
    auto r = client_->Get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.doc["store"], "ok") << path;
    EXPECT_EQ(r.doc["ranks"], "ok") << path;
  }
  EXPECT_EQ(client_->Get("/readyz").doc["ready"], true);
}

}  // namespace
}  // namespace chroma::server::testing
