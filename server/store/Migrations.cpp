#include "server/store/Migrations.h"

namespace chroma::server::store {

const std::vector<Migration>& SqliteMigrations() {
  static const std::vector<Migration> migrations = {
      {1, R"sql(
CREATE TABLE accounts (
  id             TEXT PRIMARY KEY,
  custom_id      TEXT UNIQUE,
  google_subject TEXT UNIQUE,
  display_name   TEXT UNIQUE,
  country_code   TEXT NOT NULL DEFAULT '',
  created_ms     INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL
);
CREATE INDEX sessions_expiry ON sessions(expires_ms);
CREATE TABLE balances (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  currency   TEXT NOT NULL,
  amount     INTEGER NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (account_id, currency)
);
CREATE TABLE ledger (
  id            INTEGER PRIMARY KEY,
  account_id    TEXT NOT NULL REFERENCES accounts(id),
  currency      TEXT NOT NULL,
  delta         INTEGER NOT NULL,
  balance_after INTEGER NOT NULL CHECK (balance_after >= 0),
  reason        TEXT NOT NULL,
  time_ms       INTEGER NOT NULL
);
CREATE INDEX ledger_account ON ledger(account_id, currency);
CREATE TABLE inventory (
  instance_id     TEXT PRIMARY KEY,
  account_id      TEXT NOT NULL REFERENCES accounts(id),
  item_id         TEXT NOT NULL,
  item_class      TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  display_name    TEXT NOT NULL,
  unit_price      INTEGER NOT NULL,
  unit_currency   TEXT NOT NULL,
  purchase_ms     INTEGER NOT NULL,
  UNIQUE (account_id, item_id)
);
CREATE TABLE catalog_items (
  version  TEXT NOT NULL,
  item_id  TEXT NOT NULL,
  position INTEGER NOT NULL,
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
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE timers (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  at_ms      INTEGER NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE statistics (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  value      INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  seq        INTEGER NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE INDEX statistics_rank ON statistics(name, value DESC, seq);
CREATE TABLE daily_missions (
  account_id    TEXT PRIMARY KEY REFERENCES accounts(id),
  time_ms       INTEGER NOT NULL,
  mission_clear TEXT NOT NULL,
  mission_all   INTEGER NOT NULL
);
CREATE TABLE analytics_events (
  id          INTEGER PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id),
  name        TEXT NOT NULL,
  time_ms     INTEGER NOT NULL,
  received_ms INTEGER NOT NULL,
  body        TEXT NOT NULL
);
CREATE INDEX analytics_name_time ON analytics_events(name, time_ms);
)sql"},
  };
  return migrations;
}

// The same schema in PostgreSQL types: 64-bit integers and serial ids.
const std::vector<Migration>& PostgresMigrations() {
  static const std::vector<Migration> migrations = {
      {1, R"sql(
CREATE TABLE accounts (
  id             TEXT PRIMARY KEY,
  custom_id      TEXT UNIQUE,
  google_subject TEXT UNIQUE,
  display_name   TEXT UNIQUE,
  country_code   TEXT NOT NULL DEFAULT '',
  created_ms     BIGINT NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  created_ms BIGINT NOT NULL,
  expires_ms BIGINT NOT NULL
);
CREATE INDEX sessions_expiry ON sessions(expires_ms);
CREATE TABLE balances (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  currency   TEXT NOT NULL,
  amount     BIGINT NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (account_id, currency)
);
CREATE TABLE ledger (
  id            BIGSERIAL PRIMARY KEY,
  account_id    TEXT NOT NULL REFERENCES accounts(id),
  currency      TEXT NOT NULL,
  delta         BIGINT NOT NULL,
  balance_after BIGINT NOT NULL CHECK (balance_after >= 0),
  reason        TEXT NOT NULL,
  time_ms       BIGINT NOT NULL
);
CREATE INDEX ledger_account ON ledger(account_id, currency);
CREATE TABLE inventory (
  instance_id     TEXT PRIMARY KEY,
  account_id      TEXT NOT NULL REFERENCES accounts(id),
  item_id         TEXT NOT NULL,
  item_class      TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  display_name    TEXT NOT NULL,
  unit_price      BIGINT NOT NULL,
  unit_currency   TEXT NOT NULL,
  purchase_ms     BIGINT NOT NULL,
  UNIQUE (account_id, item_id)
);
CREATE TABLE catalog_items (
  version  TEXT NOT NULL,
  item_id  TEXT NOT NULL,
  position BIGINT NOT NULL,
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
  updated_ms BIGINT NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE timers (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  at_ms      BIGINT NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE statistics (
  account_id TEXT NOT NULL REFERENCES accounts(id),
  name       TEXT NOT NULL,
  value      BIGINT NOT NULL,
  updated_ms BIGINT NOT NULL,
  seq        BIGINT NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE INDEX statistics_rank ON statistics(name, value DESC, seq);
CREATE TABLE daily_missions (
  account_id    TEXT PRIMARY KEY REFERENCES accounts(id),
  time_ms       BIGINT NOT NULL,
  mission_clear TEXT NOT NULL,
  mission_all   BIGINT NOT NULL
);
CREATE TABLE analytics_events (
  id          BIGSERIAL PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id),
  name        TEXT NOT NULL,
  time_ms     BIGINT NOT NULL,
  received_ms BIGINT NOT NULL,
  body        TEXT NOT NULL
);
CREATE INDEX analytics_name_time ON analytics_events(name, time_ms);
)sql"},
  };
  return migrations;
}

}  // namespace chroma::server::store
