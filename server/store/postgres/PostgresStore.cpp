#include "server/store/postgres/PostgresStore.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "server/store/Migrations.h"
#include "server/store/SqlOps.h"

namespace chroma::server::store {

namespace {

// Arbitrary key of the advisory lock that serialises migrating processes.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7303011)";

// Writes read what they decide on after taking the account's lock, each
// statement with a snapshot of its own: READ COMMITTED, whatever the
// server's default. (At REPEATABLE READ the snapshot would date from before
// the wait for the lock.)
constexpr const char* kBegin = "BEGIN ISOLATION LEVEL READ COMMITTED";

std::string Numbered(const char* sql) {
  std::string out;
  int n = 0;
  for (const char* p = sql; *p; ++p) {
    if (*p == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += *p;
    }
  }
  return out;
}

bool IsConflict(std::string_view state) {
  // serialization_failure, deadlock_detected, unique_violation
  return state == "40001" || state == "40P01" || state == "23505";
}

using Why = StoreUnavailable::Why;

// The states in which the database cannot serve now, and why.
std::optional<Why> UnavailableOf(std::string_view state) {
  if (state.substr(0, 2) == "08") return Why::Unreachable;  // connection_exception and its kinds
  // admin_shutdown, crash_shutdown, cannot_connect_now, too_many_connections
  if (state == "57P01" || state == "57P02" || state == "57P03" || state == "53300") return Why::Unreachable;
  // query_canceled (the statement time-out), lock_not_available
  if (state == "57014" || state == "55P03") return Why::Timeout;
  if (state == "53100") return Why::Full;             // disk_full
  if (state == "25006") return Why::ReadOnly;         // read_only_sql_transaction
  return std::nullopt;
}

// Throws the failure of a result: a StoreConflict where running the
// transaction again may succeed, StoreUnavailable where the database cannot
// serve now (or the connection is gone), else a StoreError.
[[noreturn]] void Fail(PGresult* r, PGconn* conn) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string msg = "postgres: " + std::string(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  bool conflict = state && IsConflict(state);
  Why why = Why::Unreachable;
  bool unavailable = PQstatus(conn) != CONNECTION_OK;
  if (auto w = state ? UnavailableOf(state) : std::nullopt) {
    why = *w;
    unavailable = true;
  }
  if (r) PQclear(r);
  if (conflict) throw StoreConflict(msg);
  if (unavailable) throw StoreUnavailable(why, msg);
  throw StoreError(msg);
}

using SteadyClock = std::chrono::steady_clock;

// Waits until fd can be read (or written, when write) or the deadline has
// passed; false at the deadline. Throws on a poll failure.
bool WaitFor(int fd, bool write, SteadyClock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, static_cast<short>(write ? POLLOUT | POLLIN : POLLIN), 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR)
      throw StoreUnavailable(Why::Unreachable, std::string("postgres: poll failed: ") + std::strerror(errno));
  }
}

// A prepared statement's call: its name and bound values, in libpq's form.
struct PgCall {
  const std::string* name;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
};

// Where a statement goes to run: the transaction, which sends it with what
// it holds back (its BEGIN, statements queued without a result to read).
class PgSender {
 public:
  virtual PGresult* Send(const PgCall& call) = 0;
  virtual void Simple(const char* sql) = 0;
  virtual PGconn* raw() const = 0;

 protected:
  ~PgSender() = default;
};

class PgQuery {
 public:
  PgQuery(PgSender& sender, const std::string& name) : sender_(sender), name_(name) {}
  ~PgQuery() {
    if (res_) PQclear(res_);
  }
  PgQuery(const PgQuery&) = delete;
  PgQuery& operator=(const PgQuery&) = delete;

