#include "server/service/Service.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "protocol/text/NameCheck.h"
#include "server/identity/GoogleOAuth.h"
#include "server/rank/redis/RedisRankIndex.h"
#include "server/seed/Seed.h"
#include "server/seed/WordSheet.h"
#include "server/store/postgres/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server {

namespace {

bool IsPostgresUri(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<store::Store> OpenStore(const ServerConfig& config, std::string* error) {
  if (IsPostgresUri(config.database)) {
    store::PostgresOptions options;
    options.pool = config.postgres.pool;
    options.acquireTimeout = config.postgres.acquireTimeout;
    options.connectTimeout = config.postgres.connectTimeout;
    options.statementTimeout = config.postgres.statementTimeout;
    options.attempts = config.postgres.attempts;
    return store::PostgresStore::Open(config.database, config.postgres.schema, error, options);
  }
  return store::SqliteStore::Open(config.database, error, store::SqliteStore::Options{config.sqliteBatchLimit, config.sqliteBusyTimeout});
}

// The schema version after the missing migrations, or none with an error text.
std::optional<int> Migrate(store::Store& store, std::string* error) {
  try {
    return store.Migrate();
  } catch (const store::StoreError& e) {
    if (error) *error = std::string("migration failed: ") + e.what();
    return std::nullopt;
  }
}

// The Redis rank index of the settings, or null with an error text.
std::unique_ptr<rank::RedisRankIndex> OpenRedisRanks(const ServerConfig& config, std::string* error) {
  if (config.backend.scripts.maxScore > rank::RedisRankIndex::kMaxValue) {
    if (error)
      *error = "scripts.max_score is " + std::to_string(config.backend.scripts.maxScore) +
               ", above the highest score the Redis rank index holds (" +
               std::to_string(rank::RedisRankIndex::kMaxValue) + ")";
    return nullptr;
  }
  return std::make_unique<rank::RedisRankIndex>(config.ranks.redis, config.backend.scripts.leaderboardSize);
}

// Null without an error when Google sign-in is not configured.
bool OpenGoogle(const GoogleSettings& settings, std::unique_ptr<IdentityProvider>& out, std::string* error) {
  if (settings.tokenEndpoint.empty()) return true;
  out = MakeGoogleOAuth(settings, error);
  return out != nullptr;
}

// The game's page loads its scripts and style sheet from its own folder,
// compiles WebAssembly, and fetches its module, its data and the API from
// this server only (fonts, pictures and sounds come inside its data, drawn
// through WebGL and played through Web Audio); nothing inline, nothing from
// elsewhere, never framed.
StaticFolder::Options PageOptions(const std::string& folder) {
  StaticFolder::Options o;
  o.prefix = "/play";
  o.folder = folder;
  // No folder in the answer: a client learns nothing of the install.
  o.missingText =
      "The game's browser build is not installed on this server: run ./dev web to build it (or set play_folder to "
      "the folder that holds its index.html).";
  o.headers = {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
  };
  return o;
}

}  // namespace

struct Service::Parts {
  // Kept as the last member, so its thread stops before the rest goes.
  struct Housekeeper {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
    ~Housekeeper() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      wake.notify_all();
      if (thread.joinable()) thread.join();
    }
  };
  SystemClock systemClock;
  std::unique_ptr<store::Store> store;
  text::WordFilter filter;
  std::unique_ptr<IdentityProvider> google;
  std::unique_ptr<rank::RedisRankIndex> redisRanks;  // when the ranks live in Redis
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Router> router;
  std::unique_ptr<StaticFolder> page;
  Housekeeper housekeeper;
  Housekeeper prober;
};

Service::Service() : parts_(std::make_unique<Parts>()) {}
Service::~Service() = default;

