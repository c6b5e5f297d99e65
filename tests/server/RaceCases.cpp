/*
 * Runs the same request from many threads at once and checks that the totals come out exact. Each
 * case prepares its players and coins through the rig, sends its calls through Concurrently, and
 * looks at counts and balances only after that has returned. The threads do no more than send and
 * count, in atomics, so the assertions run on the calling thread. Coins are granted in amounts
 * that fix how many calls can succeed, whichever thread comes first.
 */
#include "RaceCases.h"

#include <atomic>
#include <thread>
#include <vector>

namespace chroma::server::testing {

// Ports are gathered before any thread starts, so the rig is asked from one thread only. Each
// thread connects, reports ready and spins until all n have done so, which keeps connection time
// from spreading out the calls. The joins let bodies capture the caller's locals by reference.
void Concurrently(RaceRig& rig, int n, const std::function<void(int, HttpClient&)>& body) {
  std::atomic<int> ready{0};
  std::vector<uint16_t> ports;
  for (int i = 0; i < n; ++i) ports.push_back(rig.PortFor(i));
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      HttpClient client(ports[static_cast<size_t>(i)]);
      client.Get("/healthz");  // connect first, then start together
      ready++;
      while (ready.load() < n) std::this_thread::yield();
      body(i, client);
    });
  }
  for (auto& t : threads) t.join();
}

void FiftyPurchasesWithCoinsForOne(RaceRig& rig) {
  auto p = rig.NewPlayer("rich for one", 0);
  rig.Grant(p, kCoins, 550);
  std::atomic<int> ok{0}, refused{0};
  Concurrently(rig, 50, [&](int, HttpClient& c) {
    auto r = c.Post("/v1/catalog/purchase", R"({"ItemId":"Body_001","Price":300,"VirtualCurrency":"CO"})", p.token);
    (r.status == 200 ? ok : refused)++;
  });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(refused, 49);
  EXPECT_EQ(rig.Balance(p, kCoins), 250);
  // Where the rig alternates between two servers, call 1 goes to the other one than the player
  // signed in on.
  HttpClient c(rig.PortFor(1));
  auto login = c.Post("/v1/scripts/run", R"({"FunctionName":"Login","FunctionParameter":{"version":"1.00"}})", p.token);
  EXPECT_EQ(login.doc["result"]["Inventory"].size(), 1u) << login.body;
}

void FiftyPurchasesOfDifferentItemsWithCoinsForOne(RaceRig& rig) {
  auto p = rig.NewPlayer("choosy", 0);
  rig.Grant(p, kCoins, 599);  // any one face from 200 to 400 fits, no two do
  std::atomic<int> ok{0};
  Concurrently(rig, 50, [&](int i, HttpClient& c) {
    static const char* items[] = {R"({"ItemId":"Face_001","Price":200,"VirtualCurrency":"CO"})",
                                  R"({"ItemId":"Face_002","Price":400,"VirtualCurrency":"CO"})"};
    // Halving i first gives calls 0 and 1 the first face and calls 2 and 3 the second. With i % 2
    // alone, alternating servers would each see only one item.
    if (c.Post("/v1/catalog/purchase", items[(i / 2) % 2], p.token).status == 200) ok++;
  });
  // 200 + 400 > 599 but 200 alone leaves 399 < 400: exactly one purchase fits either way.
  EXPECT_EQ(ok, 1);
  int64_t left = rig.Balance(p, kCoins);
  EXPECT_TRUE(left == 399 || left == 199) << left;
}

void RevivesSpendEachCoinOnce(RaceRig& rig) {
  auto p = rig.NewPlayer("reviver", 0);
  rig.Grant(p, kCoins, 120);
  std::atomic<int> ok{0};
  Concurrently(rig, 40, [&](int, HttpClient& c) {
    auto r = c.Post("/v1/scripts/run", R"({"FunctionName":"CoinRevive"})", p.token);
    // A script can refuse and still answer 200, with the reason in its logs, so both are checked.
    if (r.status == 200 && r.doc["logs"].empty()) ok++;
  });
  // A revive costs 50: two take 120 down to 20, too little for a third.
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(rig.Balance(p, kCoins), 20);
}

void OneDisplayNameOneWinner(RaceRig& rig) {
  std::vector<RacePlayer> players;
  // All accounts exist before the race, so the calls compete for the name alone.
  for (int i = 0; i < 20; ++i) players.push_back(rig.NewPlayer("contender-" + std::to_string(i), i));
  std::atomic<int> ok{0}, taken{0};
  Concurrently(rig, 20, [&](int i, HttpClient& c) {
    auto r = c.Post("/v1/account/display-name", R"({"DisplayName":"Champion"})", players[static_cast<size_t>(i)].token);
    if (r.status == 200) ok++;
    if (r.doc.value("code", 0) == 1058) taken++;
  });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(taken, 19);
}

void OneDailyClaimPerDay(RaceRig& rig) {
  auto p = rig.NewPlayer("eager", 0);
  std::atomic<int> ok{0};
  Concurrently(rig, 20, [&](int i, HttpClient& c) {
    // Calls i and i + 1 make the same claim, so with two servers each claim goes to both.
    auto r = c.Post("/v1/scripts/run",
                    (i / 2) % 2 ? R"({"FunctionName":"DailyReward","FunctionParameter":{"AD":false}})"
                                : R"({"FunctionName":"DailyMissionClear","FunctionParameter":{"index":0}})",
                    p.token);
    if (r.status == 200 && r.doc["logs"].empty()) ok++;
  });
  // Each claim is sent ten times, and one of each ten may pay.
  EXPECT_EQ(ok, 2) << "one daily reward and one mission claim";
  EXPECT_EQ(rig.Balance(p, kCoins), 100 + 50);
}

}  // namespace chroma::server::testing
