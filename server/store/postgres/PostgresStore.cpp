#include "server/store/postgres/PostgresStore.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "server/store/Migrations.h"
#include "server/store/SqlOps.h"

namespace chroma::server::store {

namespace {

// Arbitrary key of the advisory lock that serialises writers.
constexpr const char* kWriterLock = "SELECT pg_advisory_xact_lock(7303011)";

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

class PgQuery {
 public:
  PgQuery(PGconn* conn, const std::string& sql) : conn_(conn), sql_(sql) {}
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
  bool Run(bool allowConstraint) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params_) {
      values.push_back(p.value ? p.value->data() : nullptr);
      lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
      formats.push_back(p.binary ? 1 : 0);
    }
    if (res_) PQclear(res_);
    res_ = PQexecParams(conn_, sql_.c_str(), static_cast<int>(values.size()), nullptr, values.data(), lengths.data(),
                        formats.data(), 0);
    auto status = PQresultStatus(res_);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
    const char* state = PQresultErrorField(res_, PG_DIAG_SQLSTATE);
    if (allowConstraint && state && std::string_view(state).substr(0, 2) == "23") return false;
    throw StoreError(std::string("postgres: ") + PQresultErrorMessage(res_));
  }
  void Simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw StoreError("postgres: " + msg);
  }

  struct Param {
    std::optional<std::string> value;
    bool binary;  // a text in binary form; numbers go as decimal text
  };
  PGconn* conn_;
  const std::string& sql_;
  std::vector<Param> params_;
  PGresult* res_ = nullptr;
  int row_ = 0;
};

class PgConnection {
 public:
  explicit PgConnection(PGconn* c) : conn_(c) {}
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  void Exec(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    auto status = PQresultStatus(r);
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw StoreError("postgres: " + msg);
  }
  // The first column of the first row of a query, 0 when it has none.
  int64_t QueryInt(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    int64_t value = ok && PQntuples(r) > 0 ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
    PQclear(r);
    if (!ok) throw StoreError("postgres: " + msg);
    return value;
  }
  PgQuery Prepare(const char* sql) {
    auto it = sql_.find(sql);
    if (it == sql_.end()) it = sql_.emplace(sql, Numbered(sql)).first;
    return PgQuery(conn_, it->second);
  }
  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
  PGconn* raw() const { return conn_; }

 private:
  PGconn* conn_;
  std::unordered_map<const char*, std::string> sql_;
};

// The advisory writer lock serialises migrating processes as it serialises writers.
class PgMigrationConnection final : public MigrationConnection {
 public:
  explicit PgMigrationConnection(PgConnection& c) : c_(c) {}
  void BeginExclusive() override {
    c_.Exec("BEGIN");
    c_.Exec(kWriterLock);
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
  std::mutex poolMutex;
  std::vector<std::unique_ptr<PgConnection>> idle;

  std::unique_ptr<PgConnection> Connect(std::string* error) {
    PGconn* raw = PQconnectdb(conninfo.c_str());
    auto conn = std::make_unique<PgConnection>(raw);
    if (PQstatus(raw) != CONNECTION_OK) {
      if (error) *error = PQerrorMessage(raw);
      return nullptr;
    }
    try {
      conn->Exec("SET client_min_messages TO warning");
      if (!schema.empty()) {
        auto q = QuoteIdent(raw, schema);
        conn->Exec("CREATE SCHEMA IF NOT EXISTS " + q);
        conn->Exec("SET search_path TO " + q);
      }
    } catch (const StoreError& e) {
      if (error) *error = e.what();
      return nullptr;
    }
    return conn;
  }
  std::unique_ptr<PgConnection> Acquire() {
    {
      std::lock_guard lock(poolMutex);
      while (!idle.empty()) {
        auto c = std::move(idle.back());
        idle.pop_back();
        if (c->healthy()) return c;
      }
    }
    std::string error;
    auto c = Connect(&error);
    if (!c) throw StoreError("cannot connect to PostgreSQL: " + error);
    return c;
  }
  void Release(std::unique_ptr<PgConnection> c) {
    if (!c || !c->healthy()) return;
    std::lock_guard lock(poolMutex);
    idle.push_back(std::move(c));
  }
};

namespace {

class PgTransaction final : public sql::SqlOps<PgTransaction, PgQuery> {
 public:
  PgTransaction(PostgresStore::Impl& store, TxMode mode) : store_(store), conn_(store.Acquire()) {
    try {
      conn_->Exec("BEGIN");
      if (mode == TxMode::Write) conn_->Exec(kWriterLock);
    } catch (...) {
      conn_.reset();
      throw;
    }
  }
  ~PgTransaction() override {
    if (!conn_) return;
    try {
      conn_->Exec("ROLLBACK");
    } catch (const StoreError&) {
      conn_.reset();
      return;
    }
    store_.Release(std::move(conn_));
  }
  void CommitNow() override {
    if (!conn_) throw StoreError("transaction already finished");
    conn_->Exec("COMMIT");
    store_.Release(std::move(conn_));
  }
  PgQuery Statement(const char* sql) {
    if (!conn_) throw StoreError("transaction already finished");
    return conn_->Prepare(sql);
  }

 private:
  PostgresStore::Impl& store_;
  std::unique_ptr<PgConnection> conn_;
};

}  // namespace

PostgresStore::PostgresStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& conninfo, const std::string& schema,
                                                   std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->conninfo = conninfo;
  impl->schema = schema;
  auto first = impl->Connect(error);
  if (!first) return nullptr;
  impl->idle.push_back(std::move(first));
  return std::unique_ptr<PostgresStore>(new PostgresStore(std::move(impl)));
}

int PostgresStore::Migrate() {
  auto conn = impl_->Acquire();
  PgMigrationConnection migrating(*conn);
  // On a failure the connection is dropped rather than given back to the pool.
  int version = ApplyMigrations(migrating, kPostgresDialect);
  impl_->Release(std::move(conn));
  return version;
}

std::unique_ptr<Transaction> PostgresStore::Begin(TxMode mode) {
  return std::make_unique<PgTransaction>(*impl_, mode);
}

}  // namespace chroma::server::store
