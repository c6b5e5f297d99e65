#include "server/store/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "server/store/Migrations.h"
#include "server/store/SqlOps.h"

namespace chroma::server::store {

namespace {

using sql::FromMs;
using sql::Ms;

// Throws SQLite's last failure on db: StoreUnavailable where the database
// cannot take the call now (a full disk, a read-only file, an I/O error, a
// lock held past the busy time-out), else StoreError.
std::optional<StoreUnavailable::Why> UnavailableOf(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL: return StoreUnavailable::Why::Full;
    case SQLITE_READONLY: return StoreUnavailable::Why::ReadOnly;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: return StoreUnavailable::Why::Unreachable;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreUnavailable::Why::Timeout;
    default: return std::nullopt;
  }
}

[[noreturn]] void Throw(sqlite3* db, const std::string& prefix) {
  std::string msg = prefix + sqlite3_errmsg(db);
  auto why = UnavailableOf(sqlite3_errcode(db));
  if (!why) throw StoreError(msg);
  if (*why == StoreUnavailable::Why::Full) msg += " (the disk is full)";
  if (*why == StoreUnavailable::Why::Timeout) msg += " (sqlite.busy_timeout_ms)";
  throw StoreUnavailable(*why, msg);
}

std::optional<StoreUnavailable::Why> UnavailableOf(const StoreError& e) {
  if (auto* u = dynamic_cast<const StoreUnavailable*>(&e)) return u->why;
  return std::nullopt;
}

// A prepared statement, reset when the Query that uses it ends.
class Query {
 public:
  Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(std::string_view v) {
    Check(sqlite3_bind_text(stmt_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& Bind(const std::string& v) { return Bind(std::string_view(v)); }
  Query& Bind(const char* v) { return Bind(std::string_view(v)); }
  Query& Bind(int64_t v) {
    Check(sqlite3_bind_int64(stmt_, ++n_, v));
    return *this;
  }
  Query& Bind(int32_t v) { return Bind(static_cast<int64_t>(v)); }
  Query& Bind(uint32_t v) { return Bind(static_cast<int64_t>(v)); }
  Query& Bind(DateTime v) { return Bind(Ms(v)); }
  Query& BindNull() {
    Check(sqlite3_bind_null(stmt_, ++n_));
    return *this;
  }
  Query& Bind(const std::optional<std::string>& v) { return v ? Bind(*v) : BindNull(); }

  // True while a row is available.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Throw(db_, "sqlite: ");
  }
  // Runs a statement that returns no rows; returns false on a constraint violation.
  bool ExecAllowConstraint() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    if ((rc & 0xff) == SQLITE_CONSTRAINT) return false;
    Throw(db_, "sqlite: ");
  }
  void Exec() {
    while (Step()) {
    }
  }

  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::optional<std::string> OptText(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Text(col);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Throw(db_, "sqlite bind: ");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int n_ = 0;
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void ExecScript(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      sqlite3_free(err);
      Throw(db_, "sqlite: ");
    }
  }

  // A statement without parameters or rows (BEGIN, COMMIT, a savepoint),
  // prepared once per connection.
  void Run(const char* sql) { Prepare(sql).Exec(); }

  // A one-off query (not cached): the first column of its first row, 0 when it has none.
  int64_t QueryInt(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      Throw(db_, "sqlite prepare (" + sql + "): ");
    int rc = sqlite3_step(stmt);
    int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Throw(db_, "sqlite: ");
    return value;
  }

  Query Prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        Throw(db_, std::string("sqlite prepare (") + sql + "): ");
      it = cache_.emplace(sql, stmt).first;
    }
    return Query(db_, it->second);
  }

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_;
  // Keyed by the address of the SQL literal: every statement text is a literal.
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// busy: set when the connection could not be opened for want of file
// descriptors.
std::unique_ptr<Connection> OpenConnection(const std::string& path, std::chrono::milliseconds busyTimeout,
                                           std::string* error, bool* busy = nullptr) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (error) *error = db ? sqlite3_errmsg(db) : "cannot open database";
    if (busy) *busy = db ? OutOfDescriptors(sqlite3_system_errno(db)) : false;
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  auto conn = std::make_unique<Connection>(db);
  try {
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    conn->ExecScript("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
    if (path != ":memory:") conn->ExecScript("PRAGMA journal_mode = WAL;");
  } catch (const StoreError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return conn;
}

// The writer lock of this process is held by the caller; BEGIN IMMEDIATE
// holds off writers of other processes.
class SqliteMigrationConnection final : public MigrationConnection {
 public:
  explicit SqliteMigrationConnection(Connection& c) : c_(c) {}
  void BeginExclusive() override { c_.ExecScript("BEGIN IMMEDIATE"); }
  void Commit() override { c_.ExecScript("COMMIT"); }
  void Rollback() override { c_.ExecScript("ROLLBACK"); }
  void Execute(const std::string& sql) override { c_.ExecScript(sql.c_str()); }
  int64_t QueryInt(const std::string& sql) override { return c_.QueryInt(sql); }

 private:
  Connection& c_;
};

}  // namespace

// Group commit. Write transactions of a file database run one at a time on
// one writer connection, each as a SAVEPOINT inside a transaction the
// writer keeps open across requests (a batch). A request that ends hands
// the connection to the next waiting request without committing, while the
// batch is below its limit; the last one, seeing nobody waiting, commits the
// batch. A request's Commit() returns once the batch's COMMIT is done, and
// throws when it failed (then nothing of the batch was kept); a request that
// rolls back undoes only its savepoint. The AfterCommit hooks of the batch
// run after the real COMMIT, by the request that made it, in the order the
// requests committed and before the next batch begins; then its requests
// are woken, once each. Reads have their own connections and, in WAL mode,
// see only committed batches.
struct Batch {
  bool done = false;
  bool ok = false;
  std::string error;
  std::optional<StoreUnavailable::Why> unavailable;  // why the COMMIT failed, when the database could not take it
  int members = 0;  // requests that took part (committed or not)
  // The hooks of the requests whose savepoint was released, in that order;
  // each request waits in Commit() until they have run, so they stay valid.
  std::vector<std::function<void()>> hooks;
  std::vector<std::exception_ptr> failures;  // of each hook, thrown again by its request
};

struct SqliteStore::Impl {
  std::string path;
  bool memory = false;
  int batchLimit = 64;
  std::chrono::milliseconds busyTimeout{5000};
  std::mutex poolMutex;
  std::vector<std::unique_ptr<Connection>> idle;
  std::mutex writeMutex;  // every transaction for :memory:, which has no group commit

