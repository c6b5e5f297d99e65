// Requests that change state, sent again with the same request id after a
// lost reply: the server answers with the reply it kept, and the change
// happens once.
#include <atomic>
#include <thread>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

class RequestIds : public ServerTest {
 protected:
  // One request straight to the router, as the HTTP front hands it over.
  ApiResponse Send(const Player& p, const std::string& path, const json& body, const std::string& id) {
    return service_->router().Handle(ApiRequest{"POST", path, body.dump(), "Bearer " + p.token, id});
  }
  // The same over HTTP on a connection of its own.
  HttpReply SendHttp(HttpClient& c, const Player& p, const std::string& path, const json& body, const std::string& id) {
    std::string b = body.dump();
    return c.Raw("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
                 p.token + "\r\nIdempotency-Key: " + id + "\r\nContent-Length: " + std::to_string(b.size()) +
                 "\r\n\r\n" + b);
  }
  static json Reward(int coin) { return {{"FunctionName", "RewardCoin"}, {"FunctionParameter", {{"coin", coin}, {"AD", false}}}}; }
};

TEST_F(RequestIds, AReplyLostAfterTheCommitIsAnsweredAgainNotRunAgain) {
  auto p = SignIn("unlucky");
  Grant(p, kCoins, 300);
  const json purchase = {{"ItemId", "Body_001"}, {"Price", 300}, {"VirtualCurrency", "CO"}};
  struct Case {
    const char* what;
    std::string path;
    json body;
  };
  const Case cases[] = {
      {"run coins", "/v1/scripts/run", Reward(7)},
      {"a purchase", "/v1/catalog/purchase", purchase},
      {"an analytics batch", "/v1/analytics/events", {{"Events", {{{"Name", "GameStart"}}}}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "lost-reply-" + std::to_string(n++);
    ApiResponse first = Send(p, c.path, c.body, id);  // its reply never reaches the game
    ASSERT_EQ(first.status, 200) << c.what << ": " << first.body;
    int64_t rows = LedgerRows(p);
    ApiResponse again = Send(p, c.path, c.body, id);
    EXPECT_EQ(again.status, first.status) << c.what;
    EXPECT_EQ(again.body, first.body) << c.what;
    EXPECT_EQ(LedgerRows(p), rows) << c.what << ": nothing ran a second time";
  }
  EXPECT_EQ(Balance(p, kCoins), 7);
  auto tx = service_->store().Begin(store::TxMode::Read);
  EXPECT_EQ(tx->AnalyticsEventCount(p.accountId), 1);
  EXPECT_EQ(tx->Inventory(p.accountId).size(), 1u);
}

TEST_F(RequestIds, ConcurrentRepeatsOfOneIdRunOnce) {
  auto p = SignIn("impatient");
  constexpr int kRepeats = 16;
  std::vector<HttpReply> replies(kRepeats);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kRepeats; ++i) {
    threads.emplace_back([&, i] {
      HttpClient c(server_->port());
      ready++;
      while (ready.load() < kRepeats) std::this_thread::yield();
      replies[static_cast<size_t>(i)] = SendHttp(c, p, "/v1/scripts/run", Reward(9), "double-tap");
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : replies) {
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, replies[0].body);
  }
  EXPECT_EQ(replies[0].doc["result"], 9);
  EXPECT_EQ(Balance(p, kCoins), 9);
  EXPECT_EQ(LedgerRows(p), 1);
}

TEST_F(RequestIds, WhatAnIdMeans) {
  auto p = SignIn("careful");
  auto q = SignIn("neighbour");
  ASSERT_EQ(Send(p, "/v1/scripts/run", Reward(5), "id-1").status, 200);

  auto reused = Send(p, "/v1/scripts/run", Reward(6), "id-1");
  EXPECT_EQ(reused.status, 422) << "another request under a used id";
  EXPECT_EQ(json::parse(reused.body)["code"], 1014);
  EXPECT_EQ(Send(q, "/v1/scripts/run", Reward(6), "id-1").status, 200) << "ids are per account";
  EXPECT_EQ(Balance(p, kCoins), 5);
  EXPECT_EQ(Balance(q, kCoins), 6);

  for (const std::string& bad : {std::string("with space"), std::string("semi;colon"), std::string(129, 'a')}) {
    auto r = Send(p, "/v1/scripts/run", Reward(1), bad);
    EXPECT_EQ(r.status, 400) << bad;
  }

  // A refusal changed nothing and is not kept: the repeat runs again.
  auto refused = Send(p, "/v1/scripts/run", {{"FunctionName", "CoinRevive"}}, "revive-1");
  EXPECT_FALSE(json::parse(refused.body)["logs"].empty());
  Grant(p, kCoins, 45);
  auto retried = Send(p, "/v1/scripts/run", {{"FunctionName", "CoinRevive"}}, "revive-1");
  EXPECT_TRUE(json::parse(retried.body)["logs"].empty()) << retried.body;
  EXPECT_EQ(Balance(p, kCoins), 0);

  // Past the reply lifetime an id is new again.
  clock_.Advance(config_.backend.requestReplyLifetime);
  ASSERT_TRUE(service_->backend().Housekeeping().ok());
  EXPECT_EQ(json::parse(Send(p, "/v1/scripts/run", Reward(5), "id-1").body)["result"], 5);

  // Without an id a request runs each time, as before.
  Send(p, "/v1/scripts/run", Reward(1), "");
  Send(p, "/v1/scripts/run", Reward(1), "");
  EXPECT_EQ(Balance(p, kCoins), 7);
}

}  // namespace
}  // namespace chroma::server::testing
