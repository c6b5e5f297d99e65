// Concurrent requests over separate keep-alive connections: the outcomes are
// exact, whatever the interleaving, on SQLite (one writer at a time) and on
// PostgreSQL (writers in parallel, each locking its account).
#include <atomic>
#include <thread>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

class Races : public ServerTest, public ::testing::WithParamInterface<Db> {
 protected:
  bool OnPostgres() const override { return GetParam() == Db::Postgres; }
  // Runs body(i, client) on n threads at once, each with its own connection.
  template <class F>
  void Concurrently(int n, F body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        HttpClient client(server_->port());
        client.Get("/healthz");  // connect first, then start together
        ready++;
        while (ready.load() < n) std::this_thread::yield();
        body(i, client);
      });
    }
    for (auto& t : threads) t.join();
  }
};

TEST_P(Races, FiftyPurchasesWithCoinsForOne) {
  auto p = SignIn("rich for one");
  Grant(p, kCoins, 550);
  std::atomic<int> ok{0}, refused{0};
  Concurrently(50, [&](int, HttpClient& c) {
    auto r = c.Post("/v1/catalog/purchase", R"({"ItemId":"Body_001","Price":300,"VirtualCurrency":"CO"})", p.token);
    (r.status == 200 ? ok : refused)++;
  });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(refused, 49);
  EXPECT_EQ(Balance(p, kCoins), 250);
  EXPECT_EQ(Script(p, "Login")["result"]["Inventory"].size(), 1u);
}

TEST_P(Races, FiftyPurchasesOfDifferentItemsWithCoinsForOne) {
  auto p = SignIn("choosy");
  Grant(p, kCoins, 599);  // any one face from 200 to 400 fits, no two do
  std::atomic<int> ok{0};
  Concurrently(50, [&](int i, HttpClient& c) {
    static const char* items[] = {R"({"ItemId":"Face_001","Price":200,"VirtualCurrency":"CO"})",
                                  R"({"ItemId":"Face_002","Price":400,"VirtualCurrency":"CO"})"};
    if (c.Post("/v1/catalog/purchase", items[i % 2], p.token).status == 200) ok++;
  });
  // 200 + 400 > 599 but 200 alone leaves 399 < 400: exactly one purchase fits either way.
  EXPECT_EQ(ok, 1);
  int64_t left = Balance(p, kCoins);
  EXPECT_TRUE(left == 399 || left == 199) << left;
}

TEST_P(Races, RevivesSpendEachCoinOnce) {
  auto p = SignIn("reviver");
  Grant(p, kCoins, 120);
  std::atomic<int> ok{0};
  Concurrently(40, [&](int, HttpClient& c) {
    auto r = c.Post("/v1/scripts/run", R"({"FunctionName":"CoinRevive"})", p.token);
    if (r.status == 200 && r.doc["logs"].empty()) ok++;
  });
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(Balance(p, kCoins), 20);
}

TEST_P(Races, OneDisplayNameOneWinner) {
  std::vector<Player> players;
  for (int i = 0; i < 20; ++i) players.push_back(SignIn("contender-" + std::to_string(i)));
  std::atomic<int> ok{0}, taken{0};
  Concurrently(20, [&](int i, HttpClient& c) {
    auto r = c.Post("/v1/account/display-name", R"({"DisplayName":"Champion"})", players[static_cast<size_t>(i)].token);
    if (r.status == 200) ok++;
    if (r.doc.value("code", 0) == 1058) taken++;
  });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(taken, 19);
}

TEST_P(Races, OneDailyClaimPerDay) {
  auto p = SignIn("eager");
  std::atomic<int> ok{0};
  Concurrently(20, [&](int i, HttpClient& c) {
    auto r = c.Post("/v1/scripts/run",
                    i % 2 ? R"({"FunctionName":"DailyReward","FunctionParameter":{"AD":false}})"
                          : R"({"FunctionName":"DailyMissionClear","FunctionParameter":{"index":0}})",
                    p.token);
    if (r.status == 200 && r.doc["logs"].empty()) ok++;
  });
  EXPECT_EQ(ok, 2) << "one daily reward and one mission claim";
  EXPECT_EQ(Balance(p, kCoins), 100 + 50);
}

INSTANTIATE_TEST_SUITE_P(Stores, Races, ::testing::Values(Db::Sqlite, Db::Postgres), DbName);

}  // namespace
}  // namespace chroma::server::testing
