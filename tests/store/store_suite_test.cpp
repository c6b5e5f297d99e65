// The store suite: what every Store implementation must do. It runs on a
// SQLite file, on an in-memory SQLite database, and on PostgreSQL when
// CHROMA_TEST_PG holds a connection string (each test works in a fresh
// schema of its own, dropped afterwards).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <unistd.h>

#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server::store {
namespace {

using std::chrono::milliseconds;

// Runs one set of tests against each backend through the Store and Transaction interfaces. SetUp
// opens an empty store, migrates it and commits accounts A to D, which the tests then use without
// creating them. Tests open transactions with Write() and Read(); a transaction destroyed without
// Commit() is rolled back, and many tests rely on that to discard their work. Times are small
// millisecond counts made by T(), so order and bounds can be read off the numbers. The later tests
// use threads to check account locks, the connection pool, retries and arrival numbers.
DateTime T(int64_t ms) { return DateTime{milliseconds{ms}}; }

// The two SQLite kinds differ only in the path they open; the file kind also needs a directory
// that TearDown removes.
enum class Kind { SqliteFile, SqliteMemory, Postgres };

struct Backend {
  const char* name;
  Kind kind;
};

// GoogleTest finds this by its name and argument type, and prints the backend's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// One schema per test process, so parallel test runs do not meet.
std::string PgSchema() { return "chroma_store_test_" + std::to_string(::getpid()); }

// Starts the test schema afresh, through a plain libpq connection.
bool ResetPgSchema(const char* conninfo, std::string* error) {
  // libpq hands back a connection object even when connecting failed, so the status decides, and
  // PQfinish has to run on both paths.
  PGconn* c = PQconnectdb(conninfo);
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    // PQexec returns the result of the last statement, here the DROP. The raised message level
    // keeps the server from sending a notice when the schema does not exist.
    PGresult* r = PQexec(
        c, ("SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + PgSchema() + " CASCADE").c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  // Copied before PQfinish, which frees the connection and its message with it.
  if (!ok) *error = PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

class StoreSuite : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string error;
    if (GetParam().kind == Kind::Postgres) {
      const char* pg = std::getenv("CHROMA_TEST_PG");
      // Skipping in SetUp leaves out the test's body, but TearDown still runs, with store_ null.
      if (!pg || !*pg) GTEST_SKIP() << "CHROMA_TEST_PG is not set";
      // Dropped before the test as well as after it, since a process that died may have left a
      // schema under the same process id.
      ASSERT_TRUE(ResetPgSchema(pg, &error)) << error;
      store_ = PostgresStore::Open(pg, PgSchema(), &error);
    } else {
      std::string path = ":memory:";
      if (GetParam().kind == Kind::SqliteFile) {
        std::random_device rd;
        // A random number keeps parallel runs out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("chroma-store-test-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        path = (dir_ / "store.db").string();
      }
      store_ = SqliteStore::Open(path, &error);
    }
    // Fatal, so the lines below never use a null store.
    ASSERT_TRUE(store_) << error;
    // Has to come before the accounts are inserted, as it creates their table.
    version_ = store_->Migrate();
    auto tx = store_->Begin(TxMode::Write);
    // Each account gets a custom id made from its own, such as "c-A" for A; tests of unique keys
    // collide with these on purpose.
    for (const char* id : {"A", "B", "C", "D"}) tx->InsertAccount(AccountRow{id, std::string("c-") + id, {}, "", "", T(0)});
    tx->Commit();
  }
  void TearDown() override {
    // The store is closed first, so that no connection or file is still open when its schema or
    // directory goes.
    store_.reset();
    if (GetParam().kind == Kind::Postgres) {
      std::string ignored;
      if (const char* pg = std::getenv("CHROMA_TEST_PG")) ResetPgSchema(pg, &ignored);
    }
    // dir_ is set only for the file backend; the other two have no directory to remove.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<Transaction> Write() { return store_->Begin(TxMode::Write); }
  std::unique_ptr<Transaction> Read() { return store_->Begin(TxMode::Read); }

  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
  // The version the first Migrate() returned, for comparison with a second run.
  int version_ = 0;
};

TEST_P(StoreSuite, MigrationsAreNumberedAndIdempotent) {
  EXPECT_GE(version_, 1);
  // SetUp has migrated already, so this second run finds nothing to do and must report the same
  // version.
  EXPECT_EQ(store_->Migrate(), version_);
}

TEST_P(StoreSuite, UncommittedTransactionsRollBack) {
  {
    auto tx = Write();
    // The transaction ends with its scope and without Commit(), so both the balance and its ledger
    // row have to vanish.
    tx->WriteBalance(LedgerRow{"A", "CO", 10, 10, "grant", T(1)});
  }
  // A currency the account has no balance in reads as 0 and is not an error.
  EXPECT_EQ(Read()->Balance("A", "CO"), 0);
  EXPECT_EQ(Read()->LedgerSum("A", "CO"), 0);
}

TEST_P(StoreSuite, BalancesAndLedgerMoveTogether) {
  auto tx = Write();
  tx->WriteBalance(LedgerRow{"A", "CO", 100, 100, "grant", T(1)});
  // The caller passes both the change and the balance after it: 100 - 30 = 70. The store is then
  // checked for agreement between the stored balance and the sum of the changes.
  tx->WriteBalance(LedgerRow{"A", "CO", -30, 70, "spend", T(2)});
  tx->WriteBalance(LedgerRow{"A", "FT", 2, 2, "grant", T(3)});
  tx->Commit();
  auto r = Read();
  EXPECT_EQ(r->Balance("A", "CO"), 70);
  EXPECT_EQ(r->LedgerSum("A", "CO"), 70);
  EXPECT_EQ(r->Balances("A"), (std::map<std::string, int64_t>{{"CO", 70}, {"FT", 2}}));
  auto ledger = r->Ledger("A");
  ASSERT_EQ(ledger.size(), 3u);
  // Ledger rows come back in the order they were written, so index 1 is the second write.
  EXPECT_EQ(ledger[1].reason, "spend");
  EXPECT_EQ(ledger[1].delta, -30);
  EXPECT_EQ(ledger[1].balanceAfter, 70);
  EXPECT_EQ(r->Balance("B", "CO"), 0);
}

TEST_P(StoreSuite, ABalanceCannotBeStoredNegative) {
  auto tx = Write();
  // Only this call is inside the check, so the refusal has to come from WriteBalance itself and
  // not from a later Commit().
  EXPECT_THROW(tx->WriteBalance(LedgerRow{"A", "CO", -1, -1, "overdraft", T(1)}), StoreError);
}

TEST_P(StoreSuite, AWriteRefusedByTheDatabaseFailsItsTransactionWhenItsErrorComes) {
  // A store may send a write that returns nothing with the next statement
  // or the COMMIT: the refusal then surfaces there, and nothing is kept.
  EXPECT_THROW(
      {
        auto tx = Write();
        tx->WriteBalance(LedgerRow{"A", "CO", 10, 10, "grant", T(1)});
        tx->WriteBalance(LedgerRow{"no such account", "CO", 10, 10, "grant", T(1)});
        tx->Commit();
      },
      StoreError);
  // The first write was valid by itself, but it shares the transaction with the refused one and
  // must be gone too.
  EXPECT_EQ(Read()->Balance("A", "CO"), 0);
  EXPECT_TRUE(Read()->Ledger("A").empty());
  EXPECT_TRUE(Read()->Ledger("no such account").empty());
}

TEST_P(StoreSuite, AccountsAndTheirUniqueKeys) {
  {
    // After a StoreError a transaction can only be rolled back.
    auto tx = Write();
    // SetUp gave "c-A" to account A, so the new id E does not help: the custom id alone makes the
    // insert fail.
    EXPECT_THROW(tx->InsertAccount(AccountRow{"E", std::string("c-A"), {}, "", "", T(0)}), StoreError);
  }
  auto tx = Write();
  EXPECT_EQ(tx->FindAccountByCustomId("c-B")->id, "B");
  EXPECT_FALSE(tx->FindAccountByCustomId("c-Z"));
  EXPECT_FALSE(tx->FindAccount("E"));
  tx->SetGoogleSubject("A", std::string("g-1"));
  EXPECT_EQ(tx->FindAccountByGoogleSubject("g-1")->id, "A");
  EXPECT_TRUE(tx->SetDisplayName("A", "Name", "name"));
  // A name that is taken gives false instead of a StoreError, so the transaction stays usable for
  // the checks that follow.
  EXPECT_FALSE(tx->SetDisplayName("B", "Name", "name"));
  EXPECT_FALSE(tx->SetDisplayName("B", "NAME", "name")) << "one normalised key, one holder";
  // The holder may set its own name again; its key does not count as taken against itself.
  EXPECT_TRUE(tx->SetDisplayName("A", "Name", "name"));
  EXPECT_EQ(tx->FindAccount("A")->displayName, "Name");
  EXPECT_EQ(tx->FindAccount("B")->displayName, "");
}

// A text with a NUL inside, in every text column a caller can write: the
// store keeps it whole or refuses it with a StoreError, and never stores it
// cut (where "c-A" followed by a NUL would meet the account of "c-A").
TEST_P(StoreSuite, TextsWithANulAreKeptWholeOrRefused) {
  // The length is given because a std::string built from the literal alone would stop at the NUL
  // and be empty.
  const std::string nul("\0x", 2);
  auto with = [&](const char* text) { return std::string(text) + nul; };
  struct Case {
    const char* columns;
    // Stores the text in the columns named above; it runs in a transaction that is then committed.
    std::function<void(Transaction&)> write;
    // Looks the text up in a later transaction, and checks in most cases that the part before the
    // NUL finds nothing, or finds only the account that truly has it.
    std::function<bool(Transaction&)> keptWhole;
  };
  protocol::InventoryItem item;
  item.ItemId = with("Body_001");
  item.ItemInstanceId = with("I");
  item.ItemClass = with("Body");
  item.CatalogVersion = with("1.00");
  item.DisplayName = with("Cube");
  item.UnitCurrency = with("CO");
  protocol::CatalogItem entry;
  entry.ItemId = with("Z");
  entry.ItemClass = "Body";
  protocol::AnalyticsEvent event;
  event.Name = with("GameStart");
  const Case cases[] = {
      {"accounts.id, custom_id, country_code",
       [&](Transaction& tx) { tx.InsertAccount(AccountRow{with("E"), with("c-A"), {}, "", with("K"), T(0)}); },
       [&](Transaction& tx) {
         auto e = tx.FindAccountByCustomId(with("c-A"));
         // Plain "c-A" must still lead to account A. Had the new custom id been cut at the NUL,
         // the two would be the same key.
         return e && e->id == with("E") && e->countryCode == with("K") && tx.FindAccountByCustomId("c-A")->id == "A" &&
                !tx.FindAccount("E");
       }},
      {"accounts.google_subject", [&](Transaction& tx) { tx.SetGoogleSubject("B", with("g")); },
       [&](Transaction& tx) {
         auto b = tx.FindAccountByGoogleSubject(with("g"));
         return b && b->id == "B" && !tx.FindAccountByGoogleSubject("g");
       }},
      {"accounts.display_name", [&](Transaction& tx) { tx.SetDisplayName("C", with("Name"), with("name")); },
       [&](Transaction& tx) {
         // Giving D the plain key "name" succeeds only if C's key was not cut down to it. This
         // check writes, which is why it gets a write transaction below.
         return tx.FindAccount("C")->displayName == with("Name") && tx.SetDisplayName("D", "Name", "name");
       }},
      {"sessions.token_hash", [&](Transaction& tx) { tx.InsertSession(SessionRow{with("h"), "A", T(0), T(9)}); },
       [&](Transaction& tx) { return tx.FindSession(with("h")) && !tx.FindSession("h"); }},
      {"balances.currency, ledger.reason",
       [&](Transaction& tx) { tx.WriteBalance(LedgerRow{"A", with("CO"), 5, 5, with("grant"), T(1)}); },
       [&](Transaction& tx) {
         // The balance is looked up under both the whole and the cut currency: 5 under the first,
         // 0 under the second.
         return tx.Balance("A", with("CO")) == 5 && tx.Balance("A", "CO") == 0 && tx.Ledger("A").at(0).reason == with("grant");
       }},
      {"inventory texts", [&](Transaction& tx) { tx.InsertInventory("A", item); },
       [&](Transaction& tx) {
         auto inv = tx.Inventory("A");
         return inv.size() == 1 && inv[0].ItemId == item.ItemId && inv[0].ItemInstanceId == item.ItemInstanceId &&
                inv[0].ItemClass == item.ItemClass && inv[0].CatalogVersion == item.CatalogVersion &&
                inv[0].DisplayName == item.DisplayName && inv[0].UnitCurrency == item.UnitCurrency &&
                !tx.OwnsItem("A", "Body_001");
       }},
      {"catalog_items.version, item_id", [&](Transaction& tx) { tx.ReplaceCatalog(with("1.00"), {entry}); },
       [&](Transaction& tx) {
         auto c = tx.Catalog(with("1.00"));
         return c.size() == 1 && c[0].ItemId == entry.ItemId && tx.Catalog("1.00").empty() &&
                tx.FindCatalogItem(with("1.00"), entry.ItemId);
       }},
      {"title_data.key, value", [&](Transaction& tx) { tx.SetTitleData(with("Version"), with("1.0")); },
       [&](Transaction& tx) { return tx.FindTitleData(with("Version")) == with("1.0") && !tx.FindTitleData("Version"); }},
      {"player_data.key, value", [&](Transaction& tx) { tx.SetPlayerData("A", with("K"), with("V"), T(1)); },
       [&](Transaction& tx) {
         auto r = tx.FindPlayerData("A", with("K"));
         return r && r->Value == with("V") && !tx.FindPlayerData("A", "K");
       }},
      {"timers.name", [&](Transaction& tx) { tx.SetTimer("A", with("RewardCoin"), T(3)); },
       [&](Transaction& tx) { return tx.FindTimer("A", with("RewardCoin")) == T(3) && !tx.FindTimer("A", "RewardCoin"); }},
      {"statistics.name", [&](Transaction& tx) { tx.SetStatistic(StatisticRow{"A", with("Score"), 7, T(1)}); },
       [&](Transaction& tx) {
         // RankedCount covers the leaderboard as well: no account may be ranked under the cut
         // name.
         return tx.FindStatistic("A", with("Score")) && !tx.FindStatistic("A", "Score") && tx.RankedCount("Score") == 0;
       }},
      {"analytics_events.name", [&](Transaction& tx) { tx.InsertAnalyticsEvent("A", event, T(1)); },
       [&](Transaction& tx) { return tx.AnalyticsEventCount("A") == 1; }},
      {"request_replies.request_id, body",
       [&](Transaction& tx) { tx.InsertRequestReply(RequestReplyRow{"A", with("r"), with("fp"), 200, with("{}"), T(1), T(9)}); },
       [&](Transaction& tx) {
         auto r = tx.FindRequestReply("A", with("r"));
         return r && r->body == with("{}") && r->fingerprint == with("fp") && !tx.FindRequestReply("A", "r");
       }},
  };
  for (const auto& c : cases) {
    bool refused = false;
    try {
      // Declared inside the try block, so on a StoreError the transaction is rolled back before
      // the handler runs.
      auto tx = Write();
      c.write(*tx);
      // Inside the try block because a refusal may come only now, when a store sends its writes
      // late. An exception of another type is not caught and fails the test.
      tx->Commit();
    } catch (const StoreError&) {
      refused = true;
    }
    if (refused) continue;
    // Never committed, so what a check writes, such as D's display name, does not reach the next
    // case.
    auto tx = Write();
    EXPECT_TRUE(c.keptWhole(*tx)) << c.columns << ": stored, but not whole";
  }
}

TEST_P(StoreSuite, SessionsExpire) {
  auto tx = Write();
  tx->InsertSession(SessionRow{"h1", "A", T(0), T(100)});
  tx->InsertSession(SessionRow{"h2", "B", T(0), T(300)});
  // With the bound at 200, h1, which expires at 100, goes and h2, which expires at 300, stays.
  tx->DeleteSessionsExpiredBefore(T(200));
  EXPECT_FALSE(tx->FindSession("h1"));
  EXPECT_EQ(tx->FindSession("h2")->accountId, "B");
}

// An account's sessions, newest first by creation: the live ones past the
// bound expire now, the rows past the other bound go; other accounts' stay.
TEST_P(StoreSuite, RetiredSessionsExpireAndTheOldestRowsGo) {
  auto tx = Write();
  // Created at 10, 20, ..., 80; the one at 30 has expired already; two at 50.
  for (int i = 1; i <= 8; ++i) {
    int64_t expires = i == 3 ? 35 : 1000;
    tx->InsertSession(SessionRow{"a" + std::to_string(i), "A", T(10 * i), T(expires)});
  }
  // Created at the same time as a5 but inserted after it, and expected to count as the newer of
  // the two.
  tx->InsertSession(SessionRow{"a5b", "A", T(50), T(1000)});
  tx->InsertSession(SessionRow{"b1", "B", T(1), T(1000)});
  // The first four live sessions, a8 a7 a6 a5b, keep their expiry of 1000; a5 and a4 are cut to
  // 100. The expired a3 keeps 35 and is not extended to 100, yet it is the seventh row, so a2 and
  // a1 are the ones deleted.
  tx->RetireSessions("A", 4, 7, T(100));
  // Gives -1 for a session that no longer exists, so one table can hold both expected times and
  // deletions.
  auto expiry = [&](const std::string& hash) {
    auto row = tx->FindSession(hash);
    return row ? row->expires.time_since_epoch().count() : int64_t{-1};
  };
  // Newest first: a8 a7 a6 a5b a5 a4 (a3 expired) a2 a1.
  const std::pair<const char*, int64_t> expected[] = {
      {"a8", 1000}, {"a7", 1000}, {"a6", 1000}, {"a5b", 1000}, {"a5", 100},
      {"a4", 100},  {"a3", 35},   {"a2", -1},   {"a1", -1},    {"b1", 1000},
  };
  for (const auto& [hash, ms] : expected) EXPECT_EQ(expiry(hash), ms) << hash;
  // Fewer sessions than the bounds: nothing changes.
  tx->RetireSessions("B", 4, 7, T(100));
  // B's single session is within both bounds, so its expiry is not brought forward to 100.
  EXPECT_EQ(expiry("b1"), 1000);
}

TEST_P(StoreSuite, AnalyticsAreTrimmedToTheNewestAndByAge) {
  auto tx = Write();
  protocol::AnalyticsEvent e;
  for (int i = 0; i < 10; ++i) {
    e.Name = "e" + std::to_string(i);
    // The events arrive at 0, 100, ..., 900, so e6 to e9 have the times 600 to 900.
    tx->InsertAnalyticsEvent("A", e, T(100 * i));
  }
  // B's only event is older than all but the first of A's, and trimming A must not touch it.
  tx->InsertAnalyticsEvent("B", e, T(0));
  tx->TrimAnalyticsEvents("A", 4);
  auto names = [&](const char* account) {
    std::vector<std::string> out;
    for (const auto& ev : tx->AnalyticsEventsOf(account)) out.push_back(ev.Name);
    return out;
  };
  EXPECT_EQ(names("A"), (std::vector<std::string>{"e6", "e7", "e8", "e9"}));
  tx->TrimAnalyticsEvents("A", 4);
  EXPECT_EQ(names("A").size(), 4u) << "trimming again changes nothing";
  EXPECT_EQ(names("B").size(), 1u);
  // By the time they came, a slice at a time: e6 and e7 and B's are old.
  EXPECT_TRUE(tx->DeleteAnalyticsReceivedBefore(T(750), 2));
  EXPECT_FALSE(tx->DeleteAnalyticsReceivedBefore(T(750), 2));
  EXPECT_EQ(names("A"), (std::vector<std::string>{"e8", "e9"}));
  EXPECT_TRUE(names("B").empty());
  // A limit of 0 keeps nothing.
  tx->TrimAnalyticsEvents("A", 0);
  EXPECT_TRUE(names("A").empty());
}

TEST_P(StoreSuite, LeaderboardOrdersTiesByArrival) {
  auto tx = Write();
  tx->SetStatistic(StatisticRow{"B", "Score", 50, T(1)});
  // The same value as B's but written later, so A ranks below B although its id sorts first.
  tx->SetStatistic(StatisticRow{"A", "Score", 50, T(2)});
  tx->SetStatistic(StatisticRow{"C", "Score", 70, T(3)});
  tx->SetStatistic(StatisticRow{"D", "Other", 99, T(4)});
  auto top = tx->Leaderboard("Score", 0, 10);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].AccountId, "C");
  EXPECT_EQ(top[1].AccountId, "B");
  EXPECT_EQ(top[2].AccountId, "A");
  // Positions start at 0, so the third place is 2.
  EXPECT_EQ(top[2].Position, 2);
  EXPECT_EQ(*tx->Position("A", "Score"), 2);
  // D has a value only in another statistic, so it has no position in this one.
  EXPECT_FALSE(tx->Position("D", "Score"));
  EXPECT_EQ(tx->RankedCount("Score"), 3);
  // B reaches 50 again later (a new value written): it now counts as later than A.
  tx->SetStatistic(StatisticRow{"B", "Score", 50, T(5)});
  EXPECT_EQ(*tx->Position("B", "Score"), 2);
  // Skips one entry and takes one. The position returned counts from the top of the whole board,
  // not from the start of the page.
  auto page = tx->Leaderboard("Score", 1, 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].AccountId, "A");
  EXPECT_EQ(page[0].Position, 1);
}

