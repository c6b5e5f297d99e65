#include "server/embedded/EmbeddedBackend.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>

#include "protocol/text/NameCheck.h"
#include "server/api/Router.h"
#include "server/config/ServerConfig.h"
#include "server/core/Backend.h"
#include "server/seed/Seed.h"
#include "server/seed/WordSheet.h"
#include "server/store/sqlite/SqliteStore.h"

namespace chroma::server {

namespace {

// The settings file when one is named, with the database and the seed
// directory of the options; the word sheet sits beside the seed directory in
// assets/ unless the settings name one.
bool Settings(const EmbeddedBackend::Options& options, ServerConfig& config, std::string* error) {
  config.backend.wordSheetPath.clear();
  // In-process the database is the player's own file and its board the
  // player's alone: every run record the game sends is still checked, but a
  // run without one (no ticket) is taken in the plain form too. A settings
  // file may ask for records always.
  config.backend.scripts.verifyRuns = false;
  // Nor is a run's game time held against the wall clock: in-process the
  // game's clock is the only one, and a headless game runs ahead of it.
  config.backend.runs.clockSlack = std::chrono::hours(24 * 365);
  // For the same reason an ad's view is not timed against it either; every
  // ad reward still takes a view the house network reported complete,
  // signed with this database's own key (generated on first use).
  config.backend.ads.viewSeconds = std::chrono::seconds(0);
  if (!options.settingsFile.empty() && !LoadConfigFile(options.settingsFile, config, error)) return false;
  config.backend.runs.seedSequence = options.runSeed;
  config.database = options.databasePath.empty() ? ":memory:" : options.databasePath;
  config.seedDir = options.seedDir;
  if (config.backend.wordSheetPath.empty() && !options.seedDir.empty()) {
    auto sheet = std::filesystem::path(options.seedDir).parent_path() / "FilteringSheet.csv";
    std::error_code ec;
    if (std::filesystem::exists(sheet, ec)) config.backend.wordSheetPath = sheet.string();
  }
  if (!config.backend.google.tokenEndpoint.empty())
    spdlog::warn("the embedded backend has no Google client: google.* settings are not used");
  return true;
}

}  // namespace

struct EmbeddedBackend::Impl {
  SystemClock clock;
  std::unique_ptr<store::SqliteStore> store;
  text::WordFilter filter;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Router> router;
};

EmbeddedBackend::EmbeddedBackend() : impl_(std::make_unique<Impl>()) {}
EmbeddedBackend::~EmbeddedBackend() = default;

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Open(const Options& options, std::string* error) {
  ServerConfig config;
  if (!Settings(options, config, error)) return nullptr;
  // One player, in its own process: nothing to hold back.
  config.backend.limits = LimitSettings::Off();
  std::unique_ptr<EmbeddedBackend> self(new EmbeddedBackend());
  auto& p = *self->impl_;
  p.store = store::SqliteStore::Open(config.database, error);
  if (!p.store) return nullptr;
  try {
    p.store->Migrate();
  } catch (const store::StoreError& e) {
    if (error) *error = std::string("migration failed: ") + e.what();
    return nullptr;
  }
  if (!LoadWordSheet(config.backend.wordSheetPath, p.filter, error)) return nullptr;
  // Without an identity provider Google sign-in and link answer
  // GoogleNotConfigured.
  p.backend = std::make_unique<Backend>(*p.store, p.clock, config.backend, p.filter, options.google);
  // One process holds few sessions: their housekeeping runs once, at start.
  p.backend->KeyStoredNames();
  p.backend->LoadRunKey();
  p.backend->Housekeeping();
  p.backend->LoadRanks();
  p.router = std::make_unique<Router>(*p.backend);
  if (!options.seedDir.empty() && !SeedIfEmpty(*p.backend, options.seedDir, error)) return nullptr;
  return self;
}

ApiResponse EmbeddedBackend::Handle(const ApiRequest& request) { return CollectBody(impl_->router->Handle(request)); }

}  // namespace chroma::server
