// Everything one chroma-server instance needs, wired together: the store
// (SQLite, or PostgreSQL for a postgresql:// database; migrated), the word
// filter, the Google client (when configured), the core, the router and the
// game's page. Used
// by chroma-server and the server tests; the embedded mode wires its own
// smaller set (SQLite only, no Google client).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "server/api/Router.h"
#include "server/api/StaticFiles.h"
#include "server/config/ServerConfig.h"
#include "server/core/Backend.h"
#include "server/http/HttpServer.h"

namespace chroma::server {

class Service {
 public:
  // clock: null for the system clock; else it must outlive the service.
  // google: answers Google sign-in in place of the configured OAuth client;
  // null for that client (or none); else it must outlive the service.
  static std::unique_ptr<Service> Open(const ServerConfig& config, const Clock* clock, std::string* error,
                                       IdentityProvider* google = nullptr);
  ~Service();

  Backend& backend() { return *backend_; }
  const Router& router() const { return *router_; }
  store::Store& store() { return *store_; }
  int schemaVersion() const { return schemaVersion_; }

  // The game's listener: the browser build of the game under /play (the
  // play_folder setting), the API everywhere else.
  ApiResponse Handle(const ApiRequest& request) const;
  // True for a request Handle answers from the page's files.
  bool ServesPage(const ApiRequest& request) const;

  // Loads the seed directory when the default catalogue is still empty.
  bool SeedIfEmpty(const std::string& seedDir, std::string* error);

  // Runs the backend's housekeeping (expired sessions past their retention,
  // request replies past their lifetime) now and then every interval, on a
  // thread of its own, until the service is destroyed.
  void StartHousekeeping(std::chrono::seconds interval);
  // On a thread of its own: probes the store and the rank index for
  // /readyz (Backend::ProbeHealth) every interval, keeps a shared rank
  // index in step (Backend::KeepRanks: a rebuild when it holds nothing, the
  // outbox) every outboxInterval, and compares it with the store every
  // checkInterval (0: never).
  void StartProbing(std::chrono::milliseconds interval, std::chrono::milliseconds outboxInterval,
                    std::chrono::seconds checkInterval);
  void StartProbing(const ServerConfig& config) {
    StartProbing(config.healthProbeInterval, config.rankOutboxInterval, config.rankCheckInterval);
  }

 private:
  Service();
  struct Parts;
  std::unique_ptr<Parts> parts_;
  store::Store* store_ = nullptr;
  Backend* backend_ = nullptr;
  Router* router_ = nullptr;
  int schemaVersion_ = 0;
};

// `chroma-server reindex`: rebuilds the Redis rank index from the store
// (the source of truth); readers see the old index until the new one
// replaces it whole. The number of ranked players, or none with an error.
std::optional<int32_t> ReindexRanks(const ServerConfig& config, std::string* error);

// This process among those sharing a store: host name and process id.
std::string ProcessId();

// `chroma-server backup PATH`: a consistent copy of the SQLite database in
// a new file, taken while servers run; false with the reason (for
// PostgreSQL, whose tools do this, the reason names them).
bool BackupDatabase(const ServerConfig& config, const std::string& path, std::string* error);

// How the HTTP front listens, from the settings.
HttpServer::Options ListenOptions(const ServerConfig& config);

// The file descriptors the process needs beside the game's connections:
// the store's connections at most (SQLite: three each, for the database,
// its write-ahead log and its shared memory, for every worker of both
// listeners; PostgreSQL: its pool), Redis's, the Google exchanges', the
// console's connections, and a margin for listeners, logs and the rest.
size_t DescriptorsBesideConnections(const ServerConfig& config);

}  // namespace chroma::server
