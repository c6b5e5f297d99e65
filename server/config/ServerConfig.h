// Settings of a chroma-server process (and of the embedded mode): where the
// data lives, how the HTTP server listens, and the backend's own settings.
// Filled from chroma-server.toml, then from command-line flags.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/config/ConsoleSettings.h"
#include "server/core/Settings.h"
#include "server/rank/RankSettings.h"

namespace chroma::server {

// The cores this process may run on (its CPU affinity mask, as taskset or a
// cgroup sets it; else the machine's), at least 1.
int UsableCores();

struct ServerConfig {
  // SQLite file, ":memory:", or a postgresql:// URI for a shared PostgreSQL.
  std::string database = "chroma-server.db";
  // With a PostgreSQL database: this process's connections at most, how long
  // a request waits for a free one, how often a write that lost a race with
  // another writer is tried in all, and the schema to work in (empty: the
  // connection's default search path).
  struct Postgres {
    int pool = 16;
    std::chrono::milliseconds acquireTimeout{2000};
    // To open a connection, and for each round trip's answer: then the
    // request answers 503 StoreUnavailable and the connection is replaced.
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds statementTimeout{5000};
    int attempts = 5;
    std::string schema;
  } postgres;
  // SQLite: the most write transactions of concurrent requests committed
  // together in one SQLite transaction (group commit).
  int sqliteBatchLimit = 64;
  // SQLite: how long a statement waits for a lock another process holds on
  // the file, then 503 StoreUnavailable.
  std::chrono::milliseconds sqliteBusyTimeout{5000};
  std::string seedDir = "assets/seed";
  // The browser build of the game (index.html, its script, module and
  // data), served under /play; chroma-server defaults it to the play folder
  // of its data folder or the build tree's build/web/play (DataFolder.h).
  std::string playFolder = "build/web/play";
  std::string address = "127.0.0.1";
  uint16_t port = 8080;  // 0: any free port
  // I/O threads: one per core the process may run on (UsableCores()), at
  // most 8. Each holds an event loop of three descriptors.
  int threads = std::min(8, UsableCores());
  size_t bodyLimit = 64 * 1024;  // bytes per request body
  std::chrono::seconds headerTimeout{15};  // to read a request's header once its first byte came
  std::chrono::seconds readTimeout{15};    // to read a request's body, and to write a reply
  std::chrono::seconds idleTimeout{60};    // keep-alive wait for the first byte of the next request
  // Requests that exchange a Google auth code run on threads of their own,
  // at most this many at once, with at most exchangeQueue waiting.
  int exchangeThreads = 2;
  int exchangeQueue = 64;
  // Every other request runs its handler (and its store calls) on one of
  // `workers` threads, never on the I/O threads; at most workQueue more
  // wait, beyond that the answer is 503 ServerBusy.
  // (The pool keeps at least as many of them awake as there are I/O
  // threads; each may hold store connections, whose descriptors are kept
  // aside from the connections' share.)
  int workers = 16;
  int workQueue = 1024;
  // Connections held at once, and from one client address (0: no cap per
  // address); past either, 503 at once. The process's descriptor limit
  // lowers the first (docs/api.md, "Connections").
  size_t maxConnections = 10000;
  size_t maxConnectionsPerAddress = 64;
  // A connection whose request was answered 429 is read again only this
  // much later.
  std::chrono::milliseconds refusalPause{250};
  // GET /metrics on the game's listener needs this as a bearer token; empty:
  // /metrics is served on the console's listener only.
  std::string metricsToken;
  std::chrono::seconds housekeepingInterval{600};  // expired sessions and kept replies are deleted this often
  std::string logLevel = "info";
  // On a stop signal: requests in flight are answered within this long.
  std::chrono::seconds shutdownGrace{10};
  // How often the store and the rank index are probed for /readyz; whether
  // /readyz also needs the rank index (else a lost index answers only the
  // rank calls 503, and the process stays ready for the rest).
  std::chrono::milliseconds healthProbeInterval{1000};
  bool healthRanksRequired = false;
  // The rank outbox: committed rank changes are applied to the index from
  // the store this often; the index is compared with the store (and
  // repaired) this often (0: never).
  std::chrono::milliseconds rankOutboxInterval{250};
  std::chrono::seconds rankCheckInterval{300};
  // The rank index: in this process's memory (one process), or in Redis
  // (several processes on one PostgreSQL).
  rank::RankSettings ranks;
  BackendSettings backend = DefaultBackendSettings();
  ConsoleSettings console;

  static BackendSettings DefaultBackendSettings() {
    BackendSettings b;
    b.wordSheetPath = "assets/FilteringSheet.csv";
    return b;
  }
};

// Reads a TOML settings file into config (keys that are absent keep their
// value). False with an error text on a syntax error, an unknown key or a
// value of the wrong type.
bool LoadConfigFile(const std::string& path, ServerConfig& config, std::string* error);
// The same for TOML text, e.g. "scripts.revive_price = 60" from --set.
bool LoadConfigText(const std::string& text, ServerConfig& config, std::string* error);

// "trace", "debug", "info", "warn", "error", "critical" or "off".
bool IsLogLevel(std::string_view level);

// Every setting with its value in config, as TOML would write it (secrets
// read "(set)"), in key order; `live`: a running server takes a new value
// on SIGHUP.
struct SettingValue {
  std::string key;
  std::string value;
  bool live = false;
};
std::vector<SettingValue> ListSettings(const ServerConfig& config);
// running with the live settings (see ListSettings) of next: what a reload
// puts in force; the others wait for a restart.
ServerConfig WithLiveSettings(const ServerConfig& running, const ServerConfig& next);
// The settings whose value differs between two configs, with after's values.
std::vector<SettingValue> ChangedSettings(const ServerConfig& before, const ServerConfig& after);

}  // namespace chroma::server
