/*
 * Builds the running backend from its configuration: opens and migrates the store, loads the word
 * filter, makes the sign-in provider, then constructs the backend over these and the router over
 * the backend. Open returns null at the first step that reports failure, so a caller gets a
 * complete service or nothing. SeedIfEmpty works through the backend pointer that Open sets last.
 */
#include "server/http/Service.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "protocol/text/NameCheck.h"
#include "server/http/GoogleOAuth.h"
#include "server/http/Seed.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

namespace chroma::server {

// Members are destroyed in reverse order: the router goes before the backend it was built on, and
// the backend before its provider, filter, store and clock. Keep this order when adding one.
struct Service::Parts {
  SystemClock systemClock;
  std::unique_ptr<store::Store> store;
  text::WordFilter filter;
  std::unique_ptr<IdentityProvider> google;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Router> router;
};

Service::Service() : parts_(std::make_unique<Parts>()) {}
Service::~Service() = default;

std::unique_ptr<Service> Service::Open(const ServerConfig& config, const Clock* clock, std::string* error,
                                       IdentityProvider* google) {
  std::unique_ptr<Service> s(new Service());
  auto& p = *s->parts_;
  // Tests the prefix only; anything else, a plain file path included, goes to SQLite.
  bool postgres = config.database.rfind("postgresql://", 0) == 0 || config.database.rfind("postgres://", 0) == 0;
  if (postgres) {
    p.store = store::PostgresStore::Open(config.database, "", error);
  } else {
    p.store = store::SqliteStore::Open(config.database, error);
  }
  if (!p.store) return nullptr;
  try {
    s->schemaVersion_ = p.store->Migrate();
  } catch (const store::StoreError& e) {
    if (error) *error = std::string("migration failed: ") + e.what();
    return nullptr;
  }
  if (!config.backend.wordSheetPath.empty()) {
    std::ifstream in(config.backend.wordSheetPath, std::ios::binary);
    if (!in) {
      if (error) *error = "cannot read the word sheet " + config.backend.wordSheetPath;
      return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    p.filter = text::WordFilter::FromSheet(ss.str());
  } else {
    spdlog::warn("no word sheet configured: display names are checked without the word filter");
  }
  // A provider passed by the caller wins over the configured one and stays the caller's property.
  if (!google && !config.backend.google.tokenEndpoint.empty()) {
    std::string why;
    p.google = MakeGoogleOAuth(config.backend.google, &why);
    if (!p.google) {
      if (error) *error = why;
      return nullptr;
    }
  }
  p.backend = std::make_unique<Backend>(*p.store, clock ? *clock : p.systemClock, config.backend, p.filter,
                                        google ? google : p.google.get());
  p.router = std::make_unique<Router>(*p.backend);
  s->store_ = p.store.get();
  s->backend_ = p.backend.get();
  s->router_ = p.router.get();
  return s;
}

bool Service::SeedIfEmpty(const std::string& seedDir, std::string* error) {
  auto empty = backend_->CatalogEmpty(backend_->settings().scripts.catalogVersion);
  // Here !empty means that the query failed, not that the catalogue holds something; the answer
  // itself is in value().
  if (!empty) {
    if (error) *error = empty.error().message;
    return false;
  }
  if (!empty.value()) return true;
  SeedReport report;
  if (!LoadSeed(*backend_, seedDir, &report, error)) return false;
  spdlog::info("seeded {} catalogue(s), {} items, {} title keys from {}", report.catalogs, report.items,
               report.titleKeys, seedDir);
  return true;
}

}  // namespace chroma::server