TEST_P(StoreSuite, InventoryHoldsAnItemOnce) {
  auto tx = Write();
  protocol::InventoryItem item;
  item.ItemId = "Body_001";
  item.ItemInstanceId = "I1";
  item.UnitPrice = 300;
  item.UnitCurrency = "CO";
  item.PurchaseDate = T(5);
  tx->InsertInventory("A", item);
  EXPECT_TRUE(tx->OwnsItem("A", "Body_001"));
  EXPECT_FALSE(tx->OwnsItem("B", "Body_001"));
  // Committed before the failing insert, whose rollback would otherwise take this row with it. It
  // also ends the write, so that the next Write() can start on SQLite.
  tx->Commit();
  // With a new instance id, only the item id repeats within the account, so that is what the store
  // must refuse.
  item.ItemInstanceId = "I2";
  {
    auto again = Write();
    EXPECT_THROW(again->InsertInventory("A", item), StoreError);
  }
  tx = Write();
  // Another account may hold the same item. The instance id I2 is free again because the refused
  // insert was rolled back.
  tx->InsertInventory("B", item);
  auto inv = tx->Inventory("A");
  ASSERT_EQ(inv.size(), 1u);
  EXPECT_EQ(inv[0].UnitPrice, 300u);
  EXPECT_EQ(inv[0].PurchaseDate, T(5));
}

