// GET /metrics and the health check.
#include <regex>

#include "Harness.h"
#include "protocol/text/NameCheck.h"
#include "server/api/Router.h"

namespace chroma::server::testing {
namespace {

class Metrics : public ServerTest {};

// The value of one sample line of the page, or -1 when it is missing.
double Sample(const std::string& page, const std::string& series) {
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

// A store that stopped answering.
class DeadStore final : public store::Store {
 public:
  int Migrate() override { return 0; }
  std::unique_ptr<store::Transaction> Begin(store::TxMode) override {
    throw store::StoreError("connection refused");
  }
};

TEST(Health, FailsWhileTheStoreDoesNotAnswer) {
  DeadStore dead;
  ManualClock clock(At("2026-12-22T10:00:00Z"));
  text::WordFilter filter;
  Backend backend(dead, clock, BackendSettings{}, filter, nullptr);
  Router router(backend);
  auto r = router.Handle(ApiRequest{"GET", "/healthz", "", ""});
  EXPECT_EQ(r.status, 503);
  EXPECT_NE(r.body.find("unreachable"), std::string::npos);
}

TEST_F(Metrics, HealthIsOkWhileTheStoreAnswers) {
  auto r = client_->Get("/healthz");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.doc["status"], "ok");
}

}  // namespace
}  // namespace chroma::server::testing
