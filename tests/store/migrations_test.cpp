// The schema text and the migration loop both stores share: placeholders
// expand per dialect (checked here for PostgreSQL too, without a server), and
// the loop applies only what a database lacks, all or nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/store/Migrations.h"
#include "server/store/Store.h"

namespace chroma::server::store {
namespace {

// Checks the schema text and the migration loop without running any SQL. The expansion tests hand
// templates to ExpandTypes in both dialects and compare the text or expect a StoreError. The loop
// test runs ApplyMigrations against a Recorder, which stands in for a database, answers the
// version query with a fixed number and turns each call into a word. The list of words is then
// compared with the expected one, so the order of begin, migration, record and commit is checked
// as well as the result.
TEST(Migrations, PlaceholdersExpandPerDialect) {
  struct Case {
    const char* sql;
    const char* sqlite;  // null: refused
    const char* postgres;
  };
  const Case cases[] = {
      {"id {id}, n {bigint} NOT NULL", "id INTEGER PRIMARY KEY, n INTEGER NOT NULL",
       "id BIGSERIAL PRIMARY KEY, n BIGINT NOT NULL"},
      {"a {bigint},b {bigint}", "a INTEGER,b INTEGER", "a BIGINT,b BIGINT"},
      {"name TEXT", "name TEXT", "name TEXT"},
      {"", "", ""},
      {"n {BIGINT}", nullptr, nullptr},
      {"n {text}", nullptr, nullptr},
      {"n {bigint", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    for (auto [dialect, expected] : {std::pair{kSqliteDialect, c.sqlite}, std::pair{kPostgresDialect, c.postgres}}) {
      if (expected) {
        EXPECT_EQ(ExpandTypes(c.sql, dialect), expected) << c.sql;
      } else {
        EXPECT_THROW(ExpandTypes(c.sql, dialect), StoreError) << c.sql;
      }
    }
  }
}

TEST(Migrations, EveryMigrationExpandsInEveryDialect) {
  int previous = 0;
  for (const auto& m : Migrations()) {
    // Taking m.version as the new previous reports a gap once: versions 1, 2, 4, 5 fail at 4 only.
    EXPECT_EQ(m.version, previous + 1) << "versions run 1, 2, 3, ...";
    previous = m.version;
    for (const auto& dialect : {kSqliteDialect, kPostgresDialect}) {
      std::string sql;
      // A fatal check, because after a throw sql would stay empty and pass the brace check below.
      ASSERT_NO_THROW(sql = ExpandTypes(m.sql, dialect)) << "migration " << m.version;
      // This also means a migration cannot hold a literal brace in its SQL, even inside a string.
      EXPECT_EQ(sql.find_first_of("{}"), std::string::npos) << "migration " << m.version;
    }
  }
}

// Records what the loop asks of a connection, by kind of statement.
class Recorder final : public MigrationConnection {
 public:
  Recorder(int64_t version, bool failingMigration) : version_(version), failing_(failingMigration) {}
  void BeginExclusive() override { calls.push_back("begin"); }
  void Commit() override { calls.push_back("commit"); }
  void Rollback() override { calls.push_back("rollback"); }
  void Execute(const std::string& sql) override {
    // Statements are told apart by their text, so rewording either of these two in the loop makes
    // it count as a migration here.
    if (sql.find("CREATE TABLE IF NOT EXISTS schema_migrations") != std::string::npos) {
      calls.push_back("version table");
    } else if (sql.find("INSERT INTO schema_migrations") != std::string::npos) {
      calls.push_back("record");
    } else {
      // Thrown before anything is noted, so a failed migration leaves no word in calls.
      if (failing_) throw StoreError("disk full");
      calls.push_back("migration");
    }
  }
  // Any query gets the same answer, whatever its SQL asks.
  int64_t QueryInt(const std::string&) override { return version_; }

  std::vector<std::string> calls;

 private:
  int64_t version_;
  bool failing_;
};

TEST(Migrations, TheLoopAppliesWhatIsMissingInOneTransaction) {
  const int latest = Migrations().back().version;
  for (const auto* dialect : {&kSqliteDialect, &kPostgresDialect}) {
    // A migration's common text, then its steps for engines with sequences.
    std::vector<std::string> fresh = {"begin", "version table"};
    for (const auto& m : Migrations()) {
      // A migration with no common text runs nothing for it, but its version is still recorded.
      if (*m.sql) fresh.push_back("migration");
      if (m.withSequences && dialect->sequences) fresh.push_back("migration");
      fresh.push_back("record");
    }
    fresh.push_back("commit");
    struct Case {
      const char* what;
      int64_t version;
      bool failing;
      std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a new database", 0, false, fresh},
        {"a database at the latest version", latest, false, {"begin", "version table", "commit"}},
        {"a failing migration", 0, true, {"begin", "version table", "rollback"}},
        // Migrated by a newer program: refused, nothing run.
        {"a database newer than this program", latest + 1, true, {"begin", "version table", "rollback"}},
    };
    for (const auto& c : cases) {
      // The recorder fails only for the new database. For the newer one it would run anything, so
      // the StoreError has to come from the loop's own version check.
      Recorder connection(c.version, c.failing && c.version == 0);
      if (c.failing) {
        EXPECT_THROW(ApplyMigrations(connection, *dialect), StoreError) << c.what;
      } else {
        EXPECT_EQ(ApplyMigrations(connection, *dialect), latest) << c.what;
      }
      // Compared after a throw too, which shows that the rollback happened and no commit did.
      EXPECT_EQ(connection.calls, c.calls) << c.what << (dialect->sequences ? " (sequences)" : "");
    }
  }
}

}  // namespace
}  // namespace chroma::server::store
