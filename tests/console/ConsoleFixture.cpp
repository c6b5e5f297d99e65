/*
 * Puts the operator console and the game's router on one backend and one store, so a test can act
 * through one and look through the other. SetUp opens a fresh SQLite file or PostgreSQL schema, as
 * the test parameter says, then migrates and seeds it before the router and console are built.
 * Requests go straight to the handlers, without a socket. Players who sign in are remembered, and
 * TearDown compares their balances with the ledger before it takes everything down. Direct
 * database queries serve for clean-up and for reading raw cells.
 */
#include "ConsoleFixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "server/console/Operators.h"
#include "server/seed/Seed.h"
#include "server/seed/WordSheet.h"
#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::testing {

namespace {

// A variable that is set but empty counts as not set, so both cases skip the PostgreSQL tests.
const char* PgConnInfo() {
  const char* pg = std::getenv("CHROMA_TEST_PG");
  return pg && *pg ? pg : nullptr;
}

// Runs one statement on a plain libpq connection; the rows as texts.
std::vector<std::vector<std::string>> PgQuery(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  // Each call has a connection of its own, so a SET holds only for the statements in the same
  // text.
  PGconn* c = PQconnectdb(PgConnInfo());
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(c);
    // libpq wants PQfinish even after a failed connection, as the object is allocated all the
    // same.
    PQfinish(c);
    return rows;
  }
  PGresult* r = PQexec(c, sql.c_str());
  auto status = PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ADD_FAILURE() << PQresultErrorMessage(r);
  if (status == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(r); ++i) {
      std::vector<std::string> row;
      // A NULL comes back as an empty text, so the two cannot be told apart in the rows.
      for (int j = 0; j < PQnfields(r); ++j) row.emplace_back(PQgetvalue(r, i, j));
      rows.push_back(std::move(row));
    }
  }
  PQclear(r);
  PQfinish(c);
  return rows;
}

}  // namespace

// GoogleTest adds this to the test's name, so it must be unique for each store and made of
// letters, digits and underscores.
std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "sqlite" : "postgres";
}

// Gives the first header whose name matches exactly, case included, or an empty text when there is
// none.
std::string Reply::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