  // The writer. `busy`: a request holds the connection; `open`: the batch
  // whose transaction is open on it.
  std::mutex writerMutex;
  std::condition_variable turnFree;
  std::condition_variable batchDone;
  bool busy = false;
  int waiting = 0;
  std::unique_ptr<Connection> writer;
  std::shared_ptr<Batch> open;
  uint64_t batches = 0;
  uint64_t grouped = 0;

  std::unique_ptr<Connection> Acquire() {
    {
      std::lock_guard lock(poolMutex);
      if (!idle.empty()) {
        auto c = std::move(idle.back());
        idle.pop_back();
        return c;
      }
    }
    std::string error;
    bool busy = false;
    auto c = OpenConnection(path, busyTimeout, &error, &busy);
    if (!c && busy) throw StoreBusy("cannot open " + path + ": out of file descriptors");
    if (!c) throw StoreError("cannot open " + path + ": " + error);
    return c;
  }
  void Release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(poolMutex);
    idle.push_back(std::move(c));
  }

  // Waits for the writer connection, opened on first use.
  Connection& TakeTurn() {
    std::unique_lock lock(writerMutex);
    ++waiting;
    turnFree.wait(lock, [this] { return !busy; });
    --waiting;
    busy = true;
    if (!writer) {
      lock.unlock();
      try {
        writer = Acquire();
      } catch (...) {
        GiveTurn();
        throw;
      }
    }
    return *writer;
  }
  void GiveTurn() {
    {
      std::lock_guard lock(writerMutex);
      busy = false;
    }
    turnFree.notify_one();
  }