  // Texts travel in binary form with their length, so no byte of them is
  // read as an end. A PostgreSQL text cannot hold a NUL at all: one is
  // refused rather than stored cut.
  PgQuery& Bind(std::string_view v) {
    if (v.find('\0') != std::string_view::npos) throw StoreError("postgres: a text with a NUL character cannot be stored");
    params_.push_back(Param{std::string(v), true});
    return *this;
  }
  PgQuery& Bind(const std::string& v) { return Bind(std::string_view(v)); }
  PgQuery& Bind(const char* v) { return Bind(std::string_view(v)); }
  PgQuery& Bind(int64_t v) {
    params_.push_back(Param{std::to_string(v), false});
    return *this;
  }
  PgQuery& Bind(int32_t v) { return Bind(static_cast<int64_t>(v)); }
  PgQuery& Bind(uint32_t v) { return Bind(static_cast<int64_t>(v)); }
  PgQuery& Bind(DateTime v) { return Bind(sql::Ms(v)); }
  PgQuery& BindNull() {
    params_.push_back(Param{std::nullopt, false});
    return *this;
  }
  PgQuery& Bind(const std::optional<std::string>& v) { return v ? Bind(*v) : BindNull(); }

  bool Step() {
    if (!res_) Run(false);
    return row_ < PQntuples(res_) ? (++row_, true) : false;
  }
  void Exec() { Run(false); }
  bool ExecAllowConstraint() {
    // A failed statement aborts a PostgreSQL transaction: fence it with a savepoint.
    Simple("SAVEPOINT chroma_constraint");
    bool ok = Run(true);
    Simple(ok ? "RELEASE SAVEPOINT chroma_constraint" : "ROLLBACK TO SAVEPOINT chroma_constraint");
    return ok;
  }

  int64_t Int(int col) const { return std::strtoll(PQgetvalue(res_, row_ - 1, col), nullptr, 10); }
  bool IsNull(int col) const { return PQgetisnull(res_, row_ - 1, col); }
  std::string Text(int col) const {
    return std::string(PQgetvalue(res_, row_ - 1, col), static_cast<size_t>(PQgetlength(res_, row_ - 1, col)));
  }
  std::optional<std::string> OptText(int col) const {
    if (IsNull(col)) return std::nullopt;
    return Text(col);
  }

 private:
  bool Run(bool allowConstraint);
  void Simple(const char* sql);

  struct Param {
    std::optional<std::string> value;
    bool binary;  // a text in binary form; numbers go as decimal text
  };
  PgSender& sender_;
  const std::string& name_;
  std::vector<Param> params_;
  PGresult* res_ = nullptr;
  int row_ = 0;

 public:
  PgCall Call() const {
    PgCall call{&name_, {}, {}, {}};
    for (const auto& p : params_) {
      call.values.push_back(p.value ? p.value->data() : nullptr);
      call.lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
      call.formats.push_back(p.binary ? 1 : 0);
    }
    return call;
  }
  // Takes the result of this statement run elsewhere (in a pipeline).
  void Adopt(PGresult* r) {
    if (res_) PQclear(res_);
    res_ = r;
    row_ = 0;
  }
};

