// Writes a database of a large board for the server benchmarks: N accounts
// (custom ids "bulk-<id>", display names "b<id>" stored without their
// normalised key, as a database from before keys were kept) with a score
// each, uniform in 0..99,999, straight through the store in one
// transaction. A server started on it keys the names (a batch a
// transaction) and builds its rank index from the scores.
//
//   build/default/bench/bench_board --players 1000000 --database /tmp/board.db
//   build/default/bench/bench_board --load 3 --database /tmp/board.db
//
// With --load R it writes nothing: R times, side by side, it reads the
// board's rows from the store (the floor of any rebuild) and builds the
// memory rank index from them, and prints the medians and the bytes the
// index holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "server/rank/MemoryRankIndex.h"
#include "server/store/sqlite/SqliteStore.h"

using namespace chroma::server;

int main(int argc, char** argv) {
  int players = 1000000;
  std::string database;
  int loads = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--players") players = std::atoi(argv[i + 1]);
    if (a == "--database") database = argv[i + 1];
    if (a == "--load") loads = std::atoi(argv[i + 1]);
  }
  if (loads > 0 && !database.empty()) {
    std::string error;
    auto store = store::SqliteStore::Open(database, &error);
    if (!store) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    auto since = [](auto t0) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    std::vector<double> reads, builds;
    size_t rows = 0, bytes = 0;
    for (int r = 0; r < loads; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      {
        auto tx = store->Begin(store::TxMode::Read);
        rows = 0;
        tx->EachRankedStatistic("Score", [&](const store::RankedStatisticRow&) { ++rows; });
      }
      reads.push_back(since(t0));
      t0 = std::chrono::steady_clock::now();
      rank::MemoryRankIndex index;
      {
        auto tx = store->Begin(store::TxMode::Read);
        index.RebuildEach([&](const auto& each) {
          rank::RankEntry e;
          tx->EachRankedStatistic("Score", [&](const store::RankedStatisticRow& row) {
            e.accountId = row.accountId;
            e.value = row.value;
            e.seq = row.seq;
            each(e);
          });
        });
      }
      builds.push_back(since(t0));
      bytes = index.HeldBytes();
    }
    std::sort(reads.begin(), reads.end());
    std::sort(builds.begin(), builds.end());
    std::printf("%zu rows: read %.2f s, read + memory index built %.2f s (medians of %d), index %.1f MB = %.1f bytes a player\n",
                rows, reads[reads.size() / 2], builds[builds.size() / 2], loads, bytes / 1e6,
                rows ? static_cast<double>(bytes) / static_cast<double>(rows) : 0.0);
    return 0;
  }
  if (database.empty()) {
    std::fprintf(stderr, "usage: bench_board --players N --database PATH\n");
    return 2;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database + suffix);
  std::string error;
  auto store = store::SqliteStore::Open(database, &error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  store->Migrate();
  auto t0 = std::chrono::steady_clock::now();
  std::mt19937 random(42);
  auto tx = store->Begin(store::TxMode::Write);
  auto created = chroma::protocol::DateTime{std::chrono::milliseconds{1700000000000}};
  for (int i = 0; i < players; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016X", i);
    tx->InsertAccount(store::AccountRow{id, std::string("bulk-") + id, {}, "b" + std::to_string(i), "", created});
    tx->SetStatistic(store::StatisticRow{id, "Score", static_cast<int32_t>(random() % 100000), created});
  }
  tx->Commit();
  std::printf("%d players written to %s in %.1f s\n", players, database.c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return 0;
}