  // The batch this request joins, begun when none is open. Holds the turn.
  std::shared_ptr<Batch> Join() {
    if (!open) {
      writer->Run("BEGIN IMMEDIATE");
      auto batch = std::make_shared<Batch>();
      std::lock_guard lock(writerMutex);
      open = std::move(batch);
    }
    ++open->members;
    return open;
  }

  // The request holding the turn is done with the connection. The batch
  // goes on when another request waits for it and the batch has room; else
  // it is committed here. Either way the turn is given up.
  void Leave() {
    {
      std::lock_guard lock(writerMutex);
      if (waiting > 0 && open->members < batchLimit) {
        busy = false;
        turnFree.notify_one();
        return;
      }
    }
    CommitBatch();
    GiveTurn();
  }

  // Commits the open batch, runs its hooks and tells its requests. Holds the turn.
  void CommitBatch() {
    std::shared_ptr<Batch> batch = open;
    std::string error;
    bool ok = true;
    std::optional<StoreUnavailable::Why> unavailable;
    try {
      writer->Run("COMMIT");
    } catch (const StoreUnavailable& e) {
      ok = false;
      error = e.what();
      unavailable = e.why;
      ResetWriter();
    } catch (const StoreError& e) {
      ok = false;
      error = e.what();
      ResetWriter();
    }
    if (ok) {
      batch->failures.resize(batch->hooks.size());
      for (size_t i = 0; i < batch->hooks.size(); ++i) {
        try {
          batch->hooks[i]();
        } catch (...) {
          batch->failures[i] = std::current_exception();
        }
      }
    }
    {
      std::lock_guard lock(writerMutex);
      open.reset();
      batch->done = true;
      batch->ok = ok;
      batch->error = std::move(error);
      batch->unavailable = unavailable;
      ++batches;
      grouped += static_cast<uint64_t>(batch->members);
    }
    batchDone.notify_all();
  }

  // The open batch is lost (SQLite rolled it back, or a savepoint could not
  // be undone): its requests fail. Holds the turn, gives it up.
  void Abandon(const std::string& why, std::optional<StoreUnavailable::Why> unavailable = std::nullopt) {
    std::shared_ptr<Batch> batch = open;
    ResetWriter();
    {
      std::lock_guard lock(writerMutex);
      open.reset();
      if (batch) {
        batch->done = true;
        batch->ok = false;
        batch->error = why;
        batch->unavailable = unavailable;
      }
      busy = false;
    }
    batchDone.notify_all();
    turnFree.notify_one();
  }

  // After a failure the writer is rolled back, or dropped when even that fails.
  void ResetWriter() {
    if (!writer) return;
    if (sqlite3_get_autocommit(writer->db())) return;
    try {
      writer->Run("ROLLBACK");
    } catch (const StoreError&) {
      writer.reset();
    }
  }

  // Waits for the batch's COMMIT and its hooks; throws when the COMMIT
  // failed, or when this request's own hooks (number `order`) did.
  void AwaitCommit(const std::shared_ptr<Batch>& batch, size_t order) {
    std::unique_lock lock(writerMutex);
    batchDone.wait(lock, [&] { return batch->done; });
    if (!batch->ok && batch->unavailable)
      throw StoreUnavailable(*batch->unavailable, "sqlite: the commit of the batch failed: " + batch->error);
    if (!batch->ok) throw StoreError("sqlite: the commit of the batch failed: " + batch->error);
    if (order < batch->failures.size() && batch->failures[order]) std::rethrow_exception(batch->failures[order]);
  }
};