// One connection, in libpq's non-blocking mode: every wait for the server
// is a poll() with a deadline. A connection that met a time-out or broke is
// marked broken and never used again (the pool closes it; the server rolls
// back what it held when it sees the socket closed).
class PgConnection {
 public:
  PgConnection(PGconn* c, std::chrono::milliseconds timeout) : conn_(c), timeout_(timeout) {}
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // The time-out of each round trip from now on (0: none, for migrations).
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  void Exec(const std::string& sql) {
    Deadline d = Next();
    if (PQsendQuery(conn_, sql.c_str()) != 1) Broke();
    PGresult* r = Collect(d);
    auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(r, conn_);
    PQclear(r);
  }
  // The first column of the first row of a query, 0 when it has none.
  int64_t QueryInt(const std::string& sql) {
    Deadline d = Next();
    if (PQsendQuery(conn_, sql.c_str()) != 1) Broke();
    PGresult* r = Collect(d);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) Fail(r, conn_);
    int64_t value = PQntuples(r) > 0 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
    PQclear(r);
    return value;
  }
  // The statement prepared on this connection on its first use, then only
  // executed: parsed and planned once per connection.
  const std::string& Prepare(const char* sql) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      std::string name = "chroma_" + std::to_string(prepared_.size());
      Deadline d = Next();
      if (PQsendPrepare(conn_, name.c_str(), Numbered(sql).c_str(), 0, nullptr) != 1) Broke();
      PGresult* r = Collect(d);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(r, conn_);
      PQclear(r);
      it = prepared_.emplace(sql, std::move(name)).first;
    }
    return it->second;
  }
  PGresult* Execute(const PgCall& call) {
    Deadline d = Next();
    if (PQsendQueryPrepared(conn_, call.name->c_str(), static_cast<int>(call.values.size()), call.values.data(),
                            call.lengths.data(), call.formats.data(), 0) != 1)
      Broke();
    return Collect(d);
  }
  // Runs BEGIN (when begin), then the calls, then COMMIT (when commit),
  // one after the other in the server, in one round trip (libpq's pipeline
  // mode): each statement starts once the one before has finished, so a
  // read after a lock reads what the lock's holder committed. The results
  // of the calls, in order; the first failure is thrown once every result
  // is in.
  std::vector<PGresult*> Pipeline(bool begin, const std::vector<PgCall>& calls, bool commit = false) {
    Deadline d = Next();
    if (PQenterPipelineMode(conn_) != 1) Broke();
    bool sent = !begin || PQsendQueryParams(conn_, kBegin, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    for (const auto& c : calls) {
      sent = sent && PQsendQueryPrepared(conn_, c.name->c_str(), static_cast<int>(c.values.size()), c.values.data(),
                                         c.lengths.data(), c.formats.data(), 0) == 1;
    }
    sent = sent && (!commit || PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1);
    sent = sent && PQpipelineSync(conn_) == 1;
    if (!sent) Broke();
    std::vector<PGresult*> results;
    PGresult* failed = nullptr;
    try {
      FlushAll(d);
      size_t expected = calls.size() + (begin ? 1 : 0) + (commit ? 1 : 0);
      for (size_t i = 0; i < expected; ++i) {
        PGresult* r = Result(d);
        while (PGresult* extra = Result(d)) PQclear(extra);  // the NULL that ends each command
        auto status = PQresultStatus(r);
        bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        bool own = (i == 0 && begin) || (i + 1 == expected && commit);
        if (!ok && !failed && status != PGRES_PIPELINE_ABORTED) {
          failed = r;
        } else if (own) {
          PQclear(r);
        } else if (ok) {
          results.push_back(r);
        } else {
          PQclear(r);
        }
      }
      if (PGresult* sync = Result(d)) PQclear(sync);
    } catch (...) {
      for (auto* r : results) PQclear(r);
      if (failed) PQclear(failed);
      throw;
    }
    PQexitPipelineMode(conn_);
    if (failed) {
      for (auto* r : results) PQclear(r);
      Fail(failed, conn_);
    }
    if (results.size() != calls.size()) {
      for (auto* r : results) PQclear(r);
      throw StoreError("postgres: a statement of a pipeline was not run");
    }
    return results;
  }
  bool healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
  PGconn* raw() const { return conn_; }

  // Without a round trip: false when the server has closed the connection
  // while it sat idle (a restart, an administrator's termination); what the
  // server said before closing is read and dropped.
  bool StillOpen() {
    for (int reads = 0; healthy() && reads < 4; ++reads) {
      pollfd p{PQsocket(conn_), POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return true;
      if (PQconsumeInput(conn_) != 1) broken_ = true;
      while (!broken_ && PQisBusy(conn_) == 0) {
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        PQclear(r);
      }
    }
    return healthy();
  }
  // With a round trip: the server answers.
  bool Answers() {
    try {
      Exec("SELECT 1");
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }

  // When the pool last got it back.
  SteadyClock::time_point released{};

 private:
  using Deadline = SteadyClock::time_point;
  Deadline Next() const {
    if (broken_) throw StoreUnavailable(Why::Unreachable, "postgres: the connection is broken");
    return timeout_.count() > 0 ? SteadyClock::now() + timeout_ : Deadline::max();
  }
  [[noreturn]] void Broke() {
    broken_ = true;
    std::string msg = PQerrorMessage(conn_);
    while (!msg.empty() && msg.back() == '\n') msg.pop_back();
    throw StoreUnavailable(Why::Unreachable, "postgres: " + msg);
  }
  [[noreturn]] void TimedOut() {
    broken_ = true;
    throw StoreUnavailable(Why::Timeout, "postgres: no answer within " + std::to_string(timeout_.count()) +
                                             " ms (postgres.statement_timeout_ms)");
  }
  void Wait(bool write, Deadline d) {
    int fd = PQsocket(conn_);
    if (fd < 0) Broke();
    bool ready = false;
    try {
      ready = WaitFor(fd, write, d);
    } catch (const StoreError&) {
      broken_ = true;
      throw;
    }
    if (!ready) TimedOut();
  }
  // Sends what libpq holds back, reading meanwhile so the server is never
  // stuck writing to us.
  void FlushAll(Deadline d) {
    for (;;) {
      int r = PQflush(conn_);
      if (r == 0) return;
      if (r < 0) Broke();
      Wait(true, d);
      if (PQconsumeInput(conn_) != 1) Broke();
    }
  }
  // The next result (null at the end of a command), waiting up to d.
  PGresult* Result(Deadline d) {
    while (PQisBusy(conn_)) {
      Wait(false, d);
      if (PQconsumeInput(conn_) != 1) Broke();
    }
    return PQgetResult(conn_);
  }
  // Every result of one command: the first failure, else the last.
  PGresult* Collect(Deadline d) {
    FlushAll(d);
    PGresult* kept = nullptr;
    try {
      while (PGresult* r = Result(d)) {
        auto st = PQresultStatus(r);
        bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK && PQresultStatus(kept) != PGRES_TUPLES_OK;
        if (kept && (keptFailed || st == PGRES_EMPTY_QUERY)) {
          PQclear(r);
          continue;
        }
        if (kept) PQclear(kept);
        kept = r;
      }
    } catch (...) {
      if (kept) PQclear(kept);
      throw;
    }
    if (!kept) Broke();
    return kept;
  }

  PGconn* conn_;
  std::chrono::milliseconds timeout_;
  bool broken_ = false;
  // Keyed by the address of the SQL literal: every statement text is a literal.
  std::unordered_map<const char*, std::string> prepared_;
};

bool PgQuery::Run(bool allowConstraint) {
  Adopt(sender_.Send(Call()));
  auto status = PQresultStatus(res_);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  const char* state = PQresultErrorField(res_, PG_DIAG_SQLSTATE);
  if (allowConstraint && state && std::string_view(state).substr(0, 2) == "23") return false;
  PGresult* failed = res_;
  res_ = nullptr;
  Fail(failed, sender_.raw());
}

void PgQuery::Simple(const char* sql) { sender_.Simple(sql); }

class PgMigrationConnection final : public MigrationConnection {
 public:
  explicit PgMigrationConnection(PgConnection& c) : c_(c) {}
  void BeginExclusive() override {
    c_.Exec("BEGIN");
    c_.Exec(kMigrationLock);
  }
  void Commit() override { c_.Exec("COMMIT"); }
  void Rollback() override { c_.Exec("ROLLBACK"); }
  void Execute(const std::string& sql) override { c_.Exec(sql); }
  int64_t QueryInt(const std::string& sql) override { return c_.QueryInt(sql); }

 private:
  PgConnection& c_;
};

std::string QuoteIdent(PGconn* c, const std::string& name) {
  char* q = PQescapeIdentifier(c, name.c_str(), name.size());
  std::string out = q ? q : "";
  PQfreemem(q);
  return out;
}

}  // namespace

struct PostgresStore::Impl {
  std::string conninfo;
  std::string schema;
  PostgresOptions options;
  std::mutex poolMutex;
  std::condition_variable freed;
  std::vector<std::unique_ptr<PgConnection>> idle;
  int open = 0;  // connections of this store, idle or in use
  // When a connection last failed: idle ones given back before it are
  // checked with a round trip before use.
  SteadyClock::time_point failedAt = SteadyClock::time_point::min();

  // A new connection within the connect time-out, signed in, its session
  // set up; null with the reason.
  std::unique_ptr<PgConnection> Connect(std::string* error, Why* why = nullptr) {
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {conninfo.c_str(), nullptr};
    PGconn* raw = PQconnectStartParams(keys, values, 1);
    if (!raw) {
      if (error) *error = "out of memory";
      return nullptr;
    }
    auto conn = std::make_unique<PgConnection>(raw, options.statementTimeout);
    auto deadline = SteadyClock::now() + options.connectTimeout;
    auto failed = [&](std::string text, Why w) -> std::unique_ptr<PgConnection> {
      while (!text.empty() && text.back() == '\n') text.pop_back();
      if (error) *error = std::move(text);
      if (why) *why = w;
      return nullptr;
    };
    for (PostgresPollingStatusType st = PGRES_POLLING_WRITING;;) {
      if (PQstatus(raw) == CONNECTION_BAD || st == PGRES_POLLING_FAILED)
        return failed(PQerrorMessage(raw), Why::Unreachable);
      if (st == PGRES_POLLING_OK) break;
      bool ready = false;
      try {
        ready = WaitFor(PQsocket(raw), st == PGRES_POLLING_WRITING, deadline);
      } catch (const StoreError& e) {
        return failed(e.what(), Why::Unreachable);
      }
      if (!ready)
        return failed("no answer within " + std::to_string(options.connectTimeout.count()) +
                          " ms (postgres.connect_timeout_ms)",
                      Why::Timeout);
      st = PQconnectPoll(raw);
    }
    if (PQsetnonblocking(raw, 1) != 0) return failed(PQerrorMessage(raw), Why::Unreachable);
    try {
      conn->Exec("SET client_min_messages TO warning");
      // The server ends a statement that runs (or waits for a lock) past the
      // client's time-out itself, so what it holds is let go.
      conn->Exec("SET statement_timeout TO " + std::to_string(options.statementTimeout.count()));
      if (!schema.empty()) {
        auto q = QuoteIdent(raw, schema);
        conn->Exec("CREATE SCHEMA IF NOT EXISTS " + q);
        conn->Exec("SET search_path TO " + q);
      }
    } catch (const StoreUnavailable& e) {
      return failed(e.what(), e.why);
    } catch (const StoreError& e) {
      return failed(e.what(), Why::Unreachable);
    }
    return conn;
  }
  // An idle connection that is still open (checked with a round trip when
  // it was given back before a connection failed), a new one while the
  // pool has room, or the next one given back within the time-out.
  std::unique_ptr<PgConnection> Acquire() {
    std::unique_lock lock(poolMutex);
    auto deadline = SteadyClock::now() + options.acquireTimeout;
    for (;;) {
      while (!idle.empty()) {
        auto c = std::move(idle.back());
        idle.pop_back();
        bool suspect = c->released <= failedAt;
        lock.unlock();
        bool usable = c->StillOpen() && (!suspect || c->Answers());
        lock.lock();
        if (usable) return c;
        --open;
        if (suspect) failedAt = SteadyClock::now();
      }
      if (open < options.pool) break;
      if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty() && open >= options.pool)
        throw StoreBusy("postgres: all " + std::to_string(options.pool) + " connections of the pool stayed busy");
    }
    ++open;
    lock.unlock();
    std::string error;
    Why why = Why::Unreachable;
    auto c = Connect(&error, &why);
    if (!c) {
      Drop(true);
      // libpq says so in words only.
      if (error.find("Too many open files") != std::string::npos)
        throw StoreBusy("cannot connect to PostgreSQL: out of file descriptors");
      throw StoreUnavailable(why, "cannot connect to PostgreSQL: " + error);
    }
    return c;
  }
  void Release(std::unique_ptr<PgConnection> c) {
    if (!c || !c->healthy()) {
      if (c) Drop(true);
      return;
    }
    {
      std::lock_guard lock(poolMutex);
      c->released = SteadyClock::now();
      idle.push_back(std::move(c));
    }
    freed.notify_one();
  }
  // A connection of the pool is gone (failed: it broke): its place is free.
  void Drop(bool failed = false) {
    {
      std::lock_guard lock(poolMutex);
      --open;
      if (failed) failedAt = SteadyClock::now();
    }
    freed.notify_one();
  }
};