TEST_P(StoreSuite, CatalogueVersionsAndOrder) {
  auto tx = Write();
  std::vector<protocol::CatalogItem> items(3);
  items[0].ItemId = "Z";
  items[1].ItemId = "A";
  items[2].ItemId = "M";
  items[2].Tags = {"Remove"};
  items[2].VirtualCurrencyPrices = {{"CO", 5}};
  // The ids are in no sorted order, so getting Z, A, M back shows that the catalogue keeps the
  // order of the list.
  tx->ReplaceCatalog("1.00", items);
  tx->ReplaceCatalog("2.00", {items[0]});
  auto c = tx->Catalog("1.00");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].ItemId, "Z");
  EXPECT_EQ(c[1].ItemId, "A");
  // The items were passed without a version; the store fills it in from the version they were
  // stored under.
  EXPECT_EQ(c[2].CatalogVersion, "1.00");
  EXPECT_EQ(tx->FindCatalogItem("1.00", "M")->Tags, std::vector<std::string>{"Remove"});
  EXPECT_EQ(tx->Catalog("2.00").size(), 1u);
  // Replaces the whole version instead of merging into it: one item is left, and Z can no longer
  // be found.
  tx->ReplaceCatalog("1.00", {items[1]});
  EXPECT_EQ(tx->Catalog("1.00").size(), 1u);
  EXPECT_FALSE(tx->FindCatalogItem("1.00", "Z"));
}