namespace {

constexpr const char* kSavepoint = "SAVEPOINT request";
constexpr const char* kRelease = "RELEASE SAVEPOINT request";
constexpr const char* kUndo = "ROLLBACK TO SAVEPOINT request";

class SqliteTransaction final : public sql::SqlOps<SqliteTransaction, Query> {
 public:
  // SQLite takes the index on (name, value, seq) for `name = ?` and then
  // reads each row's account id from the table: a million random reads,
  // where the scan of the table in its order reads each page once.
  static constexpr const char* kRankedStatisticsSql =
      "SELECT account_id, value, seq FROM statistics NOT INDEXED WHERE name = ? "
      "AND account_id NOT IN (SELECT account_id FROM account_bans)";
  // Without the index named, SQLite takes the unique index of the keys
  // (display_name_key IS NULL) and sorts every name left for each batch.
  static constexpr const char* kNamesWithoutKeySql =
      "SELECT id, custom_id, google_subject, display_name, country_code, created_ms FROM accounts "
      "INDEXED BY accounts_unkeyed_names "
      "WHERE display_name IS NOT NULL AND display_name_key IS NULL AND (created_ms, id) > (?, ?) "
      "ORDER BY created_ms, id LIMIT ?";

  SqliteTransaction(SqliteStore::Impl& store, TxMode mode) : store_(store) {
    grouped_ = mode == TxMode::Write && !store.memory;
    if (grouped_) {
      BeginGrouped();
      return;
    }
    if (mode == TxMode::Write || store.memory) lock_ = std::unique_lock(store.writeMutex);
    own_ = store.Acquire();
    conn_ = own_.get();
    try {
      conn_->Run(mode == TxMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (...) {
      store_.Release(std::move(own_));
      throw;
    }
  }
  ~SqliteTransaction() override {
    if (!conn_) return;
    if (grouped_) {
      UndoGrouped();
      return;
    }
    if (!done_) {
      try {
        conn_->Run("ROLLBACK");
      } catch (const StoreError&) {
        // The connection is in an unknown state: drop it instead of reusing it.
        own_.reset();
        return;
      }
    }
    store_.Release(std::move(own_));
  }

  // Ends the transaction: the connection and the writer lock are given back
  // at once; a grouped one returns when its batch has committed.
  void CommitNow() override {
    if (!conn_) throw StoreError("transaction already finished");
    if (grouped_) {
      CommitGrouped();
      return;
    }
    conn_->Run("COMMIT");
    done_ = true;
    conn_ = nullptr;
    store_.Release(std::move(own_));
    if (lock_.owns_lock()) lock_.unlock();
  }

 public:
  Query Statement(const char* sql) {
    if (!conn_) throw StoreError("transaction already finished");
    return conn_->Prepare(sql);
  }

 private:
  void BeginGrouped() {
    Connection& writer = store_.TakeTurn();
    try {
      batch_ = store_.Join();
    } catch (...) {
      store_.GiveTurn();
      throw;
    }
    try {
      writer.Run(kSavepoint);
    } catch (const StoreError& e) {
      store_.Abandon(e.what(), UnavailableOf(e));
      throw;
    }
    conn_ = &writer;
  }

  void CommitGrouped() {
    try {
      conn_->Run(kRelease);
    } catch (const StoreError& e) {
      conn_ = nullptr;
      store_.Abandon(e.what(), UnavailableOf(e));
      throw;
    }
    conn_ = nullptr;
    size_t order = batch_->hooks.size();
    batch_->hooks.push_back([this] { RunAfterCommit(); });
    store_.Leave();
    store_.AwaitCommit(batch_, order);
  }

  // Undoes this request's savepoint only. When SQLite has rolled the whole
  // batch back already (after some errors it does), or the undo fails, the
  // batch is lost.
  void UndoGrouped() {
    Connection* writer = conn_;
    conn_ = nullptr;
    if (sqlite3_get_autocommit(writer->db())) {
      store_.Abandon(std::string("an error made SQLite roll the whole batch back: ") + sqlite3_errmsg(writer->db()),
                     UnavailableOf(sqlite3_errcode(writer->db())));
      return;
    }
    try {
      writer->Run(kUndo);
      writer->Run(kRelease);
    } catch (const StoreError& e) {
      store_.Abandon(e.what(), UnavailableOf(e));
      return;
    }
    store_.Leave();
  }

  SqliteStore::Impl& store_;
  bool grouped_ = false;
  std::shared_ptr<Batch> batch_;
  std::unique_lock<std::mutex> lock_;
  std::unique_ptr<Connection> own_;
  Connection* conn_ = nullptr;
  bool done_ = false;
};

}  // namespace

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteStore::~SqliteStore() = default;

bool SqliteStore::Backup(const std::string& from, const std::string& to, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (from == ":memory:") return fail("an in-memory database has nothing to back up");
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) return fail(to + " exists already: choose a new file");
  if (!std::filesystem::exists(from, ec)) return fail(from + " does not exist");
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  auto close = [&] {
    sqlite3_close_v2(src);
    sqlite3_close_v2(dst);
  };
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string why = "cannot open " + from + ": " + sqlite3_errmsg(src);
    close();
    return fail(why);
  }
  sqlite3_busy_timeout(src, 5000);
  if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string why = "cannot create " + to + ": " + sqlite3_errmsg(dst);
    close();
    return fail(why);
  }
  sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
  if (!backup) {
    std::string why = std::string("cannot start the backup: ") + sqlite3_errmsg(dst);
    close();
    return fail(why);
  }
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(backup, 256);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(10);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  std::string why;
  if (rc != SQLITE_DONE) why = std::string("the backup failed: ") + sqlite3_errstr(rc);
  if (why.empty()) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(dst, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK ||
        sqlite3_step(check) != SQLITE_ROW ||
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) != "ok")
      why = "the copy failed its integrity check";
    sqlite3_finalize(check);
  }
  close();
  if (!why.empty()) {
    std::remove(to.c_str());
    return fail(why);
  }
  return true;
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string* error, Options options) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->batchLimit = std::max(1, options.batchLimit);
  impl->busyTimeout = options.busyTimeout;
  impl->memory = (path == ":memory:" || path.empty());
  if (impl->memory) impl->path = ":memory:";
  auto first = OpenConnection(impl->path, impl->busyTimeout, error);
  if (!first) {
    if (error) *error = "cannot open the SQLite database " + impl->path + ": " + *error;
    return nullptr;
  }
  impl->idle.push_back(std::move(first));
  return std::unique_ptr<SqliteStore>(new SqliteStore(std::move(impl)));
}