namespace {

class PgTransaction final : public sql::SqlOps<PgTransaction, PgQuery>, private PgSender {
 public:
  using Base = sql::SqlOps<PgTransaction, PgQuery>;

  // Writers in parallel take arrival numbers from a sequence (migration 5).
  static constexpr const char* kSetStatisticSql =
      "INSERT INTO statistics (account_id, name, value, updated_ms, run_id, seq) "
      "VALUES (?, ?, ?, ?, ?, nextval('statistics_arrival')) "
      "ON CONFLICT (account_id, name) DO UPDATE SET value = excluded.value, "
      "updated_ms = excluded.updated_ms, run_id = excluded.run_id, seq = excluded.seq RETURNING seq";

  // A write transaction's BEGIN goes out with its first statement.
  PgTransaction(PostgresStore::Impl& store, TxMode mode)
      : store_(store), conn_(store.Acquire()), write_(mode == TxMode::Write), pendingBegin_(write_) {}
  ~PgTransaction() override {
    if (!conn_) return;
    queued_.clear();
    if (begun() && conn_->healthy()) {
      try {
        conn_->Exec("ROLLBACK");
      } catch (const StoreError&) {
        store_.Drop(true);
        conn_.reset();
        return;
      }
    }
    store_.Release(std::move(conn_));
  }
  // COMMIT goes out with the statements queued before it.
  void CommitNow() override {
    if (!conn_) throw StoreError("transaction already finished");
    if (!queued_.empty()) {
      Flush({}, true);
    } else if (begun()) {
      conn_->Exec("COMMIT");
    }
    store_.Release(std::move(conn_));
  }
  PgQuery Statement(const char* sql) {
    if (!conn_) throw StoreError("transaction already finished");
    return PgQuery(*this, conn_->Prepare(sql));
  }

