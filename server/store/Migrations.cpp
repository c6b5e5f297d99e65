#include "server/store/Migrations.h"

#include <chrono>

#include "server/store/Store.h"

namespace chroma::server::store {

namespace {

// IF NOT EXISTS lets this run at the start of each migration run, on new and existing databases
// alike. The primary key makes recording the same version twice an error.
constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version {bigint} PRIMARY KEY, applied_ms {bigint} NOT NULL)";

}  // namespace

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations = {
      {1, R"sql(
CREATE TABLE accounts (
  id             TEXT PRIMARY KEY,
  custom_id      TEXT UNIQUE,
  google_subject TEXT UNIQUE,
  display_name   TEXT UNIQUE,
  country_code   TEXT NOT NULL DEFAULT '',
  created_ms     {bigint} NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  created_ms {bigint} NOT NULL,
  expires_ms {bigint} NOT NULL
);
CREATE INDEX sessions_expiry ON sessions(expires_ms);
CREATE TABLE balances (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  currency   TEXT NOT NULL,
  amount     {bigint} NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (account_id, currency)
);
CREATE TABLE ledger (
  id            {id},
  account_id    TEXT NOT NULL REFERENCES accounts(id),
  currency      TEXT NOT NULL,
  delta         {bigint} NOT NULL,
  balance_after {bigint} NOT NULL CHECK (balance_after >= 0),
  reason        TEXT NOT NULL,
  time_ms       {bigint} NOT NULL
);
CREATE INDEX ledger_account ON ledger(account_id, currency);
CREATE TABLE inventory (
  instance_id     TEXT PRIMARY KEY,
  account_id      TEXT NOT NULL REFERENCES accounts(id),
  item_id         TEXT NOT NULL,
  item_class      TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  display_name    TEXT NOT NULL,
  unit_price      {bigint} NOT NULL,
  unit_currency   TEXT NOT NULL,
  purchase_ms     {bigint} NOT NULL,
  UNIQUE (account_id, item_id)
);
CREATE TABLE catalog_items (
  version  TEXT NOT NULL,
  item_id  TEXT NOT NULL,
  position {bigint} NOT NULL,
  body     TEXT NOT NULL,
  PRIMARY KEY (version, item_id)
);
CREATE TABLE title_data (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE player_data (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  key        TEXT NOT NULL,
  value      TEXT NOT NULL,
  updated_ms {bigint} NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE timers (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  at_ms      {bigint} NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE statistics (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  value      {bigint} NOT NULL,
  updated_ms {bigint} NOT NULL,
  seq        {bigint} NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE INDEX statistics_rank ON statistics(name, value DESC, seq);
CREATE TABLE daily_missions (
  account_id    TEXT PRIMARY KEY REFERENCES accounts(id),
  time_ms       {bigint} NOT NULL,
  mission_clear TEXT NOT NULL,
  mission_all   {bigint} NOT NULL
);
CREATE TABLE analytics_events (
  id          {id},
  account_id  TEXT NOT NULL REFERENCES accounts(id),
  name        TEXT NOT NULL,
  time_ms     {bigint} NOT NULL,
  received_ms {bigint} NOT NULL,
  body        TEXT NOT NULL
);
CREATE INDEX analytics_name_time ON analytics_events(name, time_ms);
)sql"},
      // Display names become unique on a normalised key (filled by the core,
      // which knows the normalisation); replies kept per request id; the
      // ledger is read by reason and time for the run-coin cap.
      {2, R"sql(
ALTER TABLE accounts ADD COLUMN display_name_key TEXT;
CREATE UNIQUE INDEX accounts_normalised_name ON accounts(display_name_key);
CREATE TABLE request_replies (
  account_id  TEXT NOT NULL REFERENCES accounts(id),
  request_id  TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  status      {bigint} NOT NULL,
  body        TEXT NOT NULL,
  created_ms  {bigint} NOT NULL,
  expires_ms  {bigint} NOT NULL,
  PRIMARY KEY (account_id, request_id)
);
CREATE INDEX request_replies_expiry ON request_replies(expires_ms);
CREATE INDEX ledger_reason_time ON ledger(account_id, reason, time_ms);
)sql"},
      // The operator console: operators and their sessions, the audit log,
      // bans, deleted accounts; indexes for its per-account and per-hour reads.
      {3, R"sql(
CREATE TABLE operators (
  id            {id},
  name          TEXT NOT NULL UNIQUE,
  role          TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  disabled      {bigint} NOT NULL DEFAULT 0,
  created_ms    {bigint} NOT NULL
);
CREATE TABLE operator_sessions (
  token_hash  TEXT PRIMARY KEY,
  operator_id {bigint} NOT NULL REFERENCES operators(id),
  created_ms  {bigint} NOT NULL,
  expires_ms  {bigint} NOT NULL
);
CREATE TABLE audit_log (
  id          {id},
  time_ms     {bigint} NOT NULL,
  actor       TEXT NOT NULL,
  action      TEXT NOT NULL,
  target      TEXT NOT NULL,
  reason      TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json  TEXT NOT NULL
);
CREATE INDEX audit_log_target ON audit_log(target, id);
CREATE TABLE account_bans (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id),
  reason     TEXT NOT NULL,
  actor      TEXT NOT NULL,
  since_ms   {bigint} NOT NULL
);
CREATE TABLE deleted_accounts (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id),
  deleted_ms {bigint} NOT NULL
);
CREATE INDEX console_sessions_account ON sessions(account_id);
CREATE INDEX console_ledger_time ON ledger(time_ms);
)sql"},
      // The next arrival number of a statistic is MAX(seq) + 1: one step
      // down this index instead of a scan of every value.
      {4, R"sql(
CREATE INDEX statistics_seq ON statistics(seq);
)sql"},
      // Writers in parallel take arrival numbers from a sequence, which
      // starts after the highest number given so far. (SQLite's single
      // writer keeps taking MAX(seq) + 1 down the index above.)
      {5, "", R"sql(
CREATE SEQUENCE statistics_arrival;
SELECT setval('statistics_arrival', COALESCE((SELECT MAX(seq) FROM statistics), 0) + 1, false);
)sql"},
      // Runs the server checks by replaying them: each ticket it issued,
      // and once the run's record came, what the replay gave; the day's
      // replayed runs for the missions; the keys the server keeps for
      // itself (the tickets' MAC key); the run behind a best score and
      // behind a payout.
      {6, R"sql(
CREATE TABLE runs (
  id             TEXT PRIMARY KEY,
  account_id     TEXT NOT NULL REFERENCES accounts(id),
  seed           TEXT NOT NULL,
  signature      TEXT NOT NULL,
  issued_ms      {bigint} NOT NULL,
  expires_ms     {bigint} NOT NULL,
  submitted_ms   {bigint},
  result         TEXT NOT NULL DEFAULT '',
  detail         TEXT NOT NULL DEFAULT '',
  score          {bigint} NOT NULL DEFAULT 0,
  coins          {bigint} NOT NULL DEFAULT 0,
  fevers         {bigint} NOT NULL DEFAULT 0,
  plays          {bigint} NOT NULL DEFAULT 0,
  ticks          {bigint} NOT NULL DEFAULT 0,
  ad_free        {bigint} NOT NULL DEFAULT 0,
  record         TEXT,
  score_claimed  {bigint} NOT NULL DEFAULT 0,
  coins_paid     {bigint} NOT NULL DEFAULT 0,
  removed_ms     {bigint},
  removed_reason TEXT NOT NULL DEFAULT '',
  removed_by     TEXT NOT NULL DEFAULT ''
);
CREATE INDEX runs_account ON runs(account_id, submitted_ms);
CREATE INDEX runs_expiry ON runs(expires_ms);
CREATE INDEX runs_kept_records ON runs(account_id, submitted_ms) WHERE record IS NOT NULL;
CREATE TABLE run_days (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id),
  day_ms     {bigint} NOT NULL,
  plays      {bigint} NOT NULL,
  score      {bigint} NOT NULL,
  fevers     {bigint} NOT NULL
);
CREATE TABLE server_keys (
  name  TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
ALTER TABLE statistics ADD COLUMN run_id TEXT;
ALTER TABLE ledger ADD COLUMN run_id TEXT;
)sql"},
      // The rank outbox: every change of the rank index is written here in
      // the transaction that changes the score (or erases the account), and
      // applied to the index from here until it took it. health_probes: a
      // row per process, written by its readiness probe (the store takes
      // writes). live_settings: settings every process reads from here (the
      // catalogue version on sale, chosen in the console). request_counts:
      // the game API's answers per process and minute, for the console's
      // figures across processes and restarts.
      {7, R"sql(
CREATE TABLE rank_outbox (
  id         {id},
  account_id TEXT NOT NULL,
  value      INTEGER NOT NULL,
  seq        {bigint} NOT NULL,
  removed    INTEGER NOT NULL,
  created_ms {bigint} NOT NULL
);
CREATE TABLE health_probes (
  process_id TEXT PRIMARY KEY,
  probed_ms  {bigint} NOT NULL
);
CREATE TABLE live_settings (
  name       TEXT PRIMARY KEY,
  value      TEXT NOT NULL,
  updated_ms {bigint} NOT NULL
);
CREATE TABLE request_counts (
  process_id TEXT NOT NULL,
  minute     {bigint} NOT NULL,
  requests   {bigint} NOT NULL,
  errors     {bigint} NOT NULL,
  refusals   {bigint} NOT NULL,
  sign_ins   {bigint} NOT NULL,
  PRIMARY KEY (process_id, minute)
);
CREATE INDEX request_counts_minute ON request_counts(minute);
)sql"},
      // Bounds per player: an account's sessions newest first (a sign-in
      // retires the oldest), its analytics events by arrival (the oldest
      // beyond the bound are dropped) and by the time they came (retention),
      // its ledger in order (the export reads both a page at a time);
      // the console's known devices, whose sign-ins an attacker's failures
      // under the same name do not slow down.
      {8, R"sql(
CREATE INDEX sessions_account_created ON sessions(account_id, created_ms, token_hash);
CREATE INDEX analytics_account ON analytics_events(account_id, id);
CREATE INDEX ledger_account_id ON ledger(account_id, id);
CREATE INDEX analytics_received ON analytics_events(received_ms);
CREATE TABLE operator_devices (
  token_hash  TEXT PRIMARY KEY,
  operator_id {bigint} NOT NULL REFERENCES operators(id),
  created_ms  {bigint} NOT NULL,
  used_ms     {bigint} NOT NULL
);
CREATE INDEX operator_devices_operator ON operator_devices(operator_id, used_ms);
)sql"},
      // Rewarded-ad views the server saw: each ticket "StartAd" issued, when
      // its network reported it complete, and when (and by what) its one
      // reward was paid. Counted per account and hour for the ticket cap.
      {9, R"sql(
CREATE TABLE ad_views (
  id           TEXT PRIMARY KEY,
  account_id   TEXT NOT NULL REFERENCES accounts(id),
  placement    TEXT NOT NULL,
  issued_ms    {bigint} NOT NULL,
  seconds      {bigint} NOT NULL,
  completed_ms {bigint},
  used_ms      {bigint},
  used_by      TEXT NOT NULL DEFAULT ''
);
CREATE INDEX ad_views_account ON ad_views(account_id, issued_ms);
CREATE INDEX ad_views_issued ON ad_views(issued_ms);
)sql"},
      // The display names still without a normalised key, in the order the
      // core keys them a batch at a time (a name leaves the index once keyed).
      {10, R"sql(
CREATE INDEX accounts_unkeyed_names ON accounts(created_ms, id)
  WHERE display_name IS NOT NULL AND display_name_key IS NULL;
)sql"},
  };
  return migrations;
}

// With "BIGINT" as the dialect's bigint, "n {bigint} NOT NULL" becomes "n BIGINT NOT NULL". An
// opening brace starts a placeholder even inside a quoted SQL string, so a default such as '{}' in
// a migration would throw.
std::string ExpandTypes(std::string_view sql, const SqlDialect& dialect) {
  std::string out;
  // The extra quarter is room for type names longer than their placeholders; it only saves
  // reallocations and is no limit.
  out.reserve(sql.size() + sql.size() / 4);
  size_t from = 0;
  // Each search resumes after the placeholder just replaced, so the dialect's own text is never
  // scanned for braces.
  for (size_t open = sql.find('{'); open != std::string_view::npos; open = sql.find('{', from)) {
    size_t close = sql.find('}', open);
    // The name keeps its braces. Without a closing brace it runs to the end of the text, matches
    // neither known placeholder and ends in the exception below.
    auto name = sql.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open + 1);
    out.append(sql.substr(from, open - from));
    if (name == "{id}") {
      out.append(dialect.id);
    } else if (name == "{bigint}") {
      out.append(dialect.bigint);
    } else {
      throw StoreError("unknown type placeholder " + std::string(name) + " in a migration");
    }
    // In "a {id} b" the brace opens at 2 and the name is 4 long, so copying resumes at 6, with "
    // b".
    from = open + name.size();
  }
  // Copies what follows the last placeholder, or the whole text when there was none.
  out.append(sql.substr(from));
  return out;
}

int ApplyMigrations(MigrationConnection& connection, const SqlDialect& dialect) {
  connection.BeginExclusive();
  try {
    connection.Execute(ExpandTypes(kVersionTable, dialect));
    int current = static_cast<int>(connection.QueryInt("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
    // A newer program migrated this database: this one would read and write
    // tables it does not know as they were.
    if (int known = Migrations().back().version; current > known)
      throw StoreError("the database's schema is at version " + std::to_string(current) +
                       ", newer than this chroma-server knows (" + std::to_string(known) +
                       "): run the chroma-server that migrated it, or a newer one");
    for (const auto& m : Migrations()) {
      if (m.version <= current) continue;
      if (*m.sql) connection.Execute(ExpandTypes(m.sql, dialect));
      if (m.withSequences && dialect.sequences) connection.Execute(ExpandTypes(m.withSequences, dialect));
      auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
      connection.Execute("INSERT INTO schema_migrations (version, applied_ms) VALUES (" + std::to_string(m.version) +
                         ", " + std::to_string(now.time_since_epoch().count()) + ")");
      current = m.version;
    }
    connection.Commit();
    return current;
  } catch (...) {
    try {
      connection.Rollback();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

}  // namespace chroma::server::store
