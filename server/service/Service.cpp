#include "server/service/Service.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "protocol/text/NameCheck.h"
#include "server/identity/GoogleOAuth.h"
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
  if (IsPostgresUri(config.database)) return store::PostgresStore::Open(config.database, "", error);
  return store::SqliteStore::Open(config.database, error, store::SqliteStore::Options{config.sqliteBatchLimit});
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

// Null without an error when Google sign-in is not configured.
bool OpenGoogle(const GoogleSettings& settings, std::unique_ptr<IdentityProvider>& out, std::string* error) {
  if (settings.tokenEndpoint.empty()) return true;
  out = MakeGoogleOAuth(settings, error);
  return out != nullptr;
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
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Router> router;
  Housekeeper housekeeper;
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
  // The rank index is built from the store before the first request.
  auto ranked = p.backend->LoadRanks();
  if (!ranked) {
    if (error) *error = "cannot load the ranks: " + ranked.error().message;
    return nullptr;
  }
  spdlog::info("rank index loaded: {} players", ranked.value());
  p.router = std::make_unique<Router>(*p.backend);
  s->store_ = p.store.get();
  s->backend_ = p.backend.get();
  s->router_ = p.router.get();
  return s;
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
  o.offloadThreads = config.exchangeThreads;
  o.offloadQueue = config.exchangeQueue;
  o.workers = config.workers;
  o.workQueue = config.workQueue;
  return o;
}

}  // namespace chroma::server