TEST_P(StoreSuite, DataRecordsTimersAndMissions) {
  auto tx = Write();
  tx->SetTitleData("Version", "1.0.0");
  tx->SetTitleData("Version", "1.0.1");
  // The second write replaced the first, so the key appears once, with the later value.
  EXPECT_EQ(tx->TitleData(), (std::map<std::string, std::string>{{"Version", "1.0.1"}}));
  tx->SetPlayerData("A", "DailyReward", "{}", T(7));
  EXPECT_EQ(tx->FindPlayerData("A", "DailyReward")->LastUpdated, T(7));
  EXPECT_TRUE(tx->PlayerData("B").empty());
  tx->SetTimer("A", "TimeRewardCoin", T(9));
  EXPECT_EQ(*tx->FindTimer("A", "TimeRewardCoin"), T(9));
  EXPECT_FALSE(tx->FindTimer("B", "TimeRewardCoin"));
  tx->SetDailyMission("A", protocol::DailyMission{T(11), {1, 0, 1, 0, 0}, false});
  // A second record for the same account replaces the time, the list and the flag together.
  tx->SetDailyMission("A", protocol::DailyMission{T(12), {1, 1, 1, 1, 1}, true});
  auto m = tx->FindDailyMission("A");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Time, T(12));
  EXPECT_EQ(m->MissionClear, (std::vector<int32_t>{1, 1, 1, 1, 1}));
  EXPECT_TRUE(m->MissionAll);
  EXPECT_FALSE(tx->FindDailyMission("B"));
}