  // The account's lock, and then its balances, read once the lock is held
  // (by a later statement: a statement that waited for a lock would read
  // what it joins as it was before the wait). One round trip with the
  // transaction's BEGIN. The lock is a transaction-level advisory lock on
  // the account id's hash, in a class of its own: unlike a row lock it
  // writes nothing to the table or the WAL; two ids of one hash only wait
  // for each other.
  void LockAccount(std::string_view accountId) override {
    if (!write_ || Locked(accountId)) return;
    auto lock = Statement("SELECT pg_advisory_xact_lock(7303012, hashtext(?))");
    auto balances = Statement("SELECT currency, amount FROM balances WHERE account_id = ?");
    lock.Bind(accountId);
    balances.Bind(accountId);
    auto results = Flush({lock.Call(), balances.Call()}, false);
    lock.Adopt(results[0]);
    balances.Adopt(results[1]);
    LockedAccount locked{std::string(accountId), {}};
    while (balances.Step()) locked.balances[balances.Text(0)] = balances.Int(1);
    locked_.push_back(std::move(locked));
  }

  // The session with the account's ban, if any, in one statement: the
  // FindBan that checks the session's account next takes it from here.
  std::optional<SessionRow> FindSession(std::string_view tokenHash) override {
    auto q = Statement(
        "SELECT s.token_hash, s.account_id, s.created_ms, s.expires_ms, b.account_id, b.reason, b.actor, b.since_ms "
        "FROM sessions s LEFT JOIN account_bans b ON b.account_id = s.account_id WHERE s.token_hash = ?");
    q.Bind(tokenHash);
    sessionBan_.reset();
    if (!q.Step()) return std::nullopt;
    SessionRow row{q.Text(0), q.Text(1), sql::FromMs(q.Int(2)), sql::FromMs(q.Int(3))};
    std::optional<BanRow> ban;
    if (!q.IsNull(4)) ban = BanRow{q.Text(4), q.Text(5), q.Text(6), sql::FromMs(q.Int(7))};
    sessionBan_ = SessionBan{row.accountId, std::move(ban)};
    return row;
  }
  std::optional<BanRow> FindBan(std::string_view accountId) override {
    if (sessionBan_ && sessionBan_->accountId == accountId) {
      auto ban = std::move(sessionBan_->ban);
      sessionBan_.reset();
      return ban;
    }
    return Base::FindBan(accountId);
  }

