// PostgreSQL when it hangs or restarts, through a proxy the test freezes or
// cuts (FreezingProxy.h): every wait ends in StoreUnavailable within the
// store's time-outs, and the pool replaces what broke, so the transactions
// after the fault succeed. Runs when CHROMA_TEST_PG names a database.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <regex>

#include "FreezingProxy.h"
#include "server/store/postgres/PostgresStore.h"

namespace chroma::server::store {
namespace {

using std::chrono::milliseconds;
using Why = StoreUnavailable::Why;

// Where CHROMA_TEST_PG's server listens (a unix socket or host:port), and
// its user.
struct Upstream {
  std::string address, user;
};
std::optional<Upstream> TestPostgres() {
  const char* pg = std::getenv("CHROMA_TEST_PG");
  if (!pg || !*pg) return std::nullopt;
  PQconninfoOption* options = PQconninfoParse(pg, nullptr);
  if (!options) return std::nullopt;
  std::string host = "/var/run/postgresql", port = "5432", user = "postgres";
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::string_view(o->keyword) == "host") host = o->val;
    if (std::string_view(o->keyword) == "port") port = o->val;
    if (std::string_view(o->keyword) == "user") user = o->val;
  }
  PQconninfoFree(options);
  return Upstream{host.front() == '/' ? host + "/.s.PGSQL." + port : host + ":" + port, user};
}

class PostgresFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    auto upstream = TestPostgres();
    if (!upstream) GTEST_SKIP() << "CHROMA_TEST_PG is not set";
    proxy_ = std::make_unique<testing::FreezingProxy>(upstream->address);
    conninfo_ = "host=127.0.0.1 port=" + std::to_string(proxy_->port()) + " user=" + upstream->user +
                " dbname=postgres";
  }
  void TearDown() override {
    const char* pg = std::getenv("CHROMA_TEST_PG");
    if (!pg || !*pg) return;
    PGconn* c = PQconnectdb(pg);
    PQclear(PQexec(c, ("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + Schema() + " CASCADE").c_str()));
    PQfinish(c);
  }
  static std::string Schema() { return "chroma_faults_" + std::to_string(::getpid()); }
  std::unique_ptr<PostgresStore> Open(int pool) {
    PostgresOptions o;
    o.pool = pool;
    o.acquireTimeout = milliseconds(300);
    o.connectTimeout = milliseconds(300);
    o.statementTimeout = milliseconds(300);
    std::string error;
    auto store = PostgresStore::Open(conninfo_, Schema(), &error, o);
    EXPECT_TRUE(store) << error;
    if (store) store->Migrate();
    return store;
  }
  // A read transaction: none when it succeeded, else why it failed.
  static std::optional<Why> Read(Store& store) {
    try {
      auto tx = store.Begin(TxMode::Read);
      tx->FindAccount("nobody");
      return std::nullopt;
    } catch (const StoreUnavailable& e) {
      return e.why;
    }
  }
  std::unique_ptr<testing::FreezingProxy> proxy_;
  std::string conninfo_;
};

// A hung server: the idle connections time out on their round trip, a new
// one on its connection, each with StoreUnavailable; once the server answers
// again the next transaction succeeds on a new connection.
TEST_F(PostgresFaults, AHungServerAnswersUnavailableAndThePoolRecovers) {
  auto store = Open(2);
  ASSERT_TRUE(store);
  {
    auto a = store->Begin(TxMode::Write);
    auto b = store->Begin(TxMode::Write);
    a->FindAccount("x");
    b->FindAccount("y");
  }
  proxy_->Freeze();
  EXPECT_EQ(Read(*store), Why::Timeout);  // an idle connection's round trip
  EXPECT_EQ(Read(*store), Why::Timeout);  // the other one
  EXPECT_EQ(Read(*store), Why::Timeout);  // a new connection that gets no answer
  proxy_->Thaw();
  EXPECT_EQ(Read(*store), std::nullopt);
  auto tx = store->Begin(TxMode::Write);
  tx->InsertAccount(AccountRow{"after-freeze", std::string("c-after"), {}, "", "", DateTime{}});
  tx->Commit();
  EXPECT_EQ(Read(*store), std::nullopt);
}

// Every connection closed under the pool, as a restart of the server does:
// the pool drops the dead ones before use, and no transaction after it fails.
TEST_F(PostgresFaults, ARestartCostsNoTransactionAfterIt) {
  auto store = Open(4);
  ASSERT_TRUE(store);
  {
    std::vector<std::unique_ptr<Transaction>> held;
    for (int i = 0; i < 4; ++i) {
      held.push_back(store->Begin(TxMode::Write));
      held.back()->FindAccount("warm");
    }
  }
  proxy_->CutAll();
  std::this_thread::sleep_for(milliseconds(100));
  int failed = 0;
  for (int i = 0; i < 40; ++i) failed += Read(*store).has_value();
  EXPECT_EQ(failed, 0);
}

// A server that is gone: opening a connection fails at once as unreachable.
TEST_F(PostgresFaults, AServerThatIsGoneIsUnreachable) {
  auto store = Open(1);
  ASSERT_TRUE(store);
  proxy_.reset();  // nothing listens on its port any more
  auto why = Read(*store);
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(*why, Why::Unreachable);
}

}  // namespace
}  // namespace chroma::server::store