TEST_P(StoreSuite, AdViewsAreCompletedAndUsedOnceAndCounted) {
  {
    auto tx = Write();
    for (const char* id : {"A", "B"})
      if (!tx->FindAccount(id)) tx->InsertAccount(AccountRow{id, std::nullopt, std::nullopt, "", "", T(0)});
    // V1 and V2 belong to A and are issued at 10 and 20; V3 belongs to B and is issued at 30. The
    // counts and the deletion below depend on these times.
    tx->InsertAdView(AdViewRow{"V1", "A", "ResultBonus", T(10), 5});
    tx->InsertAdView(AdViewRow{"V2", "A", "Fever", T(20), 5});
    tx->InsertAdView(AdViewRow{"V3", "B", "Fever", T(30), 5});
    tx->Commit();
  }
  {
    // Undone with its transaction: neither completed nor used.
    auto tx = Write();
    tx->CompleteAdView("V1", T(15));
    tx->UseAdView("V1", T(16), "RewardCoin AD");
  }
  auto tx = Write();
  auto v = tx->FindAdView("V1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->accountId, "A");
  EXPECT_EQ(v->placement, "ResultBonus");
  EXPECT_EQ(v->issued, T(10));
  EXPECT_EQ(v->seconds, 5);
  // Also proves the rollback of the transaction above, which had set both times.
  EXPECT_FALSE(v->completed);
  EXPECT_FALSE(v->used);
  tx->CompleteAdView("V1", T(15));
  tx->CompleteAdView("V1", T(99));  // the first completion stands
  tx->UseAdView("V1", T(16), "RewardCoin AD");
  tx->UseAdView("V1", T(98), "again");  // and the first use
  tx->Commit();
  v = Read()->FindAdView("V1");
  EXPECT_EQ(v->completed, T(15));
  EXPECT_EQ(v->used, T(16));
  EXPECT_EQ(v->usedBy, "RewardCoin AD");
  EXPECT_FALSE(Read()->FindAdView("V4"));
  // The bound is inclusive: from 10 on, both of A's views count; from 11 on, only V2 at 20 does.
  EXPECT_EQ(Read()->CountAdViewsSince("A", T(10)), 2);
  EXPECT_EQ(Read()->CountAdViewsSince("A", T(11)), 1);
  EXPECT_EQ(Read()->CountAdViewsSince("B", T(0)), 1);
  auto w = Write();
  // Everything issued before 25 goes, used or not: V1 at 10 and V2 at 20. V3 at 30 stays.
  w->DeleteAdViewsIssuedBefore(T(25));
  w->Commit();
  EXPECT_FALSE(Read()->FindAdView("V1"));
  EXPECT_TRUE(Read()->FindAdView("V3"));
}

TEST_P(StoreSuite, WritesThatLockTheAccountDoNotInterleave) {
  // Read-modify-write of one account's balance from several threads loses nothing.
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto tx = Write();
        // Taken before the balance is read. Without it two PostgreSQL transactions could both read
        // 7 and both write 8, and one tick would be lost.
        tx->LockAccount("A");
        int64_t b = tx->Balance("A", "CO");
        tx->WriteBalance(LedgerRow{"A", "CO", 1, b + 1, "tick", T(i)});
        tx->Commit();
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads with 50 ticks each make 200. A lost update would show here and not in the ledger
  // sum, where each row adds its 1 regardless.
  EXPECT_EQ(Read()->Balance("A", "CO"), kThreads * kEach);
  EXPECT_EQ(Read()->LedgerSum("A", "CO"), kThreads * kEach);
}

TEST_P(StoreSuite, ALockedAccountReadsItsOwnWritesAndNoOneElses) {
  auto tx = Write();
  tx->LockAccount("A");
  tx->LockAccount("A");  // a second time changes nothing
  tx->WriteBalance(LedgerRow{"A", "CO", 40, 40, "grant", T(1)});
  tx->WriteBalance(LedgerRow{"A", "FT", 2, 2, "grant", T(1)});
  // Read inside the transaction that holds the lock, before any commit, so its own writes have to
  // be visible to it.
  EXPECT_EQ(tx->Balance("A", "CO"), 40);
  EXPECT_EQ(tx->Balances("A"), (std::map<std::string, int64_t>{{"CO", 40}, {"FT", 2}}));
  // B was not locked, and the amounts written for A must not show up under it.
  EXPECT_EQ(tx->Balance("B", "CO"), 0);
  tx->LockAccount("nobody");  // no such account: nothing to lock, nothing breaks
  EXPECT_EQ(tx->Balance("nobody", "CO"), 0);
  tx->Commit();
  EXPECT_EQ(Read()->Balance("A", "CO"), 40);
  EXPECT_EQ(Read()->LedgerSum("A", "FT"), 2);
}

TEST_P(StoreSuite, AWriterOfOneAccountDoesNotWaitForAnother) {
  if (GetParam().kind != Kind::Postgres) GTEST_SKIP() << "SQLite runs one writer at a time";
  auto a = Write();
  a->LockAccount("A");
  a->WriteBalance(LedgerRow{"A", "CO", 5, 5, "grant", T(1)});
  // With A's lock held and its transaction open, B's write goes through
  // (were writers serialised, this join would never return).
  std::thread other([&] {
    auto b = Write();
    b->LockAccount("B");
    b->WriteBalance(LedgerRow{"B", "CO", 7, 7, "grant", T(1)});
    // A statistic takes an arrival number shared by all accounts; that must not make B wait for
    // A's open transaction either.
    b->SetStatistic(StatisticRow{"B", "score", 3, T(1)});
    b->Commit();
  });
  // Joined before A commits, which is the point of the test: B's commit cannot depend on A's.
  other.join();
  EXPECT_EQ(Read()->Balance("B", "CO"), 7);
  EXPECT_EQ(Read()->Balance("A", "CO"), 0) << "A's write is not committed yet";
  a->Commit();
  EXPECT_EQ(Read()->Balance("A", "CO"), 5);
}

TEST_P(StoreSuite, APoolOfOneConnectionLendsItToOneTransactionAtATime) {
  if (GetParam().kind != Kind::Postgres) GTEST_SKIP() << "the pool bound is PostgreSQL's";
  std::string error;
  PostgresOptions options;
  options.pool = 1;
  options.acquireTimeout = milliseconds(200);
  auto small = PostgresStore::Open(std::getenv("CHROMA_TEST_PG"), PgSchema(), &error, options);
  ASSERT_TRUE(small) << error;
  {
    auto held = small->Begin(TxMode::Read);
    // Runs a statement so that the only connection is truly in use when the second Begin is tried.
    held->Balance("A", "CO");
    // Begin waits 200 ms for a connection and then gives up with an exception, instead of waiting
    // for good.
    EXPECT_THROW(small->Begin(TxMode::Read), StoreError) << "no second connection while one is lent";
  }
  // A transaction waiting for the connection gets it once it is given back
  // (a wait far longer than the test needs).
  options.acquireTimeout = milliseconds(60000);
  small = PostgresStore::Open(std::getenv("CHROMA_TEST_PG"), PgSchema(), &error, options);
  ASSERT_TRUE(small) << error;
  {
    auto held = small->Begin(TxMode::Write);
    held->LockAccount("A");
    // Tells only that the thread runs, not that it is already waiting for the connection. The
    // result is the same either way, because held keeps the connection until its commit.
    std::atomic<bool> started{false};
    std::thread waiter([&] {
      started = true;
      auto tx = small->Begin(TxMode::Write);
      tx->LockAccount("A");
      // The balance is read after the lock is taken, so it sees the first writer's 1 and stores 2.
      tx->WriteBalance(LedgerRow{"A", "CO", 1, tx->Balance("A", "CO") + 1, "second", T(2)});
      tx->Commit();
    });
    while (!started) std::this_thread::yield();
    held->WriteBalance(LedgerRow{"A", "CO", 1, 1, "first", T(1)});
    // held is still in scope when the waiter is joined, so Commit() itself has to give the
    // connection back; waiting for the destructor would block the join.
    held->Commit();
    waiter.join();
  }
  EXPECT_EQ(small->Begin(TxMode::Read)->Balance("A", "CO"), 2);
  EXPECT_EQ(Read()->LedgerSum("A", "CO"), 2);
}

TEST_P(StoreSuite, RacingCreatorsOfOneCustomIdMakeOneAccount) {
  // Each checks that the id is free, then inserts; the loser of the race
  // runs again (RetryConflicts) and finds the winner's account.
  constexpr int kThreads = 6;
  std::atomic<int> created{0}, found{0};
  // A starting gate: no thread goes on until all six have arrived, which makes them likely to look
  // for the id at the same moment.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      // The function may run more than once, so it opens its transaction inside; each attempt then
      // reads afresh and can see an account committed since the last one.
      RetryConflicts(*store_, [&] {
        auto tx = Write();
        if (tx->FindAccountByCustomId("c-new")) {
          found++;
          return;
        }
        // The account ids differ by thread, so only the shared custom id can collide.
        tx->InsertAccount(AccountRow{"N" + std::to_string(t), std::string("c-new"), {}, "", "", T(0)});
        tx->Commit();
        // Counted after Commit(), so an attempt that lost the race and is run again adds nothing.
        created++;
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created, 1);
  // Each thread ends in exactly one of the two counts: one creator and five that found its
  // account.
  EXPECT_EQ(found, kThreads - 1);
}

TEST_P(StoreSuite, ArrivalNumbersOfConcurrentWritersAreDistinct) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // Sized in advance, with a slot of its own for each write: thread 2 at i = 5 uses 2 * 20 + 5 =
  // 45. The threads never share an element, so no mutex is needed.
  std::vector<int64_t> seqs(kThreads * 20);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // One account per thread, so the account locks do not put the writers in line and the
      // numbers are handed out under real competition.
      const char* id = std::array{"A", "B", "C", "D"}[static_cast<size_t>(t)];
      for (int i = 0; i < 20; ++i) {
        auto tx = Write();
        tx->LockAccount(id);
        // SetStatistic returns the arrival number that it gave to this write.
        seqs[static_cast<size_t>(t * 20 + i)] = tx->SetStatistic(StatisticRow{id, "score", i, T(i)});
        tx->Commit();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Sorting brings equal numbers next to each other, where adjacent_find can see them.
  std::sort(seqs.begin(), seqs.end());
  EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end()) << "a number given twice";
  // Equal values still rank by arrival: A, B, C, D each ended at 19.
  auto board = Read()->Leaderboard("score", 0, 4);
  ASSERT_EQ(board.size(), 4u);
  // The last value each thread writes is 19, and it has replaced the lower ones.
  for (const auto& e : board) EXPECT_EQ(e.StatValue, 19);
}

// The backend's name becomes part of each test's name, so the names must differ and hold only
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Stores, StoreSuite,
                         ::testing::Values(Backend{"sqlite_file", Kind::SqliteFile},
                                           Backend{"sqlite_memory", Kind::SqliteMemory},
                                           Backend{"postgres", Kind::Postgres}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chroma::server::store