  int64_t Balance(std::string_view accountId, std::string_view currency) override {
    if (auto* a = Locked(accountId)) {
      auto it = a->balances.find(currency);
      return it == a->balances.end() ? 0 : it->second;
    }
    return Base::Balance(accountId, currency);
  }
  std::map<std::string, int64_t> Balances(std::string_view accountId) override {
    if (auto* a = Locked(accountId)) return {a->balances.begin(), a->balances.end()};
    return Base::Balances(accountId);
  }
  // The balance and its ledger row in one statement, which has no result to
  // read: it waits to go out with the next statement or the COMMIT, in the
  // same round trip. What the table's checks would refuse is refused here
  // at once; anything else failing fails that next statement or the COMMIT.
  void WriteBalance(const LedgerRow& row) override {
    if (row.balanceAfter < 0)
      throw StoreError("postgres: a balance of " + row.currency + " cannot be stored negative (" +
                       std::to_string(row.balanceAfter) + ")");
    // A locked account's balance row known to exist is updated in place;
    // any other is inserted or updated.
    auto* a = Locked(row.accountId);
    bool known = a && a->balances.count(row.currency);
    auto q = std::unique_ptr<PgQuery>(new PgQuery(Statement(
        known ? "WITH b AS (UPDATE balances SET amount = ? WHERE account_id = ? AND currency = ? "
                "RETURNING account_id, currency, amount) "
                "INSERT INTO ledger (account_id, currency, delta, balance_after, reason, time_ms, run_id) "
                "SELECT b.account_id, b.currency, ?::bigint, b.amount, ?::text, ?::bigint, ?::text FROM b"
              : "WITH b AS (INSERT INTO balances (amount, account_id, currency) VALUES (?, ?, ?) "
                "ON CONFLICT (account_id, currency) DO UPDATE SET amount = excluded.amount "
                "RETURNING account_id, currency, amount) "
                "INSERT INTO ledger (account_id, currency, delta, balance_after, reason, time_ms, run_id) "
                "SELECT b.account_id, b.currency, ?::bigint, b.amount, ?::text, ?::bigint, ?::text FROM b")));
    q->Bind(row.balanceAfter).Bind(row.accountId).Bind(row.currency).Bind(row.delta).Bind(row.reason).Bind(row.time);
    q->Bind(row.runId);
    queued_.push_back(std::move(q));
    if (a) a->balances[row.currency] = row.balanceAfter;
  }

