// The schema of the SQL stores, written once, and the one loop that applies
// it. Migration n brings the schema from version n-1 to n; a database records
// the versions it applied in schema_migrations, so a database of any earlier
// version opens and is brought up to date.
//
// The migration texts name the column types that differ between engines by
// placeholder, and each store expands them in its dialect:
//   {id}      an integer primary key the database assigns on insert
//   {bigint}  a 64-bit integer
// Types that every engine spells alike (TEXT) are written as they are.
//
// A migration may add steps for engines with sequences (PostgreSQL), run
// after its common text there: where writers run in parallel, arrival numbers
// come from a sequence; where they run one at a time, from the table itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::server::store {

struct Migration {
  int version;
  const char* sql;  // with type placeholders
  const char* withSequences = nullptr;  // then run where the dialect has sequences
};

const std::vector<Migration>& Migrations();

struct SqlDialect {
  std::string_view id;
  std::string_view bigint;
  bool sequences = false;
};

inline constexpr SqlDialect kSqliteDialect{"INTEGER PRIMARY KEY", "INTEGER", false};
inline constexpr SqlDialect kPostgresDialect{"BIGSERIAL PRIMARY KEY", "BIGINT", true};

// The text with the dialect's types in place of the placeholders; StoreError
// on a placeholder the dialect does not know.
std::string ExpandTypes(std::string_view sql, const SqlDialect& dialect);

// What the migration loop needs of one connection of a store.
class MigrationConnection {
 public:
  virtual ~MigrationConnection() = default;
  // Starts a transaction beside which no other writer of the database runs
  // (in this process or another).
  virtual void BeginExclusive() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Runs statements that return no rows.
  virtual void Execute(const std::string& sql) = 0;
  // The integer in the first column of the first row of a query.
  virtual int64_t QueryInt(const std::string& sql) = 0;
};

// Applies the migrations the database lacks, all in one exclusive
// transaction (all or none), and returns the schema version. Failures of the
// database surface as StoreError, after the transaction rolled back.
int ApplyMigrations(MigrationConnection& connection, const SqlDialect& dialect);

}  // namespace chroma::server::store