std::unique_ptr<Service> Service::Open(const ServerConfig& config, const Clock* clock, std::string* error,
                                       IdentityProvider* google) {
  std::unique_ptr<Service> s(new Service());
  auto& p = *s->parts_;
  p.store = OpenStore(config, error);
  if (!p.store) return nullptr;
  auto version = Migrate(*p.store, error);
  if (!version) return nullptr;
  s->schemaVersion_ = *version;
  if (!LoadWordSheet(config.backend.wordSheetPath, p.filter, error)) return nullptr;
  if (!google && !OpenGoogle(config.backend.google, p.google, error)) return nullptr;
  p.backend = std::make_unique<Backend>(*p.store, clock ? *clock : p.systemClock, config.backend, p.filter,
                                        google ? google : p.google.get());
  if (auto keyed = p.backend->KeyStoredNames(); !keyed) {
    if (error) *error = "cannot key the stored display names: " + keyed.error().message;
    return nullptr;
  }
  if (auto key = p.backend->LoadRunKey(); !key) {
    if (error) *error = "cannot read the run ticket key: " + key.error().message;
    return nullptr;
  }
  // The rank index is built from the store before the first request. One
  // in Redis is built only when no process (nor `reindex`) has built it
  // yet, by one process at a time; a Redis that does not answer yet, or
  // that another process is filling, does not stop the start: the prober
  // (StartProbing) builds it when it can, and rank calls answer 503 until
  // then, every other call as usual.
  if (config.ranks.kind == rank::RankIndexKind::Redis) {
    p.redisRanks = OpenRedisRanks(config, error);
    if (!p.redisRanks) return nullptr;
    p.backend->UseRankIndex(*p.redisRanks, true);
    p.backend->KeepRanks(false);
    try {
      spdlog::info("rank index in Redis: {} players", p.redisRanks->Size());
    } catch (const rank::RankError& e) {
      spdlog::warn("rank index in Redis not ready yet: {}", e.what());
    }
  } else {
    auto started = std::chrono::steady_clock::now();
    auto ranked = p.backend->LoadRanks();
    if (!ranked) {
      if (error) *error = "cannot load the ranks: " + ranked.error().message;
      return nullptr;
    }
    spdlog::info("rank index loaded: {} players in {:.2f} s", ranked.value(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  p.router = std::make_unique<Router>(*p.backend, config.metricsToken);
  p.router->RequireRanksForReady(config.healthRanksRequired);
  p.page = std::make_unique<StaticFolder>(PageOptions(config.playFolder));
  s->store_ = p.store.get();
  s->backend_ = p.backend.get();
  s->router_ = p.router.get();
  return s;
}

ApiResponse Service::Handle(const ApiRequest& request) const {
  if (parts_->page->Serves(request)) return parts_->page->Handle(request);
  return router_->Handle(request);
}

bool Service::ServesPage(const ApiRequest& request) const { return parts_->page->Serves(request); }

std::optional<int32_t> ReindexRanks(const ServerConfig& config, std::string* error) {
  if (config.ranks.kind != rank::RankIndexKind::Redis) {
    if (error) *error = "rank_index is \"memory\": that index is built at every start; reindex rebuilds the one in Redis";
    return std::nullopt;
  }
  auto store = OpenStore(config, error);
  if (!store || !Migrate(*store, error)) return std::nullopt;
  auto ranks = OpenRedisRanks(config, error);
  if (!ranks) return std::nullopt;
  try {
    // The snapshot is read inside Rebuild, once it takes the writes made meanwhile.
    ranks->Rebuild([&] {
      auto tx = store->Begin(store::TxMode::Read);
      std::vector<rank::RankEntry> entries;
      for (auto& row : tx->RankedStatistics(protocol::kScoreStatistic))
        entries.push_back(rank::RankEntry{std::move(row.accountId), row.value, row.seq});
      return entries;
    });
    return ranks->Size();
  } catch (const store::StoreError& e) {
    if (error) *error = std::string("cannot read the ranks from the store: ") + e.what();
  } catch (const rank::RankError& e) {
    if (error) *error = std::string("cannot rebuild the rank index: ") + e.what();
  }
  return std::nullopt;
}

bool Service::SeedIfEmpty(const std::string& seedDir, std::string* error) {
  return server::SeedIfEmpty(*backend_, seedDir, error);
}

void Service::StartHousekeeping(std::chrono::seconds interval) {
  auto& h = parts_->housekeeper;
  if (h.thread.joinable()) return;
  Backend* backend = backend_;
  h.thread = std::thread([&h, backend, interval] {
    std::unique_lock lock(h.mutex);
    while (!h.stop) {
      lock.unlock();
      if (auto done = backend->Housekeeping(); !done) spdlog::error("housekeeping failed: {}", done.error().message);
      lock.lock();
      h.wake.wait_for(lock, interval, [&h] { return h.stop; });
    }
  });
}

void Service::StartProbing(std::chrono::milliseconds interval, std::chrono::milliseconds outboxInterval,
                           std::chrono::seconds checkInterval) {
  auto& h = parts_->prober;
  if (h.thread.joinable()) return;
  Backend* backend = backend_;
  std::string id = ProcessId();
  // One thread runs both timers: the outbox's (the shorter) paces it.
  h.thread = std::thread([&h, backend, interval, outboxInterval, checkInterval, id] {
    using Clock = std::chrono::steady_clock;
    Clock::time_point probed{}, checked = Clock::now();
    std::unique_lock lock(h.mutex);
    while (!h.stop) {
      lock.unlock();
      auto now = Clock::now();
      if (now - probed >= interval) {
        backend->ProbeHealth(id);
        probed = now;
      }
      bool check = checkInterval.count() > 0 && now - checked >= checkInterval;
      backend->KeepRanks(check);
      if (check) checked = now;
      lock.lock();
      h.wake.wait_for(lock, std::min(interval, outboxInterval), [&h] { return h.stop; });
    }
  });
}

std::string ProcessId() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

bool BackupDatabase(const ServerConfig& config, const std::string& path, std::string* error) {
  if (IsPostgresUri(config.database)) {
    if (error) *error = "the database is PostgreSQL: back it up with pg_dump or base backups (docs/operations.md)";
    return false;
  }
  return store::SqliteStore::Backup(config.database, path, error);
}

HttpServer::Options ListenOptions(const ServerConfig& config) {
  HttpServer::Options o;
  o.address = config.address;
  o.port = config.port;
  o.threads = config.threads;
  o.bodyLimit = config.bodyLimit;
  o.headerTimeout = config.headerTimeout;
  o.readTimeout = config.readTimeout;
  o.idleTimeout = config.idleTimeout;
  o.offload = &Router::WaitsOnOutside;
  o.atOnce = &Router::AnswersAtOnce;
  o.stopGrace = config.shutdownGrace;
  o.offloadThreads = config.exchangeThreads;
  o.offloadQueue = config.exchangeQueue;
  o.workers = config.workers;
  o.workQueue = config.workQueue;
  o.maxConnections = config.maxConnections;
  o.refusalPause = config.refusalPause;
  o.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
  o.descriptorReserve = DescriptorsBesideConnections(config);
  return o;
}

size_t DescriptorsBesideConnections(const ServerConfig& config) {
  constexpr size_t kMargin = 32;
  size_t workers = static_cast<size_t>(config.workers) * (config.console.enabled ? 2 : 1);
  size_t store = IsPostgresUri(config.database) ? static_cast<size_t>(config.postgres.pool) + 1 : 3 * (workers + 3);
  size_t redis = config.ranks.kind == rank::RankIndexKind::Redis ? static_cast<size_t>(config.ranks.redis.connections) : 0;
  size_t google = 2 * static_cast<size_t>(config.exchangeThreads);
  size_t console = config.console.enabled ? config.console.maxConnections : 0;
  // Each I/O thread's event loop: its epoll, wake-up and timer descriptors.
  size_t loops = 3 * (static_cast<size_t>(config.threads) + (config.console.enabled ? static_cast<size_t>(config.console.threads) : 0));
  return kMargin + store + redis + google + console + loops;
}

}  // namespace chroma::server
