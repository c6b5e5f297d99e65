// Ranks at 10k, 100k and 1M players, in-process (no sockets): the router
// answers "around the player" and "NewBestScore" from the rank index, side
// by side with the reference in the same run, the store's SQL rank count
// and page (the path these calls took before the index).
//
//   taskset -c 2 build/default/bench/bench_ranks [--runs 3] [--seconds 2] [--sizes 10000,100000,1000000]
//                                                [--redis HOST:PORT]
//
// With --redis, the same two calls run once more on the rank index in that
// Redis (keys under "chroma-bench:<players>:", left there: give it a
// throw-away Redis), through a second backend on the same store;
// bench/redis_ranks.sh runs it beside redis-benchmark on the same Redis.
//
// Players are inserted straight through the store (accounts and their
// scores in one transaction), not through the API; 100 bench players sign in
// through the API and call. Prints one table row per size and call: the
// median of the runs of requests per second, p50 and p99.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "protocol/text/NameCheck.h"
#include "server/api/Router.h"
#include "server/core/Backend.h"
#include "server/rank/redis/RedisRankIndex.h"
#include "server/store/sqlite/SqliteStore.h"

namespace {

using namespace chroma::server;
using SteadyClock = std::chrono::steady_clock;

struct Figure {
  double perSecond = 0, p50 = 0, p99 = 0;
};

// Calls op until `seconds` pass (or `maxOps` calls); one figure.
template <class Op>
Figure Measure(double seconds, int maxOps, Op op) {
  std::vector<double> times;
  auto start = SteadyClock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  while (SteadyClock::now() < until && static_cast<int>(times.size()) < maxOps) {
    auto t0 = SteadyClock::now();
    op(times.size());
    times.push_back(std::chrono::duration<double>(SteadyClock::now() - t0).count());
  }
  double total = std::chrono::duration<double>(SteadyClock::now() - start).count();
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
  return Figure{times.size() / total, at(0.5), at(0.99)};
}

Figure Median(std::vector<Figure> runs) {
  auto mid = [&](auto field) {
    std::vector<double> v;
    for (auto& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return Figure{mid(&Figure::perSecond), mid(&Figure::p50), mid(&Figure::p99)};
}

void Row(int n, const char* call, const char* path, const Figure& f) {
  std::printf("| %9d | %-24s | %-22s | %12.1f | %10.3f | %10.3f |\n", n, call, path, f.perSecond, f.p50 * 1e3,
              f.p99 * 1e3);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  double seconds = 2;
  std::vector<int> sizes = {10000, 100000, 1000000};
  std::string redis;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--redis") redis = argv[i + 1];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--sizes") {
      sizes.clear();
      for (char* p = argv[i + 1]; *p;) {
        sizes.push_back(static_cast<int>(std::strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
    }
  }
  std::printf("| players | call | path | req/s | p50 ms | p99 ms |\n|---|---|---|---|---|---|\n");
  for (int n : sizes) {
    auto path = std::filesystem::temp_directory_path() / ("chroma-bench-ranks-" + std::to_string(n) + ".db");
    std::filesystem::remove(path);
    std::string error;
    auto store = store::SqliteStore::Open(path.string(), &error);
    if (!store) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    store->Migrate();
    std::mt19937 random(42);
    {
      auto tx = store->Begin(store::TxMode::Write);
      auto created = chroma::protocol::DateTime{std::chrono::milliseconds{1700000000000}};
      for (int i = 0; i < n; ++i) {
        char id[17];
        std::snprintf(id, sizeof id, "%016X", i);
        tx->InsertAccount(store::AccountRow{id, std::string("bulk-") + id, {}, "", "", created});
        tx->SetStatistic(store::StatisticRow{id, "Score", static_cast<int32_t>(random() % 100000), created});
      }
      tx->Commit();
    }
    SystemClock clock;
    chroma::text::WordFilter filter;
    BackendSettings settings;
    // The measured "NewBestScore" is the plain form (no run record).
    settings.scripts.verifyRuns = false;
    Backend backend(*store, clock, settings, filter, nullptr);
    auto t0 = SteadyClock::now();
    backend.LoadRanks();
    std::fprintf(stderr, "%d players: index loaded in %.2f s\n", n,
                 std::chrono::duration<double>(SteadyClock::now() - t0).count());
    Router router(backend);
    std::vector<std::pair<std::string, std::string>> players;  // token, account
    std::vector<int32_t> scores;
    for (int i = 0; i < 100; ++i) {
      auto r = backend.SignInWithCustomId({"bench-" + std::to_string(i), true, std::nullopt});
      players.push_back({r.value().SessionToken, r.value().AccountId});
      scores.push_back(static_cast<int32_t>(random() % 90000));
      backend.NewBestScore(Session{r.value().AccountId}, scores.back());
    }
    // The two calls through a router (on one rank index or another).
    auto aroundOn = [&](const Router& on) {
      return [&, router = &on](size_t i) {
        auto& p = players[i % players.size()];
        router->Handle(ApiRequest{"POST", "/v1/leaderboard/around-player",
                             R"({"StatisticName":"Score","MaxResultsCount":10})", "Bearer " + p.first});
      };
    };
    // Each call a new best of its player, one point up: a real write.
    auto bestOn = [&](const Router& on) {
      return [&, router = &on](size_t i) {
        size_t k = i % players.size();
        router->Handle(ApiRequest{"POST", "/v1/scripts/run",
                             R"({"FunctionName":"NewBestScore","FunctionParameter":{"score":)" +
                                 std::to_string(++scores[k]) + "}}",
                             "Bearer " + players[k].first});
      };
    };
    auto around = aroundOn(router);
    auto best = bestOn(router);
    // The reference: the store's SQL count and page, in a read transaction.
    auto sqlAround = [&](size_t i) {
      auto tx = store->Begin(store::TxMode::Read);
      auto pos = tx->Position(players[i % players.size()].second, "Score");
      tx->Leaderboard("Score", std::max(0, pos.value_or(0) - 4), 10);
    };
    int slowCap = n >= 1000000 ? 5 : 2000;
    std::vector<Figure> a, b, c;
    for (int r = 0; r < runs; ++r) {
      a.push_back(Measure(seconds, 1 << 30, around));
      b.push_back(Measure(seconds, 1 << 30, best));
      c.push_back(Measure(seconds, slowCap, sqlAround));
    }
    Row(n, "around the player (10)", "rank index, router", Median(a));
    Row(n, "NewBestScore", "rank index, router", Median(b));
    Row(n, "around the player (10)", "SQL count + page", Median(c));
    if (!redis.empty()) {
      rank::RedisSettings rs;
      rs.host = redis.substr(0, redis.rfind(':'));
      rs.port = static_cast<uint16_t>(std::atoi(redis.substr(redis.rfind(':') + 1).c_str()));
      rs.keyPrefix = "chroma-bench:" + std::to_string(n) + ":";
      rank::RedisRankIndex ranks(rs, settings.scripts.leaderboardSize);
      Backend onRedis(*store, clock, settings, filter, nullptr);
      onRedis.UseRankIndex(ranks);
      auto t1 = SteadyClock::now();
      if (auto loaded = onRedis.LoadRanks(); !loaded) {
        std::fprintf(stderr, "Redis at %s: %s\n", redis.c_str(), loaded.error().message.c_str());
        return 1;
      }
      std::fprintf(stderr, "%d players: built in Redis in %.2f s\n", n,
                   std::chrono::duration<double>(SteadyClock::now() - t1).count());
      Router redisRouter(onRedis);
      auto aroundRedis = aroundOn(redisRouter);
      auto bestRedis = bestOn(redisRouter);
      std::vector<Figure> d, e;
      for (int r = 0; r < runs; ++r) {
        d.push_back(Measure(seconds, 1 << 30, aroundRedis));
        e.push_back(Measure(seconds, 1 << 30, bestRedis));
      }
      Row(n, "around the player (10)", "Redis index, router", Median(d));
      Row(n, "NewBestScore", "Redis index, router", Median(e));
    }
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
  }
}
