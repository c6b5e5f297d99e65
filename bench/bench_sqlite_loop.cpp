// The floor for "RewardCoin" on SQLite: the write transaction the script
// makes (two balance reads, the balance upsert, the ledger row), one SQLite
// transaction per payout, in a bare loop over prepared statements on the
// server's own schema, with the server's pragmas (WAL, synchronous=NORMAL).
// No HTTP, no session check, no JSON.
//
//   bench_sqlite_loop [--seconds 5] [--accounts 64] [--db file] [--batch 1]
//
// --batch N puts N payouts in one SQLite transaction, each in a savepoint
// as the server's group commit does: the most grouping can give.
// Prints one line: "bare-loop <payouts per second> tps".
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/store/sqlite/SqliteStore.h"

namespace {

void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "bench_sqlite_loop: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

struct Statement {
  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* d, const char* sql) : db(d) { Check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement& Text(int i, const std::string& v) {
    sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(int i, int64_t v) {
    sqlite3_bind_int64(stmt, i, v);
    return *this;
  }
  // Steps once; the first column of the row, or 0.
  int64_t Run() {
    int rc = sqlite3_step(stmt);
    Check(db, rc, "step");
    int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    return v;
  }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int accounts = 64;
  int batch = 1;
  std::string path;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--seconds") seconds = std::atof(v.c_str());
    else if (k == "--accounts") accounts = std::max(1, std::atoi(v.c_str()));
    else if (k == "--db") path = v;
    else if (k == "--batch") batch = std::max(1, std::atoi(v.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  std::filesystem::path dir;
  if (path.empty()) {
    dir = std::filesystem::temp_directory_path() / ("chroma-bare-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = (dir / "loop.db").string();
  }
  {
    // The server's schema, made by the server's migrations.
    std::string error;
    auto store = chroma::server::store::SqliteStore::Open(path, &error);
    if (!store) {
      std::fprintf(stderr, "bench_sqlite_loop: %s\n", error.c_str());
      return 1;
    }
    store->Migrate();
    auto tx = store->Begin(chroma::server::store::TxMode::Write);
    for (int a = 0; a < accounts; ++a)
      tx->InsertAccount({"LOOP" + std::to_string(a), "loop-" + std::to_string(a), {}, "", "", {}});
    tx->Commit();
  }
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), "open");
  Check(db, sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;",
                         nullptr, nullptr, nullptr),
        "pragmas");
  Statement begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT");
  Statement savepoint(db, "SAVEPOINT request"), release(db, "RELEASE SAVEPOINT request");
  Statement balance(db, "SELECT amount FROM balances WHERE account_id = ? AND currency = ?");
  Statement upsert(db,
                   "INSERT INTO balances (account_id, currency, amount) VALUES (?, ?, ?) "
                   "ON CONFLICT (account_id, currency) DO UPDATE SET amount = excluded.amount");
  Statement ledger(db,
                   "INSERT INTO ledger (account_id, currency, delta, balance_after, reason, time_ms) "
                   "VALUES (?, ?, ?, ?, ?, ?)");
  std::vector<std::string> ids;
  for (int a = 0; a < accounts; ++a) ids.push_back("LOOP" + std::to_string(a));
  const std::string coins = "CO", reason = "RewardCoin AD";
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long n = 0;
  for (; n % (64 * batch) != 0 || Clock::now() < end; ++n) {
    const std::string& id = ids[static_cast<size_t>(n % accounts)];
    bool first = n % batch == 0, last = n % batch == batch - 1;
    if (first) begin.Run();
    if (batch > 1) savepoint.Run();
    int64_t before = balance.Text(1, id).Text(2, coins).Run();
    before = balance.Text(1, id).Text(2, coins).Run();
    int64_t after = before + 31;
    upsert.Text(1, id).Text(2, coins).Int(3, after).Run();
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    ledger.Text(1, id).Text(2, coins).Int(3, 31).Int(4, after).Text(5, reason).Int(6, now).Run();
    if (batch > 1) release.Run();
    if (last) commit.Run();
  }
  if (n % batch != 0) commit.Run();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("bare-loop %.0f tps\n", static_cast<double>(n) / elapsed);
  sqlite3_close_v2(db);
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return 0;
}