 private:
  struct LockedAccount {
    std::string id;
    std::map<std::string, int64_t, std::less<>> balances;
  };
  LockedAccount* Locked(std::string_view accountId) {
    auto it = std::find_if(locked_.begin(), locked_.end(), [&](const auto& a) { return a.id == accountId; });
    return it == locked_.end() ? nullptr : &*it;
  }

  bool begun() const { return write_ && !pendingBegin_; }

  // Sends the BEGIN not sent yet, the queued statements and then calls (and
  // COMMIT when commit), in one round trip; the results of calls.
  std::vector<PGresult*> Flush(const std::vector<PgCall>& calls, bool commit) {
    bool begin = pendingBegin_;
    pendingBegin_ = false;
    std::vector<PgCall> all;
    for (const auto& q : queued_) all.push_back(q->Call());
    size_t held = all.size();
    all.insert(all.end(), calls.begin(), calls.end());
    std::vector<PGresult*> results;
    try {
      results = conn_->Pipeline(begin, all, commit);
    } catch (...) {
      queued_.clear();
      throw;
    }
    queued_.clear();
    // Each queued statement writes one ledger row (WriteBalance); one that
    // wrote none found no balance row to change, and the change is lost.
    bool wrote = true;
    for (size_t i = 0; i < held; ++i) {
      wrote = wrote && std::string_view(PQcmdTuples(results[i])) == "1";
      PQclear(results[i]);
    }
    if (!wrote) {
      for (size_t i = held; i < results.size(); ++i) PQclear(results[i]);
      throw StoreError("postgres: a balance row to change was not found");
    }
    return {results.begin() + static_cast<std::ptrdiff_t>(held), results.end()};
  }
  PGresult* Send(const PgCall& call) override {
    if (!pendingBegin_ && queued_.empty()) return conn_->Execute(call);
    return Flush({call}, false).front();
  }
  void Simple(const char* sql) override {
    if (pendingBegin_ || !queued_.empty()) Flush({}, false);
    conn_->Exec(sql);
  }
  PGconn* raw() const override { return conn_->raw(); }