int SqliteStore::Migrate() {
  if (!impl_->memory) {
    // On the writer's turn, between batches: the batch a request left open
    // is committed first.
    Connection& writer = impl_->TakeTurn();
    struct Give {
      Impl& impl;
      ~Give() { impl.GiveTurn(); }
    } give{*impl_};
    if (impl_->open) impl_->CommitBatch();
    SqliteMigrationConnection migrating(writer);
    return ApplyMigrations(migrating, kSqliteDialect);
  }
  std::unique_lock lock(impl_->writeMutex);
  auto conn = impl_->Acquire();
  struct Return {
    Impl& impl;
    std::unique_ptr<Connection>& conn;
    ~Return() {
      if (conn) impl.Release(std::move(conn));
    }
  } give_back{*impl_, conn};
  SqliteMigrationConnection migrating(*conn);
  return ApplyMigrations(migrating, kSqliteDialect);
}

SqliteStore::WriterStats SqliteStore::writerStats() const {
  std::lock_guard lock(impl_->writerMutex);
  return WriterStats{impl_->waiting, impl_->batches, impl_->grouped};
}

std::unique_ptr<Transaction> SqliteStore::Begin(TxMode mode) {
  return std::make_unique<SqliteTransaction>(*impl_, mode);
}

}  // namespace chroma::server::store