void ConsoleTest::SetUp() {
  std::string error;
  if (GetParam() == StoreKind::Postgres) {
    // The skip returns from SetUp with nothing built. TearDown still runs after it, which is why
    // it checks for a store and a schema name.
    if (!PgConnInfo()) GTEST_SKIP() << "CHROMA_TEST_PG is not set";
    // The process id keeps test programs running at the same time apart. An earlier process with
    // the same id may have left its schema behind, hence the drop before opening.
    pgSchema_ = "chroma_console_test_" + std::to_string(::getpid());
    PgQuery("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + pgSchema_ + " CASCADE");
    store_ = store::PostgresStore::Open(PgConnInfo(), pgSchema_, &error);
  } else {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("chroma-console-test-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    store_ = store::SqliteStore::Open((dir_ / "backend.db").string(), &error);
  }
  ASSERT_TRUE(store_) << error;
  store_->Migrate();
  ASSERT_TRUE(LoadWordSheet(std::string(CHROMA_SOURCE_DIR) + "/assets/FilteringSheet.csv", filter_, &error)) << error;
  BackendSettings settings;
  settings.sessionLifetime = std::chrono::hours(24 * 30);
  settings.limits = LimitSettings::Off();
  // Scores and run coins in the plain form older clients send.
  settings.scripts.verifyRuns = false;
  settings.ads.viewSeconds = std::chrono::seconds(0);
  backend_ = std::make_unique<Backend>(*store_, clock_, settings, filter_, nullptr);
  ASSERT_TRUE(SeedIfEmpty(*backend_, std::string(CHROMA_SOURCE_DIR) + "/assets/seed", &error)) << error;
  router_ = std::make_unique<Router>(*backend_);
  // The same cost that Operator() gives to NewOperator as {1, 8}, kept small because tests hash
  // passwords often.
  settings_.passwordOpsLimit = 1;
  settings_.passwordMemLimitKib = 8;
  settings_.sessionLifetime = std::chrono::hours(8);
  console_ = std::make_unique<console::Console>(*store_, *backend_, clock_, settings_);
}

void ConsoleTest::TearDown() {
  // The block ends the read transaction before the store is closed below. For every player signed
  // in, the stored balance must equal the sum of its ledger rows, in both currencies.
  if (store_) {
    auto tx = store_->Begin(store::TxMode::Read);
    for (const auto& id : accounts_) {
      for (const char* currency : {kCoins, kFeverTickets}) {
        EXPECT_EQ(tx->Balance(id, currency), tx->LedgerSum(id, currency))
            << "account " << id << " " << currency << ": the balance differs from its ledger";
      }
    }
  }
  // Reverse order of construction: the console and router refer to the backend, and the backend to
  // the store. The schema and folder go last, once the store no longer has them open.
  console_.reset();
  router_.reset();
  backend_.reset();
  store_.reset();
  if (!pgSchema_.empty()) PgQuery("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + pgSchema_ + " CASCADE");
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// Without an operator the request has no cookie. With csrf false a POST keeps the cookie but
// leaves out the token, so a test can see how the console answers that.
Reply ConsoleTest::Admin(const std::string& method, const std::string& target, const json& body, const Op* op,
                         bool csrf) {
  ApiRequest r;
  r.method = method;
  r.target = target;
  if (method == "POST") r.body = body.dump();
  r.peer = "127.0.0.1";
  r.host = "127.0.0.1:8081";
  if (op) {
    r.cookie = op->cookie;
    if (csrf && method == "POST") r.csrfToken = op->csrf;
  }
  auto out = CollectBody(console_->Handle(r));
  // Parsing does not throw: a body that is not JSON gives a discarded value, and the raw text is
  // kept beside it.
  Reply reply{out.status, json::parse(out.body, nullptr, false), out.headers, out.body, out.contentType};
  return reply;
}

Reply ConsoleTest::Game(const std::string& path, const json& body, const std::string& token) {
  ApiRequest r;
  r.method = "POST";
  r.target = path;
  r.body = body.dump();
  if (!token.empty()) r.authorization = "Bearer " + token;
  auto out = CollectBody(router_->Handle(r));
  return Reply{out.status, json::parse(out.body, nullptr, false), out.headers, out.body, out.contentType};
}

Op ConsoleTest::Operator(const std::string& name, const std::string& role) {
  auto row = console::NewOperator(name, role, kPassword, {1, 8}, clock_.Now());
  EXPECT_TRUE(row.ok()) << (row.ok() ? "" : row.error().message);
  {
    // The operator is written directly to the store. The commit must come before the sign-in,
    // which otherwise would not find the new row.
    auto tx = store_->Begin(store::TxMode::Write);
    EXPECT_TRUE(console::InsertOperator(*tx, row.value(), "test").ok());
    tx->Commit();
  }
  return SignInOperator(name);
}

Op ConsoleTest::SignInOperator(const std::string& name) {
  auto r = Admin("POST", "/admin/v1/session/sign-in", {{"Name", name}, {"Password", kPassword}});
  EXPECT_EQ(r.status, 200) << r.body;
  std::string cookie = r.Header("Set-Cookie");
  // Keeps only the name and value, as a browser would send them back: "sid=abc; HttpOnly" gives
  // "sid=abc".
  return Op{name, cookie.substr(0, cookie.find(';')), r.doc.value("CsrfToken", "")};
}

Player ConsoleTest::SignIn(const std::string& customId, const std::string& country) {
  json body = {{"CustomId", customId}};
  if (!country.empty()) body["CountryCode"] = country;
  auto r = Game("/v1/auth/custom-id", body);
  EXPECT_EQ(r.status, 200) << r.body;
  Player p{r.doc.value("SessionToken", ""), r.doc.value("AccountId", "")};
  // Puts the account on the list whose balances TearDown checks.
  accounts_.insert(p.accountId);
  return p;
}

json ConsoleTest::Script(const Player& p, const std::string& name, const json& arg) {
  json body = {{"FunctionName", name}};
  // A null argument leaves the field out altogether instead of sending a JSON null.
  if (!arg.is_null()) body["FunctionParameter"] = arg;
  auto r = Game("/v1/scripts/run", body, p.token);
  EXPECT_EQ(r.status, 200) << name << ": " << r.body;
  return r.doc;
}

int64_t ConsoleTest::Balance(const std::string& accountId, const std::string& currency) {
  return store_->Begin(store::TxMode::Read)->Balance(accountId, currency);
}

std::vector<store::AuditRow> ConsoleTest::AuditRows(const std::string& target) {
  return store_->Begin(store::TxMode::Read)->Audit(target, 0, 1000);
}

// The audit rows of changes that took effect: an action such as "x.refused" or "x.failed" is left
// out, while "x" stays.
std::vector<store::AuditRow> ConsoleTest::ChangeRows(const std::string& target) {
  std::vector<store::AuditRow> out;
  auto ends = [](const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (auto& row : AuditRows(target))
    if (!ends(row.action, ".refused") && !ends(row.action, ".failed")) out.push_back(std::move(row));
  return out;
}

std::vector<Cell> ConsoleTest::EveryCell() {
  std::vector<Cell> cells;
  if (GetParam() == StoreKind::Postgres) {
    auto tables = PgQuery("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + pgSchema_ + "'");
    for (const auto& t : tables) {
      // Ordered by position, which is also the order of SELECT *, so columns[i] names the value
      // row[i].
      auto columns = PgQuery("SELECT column_name FROM information_schema.columns WHERE table_schema = '" + pgSchema_ +
                             "' AND table_name = '" + t[0] + "' ORDER BY ordinal_position");
      auto rows = PgQuery("SELECT * FROM " + pgSchema_ + "." + t[0]);
      for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) cells.push_back({t[0], columns[i][0], row[i]});
    }
    return cells;
  }
  sqlite3* db = nullptr;
  // A second, read-only connection beside the store's own, so it sees what has been committed to
  // the file.
  EXPECT_EQ(sqlite3_open_v2((dir_ / "backend.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
  while (sqlite3_step(list) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  for (const auto& t : tables) {
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &q, nullptr), SQLITE_OK);
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(q); ++i) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        // SQLite's text pointer lasts only until the next step, so it is copied here. A NULL
        // becomes an empty text, as it does in PgQuery.
        cells.push_back({t, sqlite3_column_name(q, i), text ? text : ""});
      }
    }
    // Each statement must be finalized before the close, as sqlite3_close refuses while one is
    // left.
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return cells;
}

}  // namespace chroma::server::testing