  struct SessionBan {
    std::string accountId;
    std::optional<BanRow> ban;
  };

  PostgresStore::Impl& store_;
  std::unique_ptr<PgConnection> conn_;
  bool write_;
  bool pendingBegin_;
  std::vector<LockedAccount> locked_;
  // Balance writes, sent with the next statement or the COMMIT.
  std::vector<std::unique_ptr<PgQuery>> queued_;
  std::optional<SessionBan> sessionBan_;
};

}  // namespace

PostgresStore::PostgresStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& conninfo, const std::string& schema,
                                                   std::string* error, PostgresOptions options) {
  if (options.pool < 1 || options.attempts < 1) {
    if (error) *error = "the pool holds at least one connection and a write is tried at least once";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->conninfo = conninfo;
  impl->schema = schema;
  impl->options = options;
  auto first = impl->Connect(error);
  if (!first) return nullptr;
  impl->idle.push_back(std::move(first));
  impl->open = 1;
  return std::unique_ptr<PostgresStore>(new PostgresStore(std::move(impl)));
}

int PostgresStore::Migrate() {
  auto conn = impl_->Acquire();
  PgMigrationConnection migrating(*conn);
  int version = 0;
  try {
    // A migration may rewrite a large table, and waits for another
    // process's: no time-out, and the connection is not given back.
    conn->Exec("SET statement_timeout TO 0");
    conn->SetTimeout(std::chrono::milliseconds{0});
    version = ApplyMigrations(migrating, kPostgresDialect);
  } catch (...) {
    impl_->Drop();
    throw;
  }
  impl_->Drop();
  return version;
}

std::unique_ptr<Transaction> PostgresStore::Begin(TxMode mode) {
  return std::make_unique<PgTransaction>(*impl_, mode);
}

int PostgresStore::WriteAttempts() const { return impl_->options.attempts; }

}  // namespace chroma::server::store
