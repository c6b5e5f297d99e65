// The backend in-process, for the game's embedded mode: the same core, the
// same routes and the same JSON as chroma-server, on a SQLite file (or an
// in-memory database). The catalogue and title data are seeded on first
// start. Handle() may be called from any thread.
//
// It stores in SQLite only and has no Google client (Google sign-in answers
// GoogleNotConfigured), so the game links neither libpq, curl nor Beast
// through it.
#pragma once

#include <memory>
#include <string>

#include "server/api/Api.h"

namespace chroma::server {

class IdentityProvider;

class EmbeddedBackend {
 public:
  struct Options {
    std::string databasePath;  // file path or ":memory:"
    std::string seedDir;       // assets/seed
    std::string settingsFile;  // optional chroma-server.toml
    IdentityProvider* google = nullptr;  // optional; answers Google sign-in (must outlive the backend)
    // 0: run tickets carry random seeds; otherwise seeds that follow from
    // this one, so a game started with a fixed seed plays the same runs.
    uint64_t runSeed = 0;
  };

  static std::unique_ptr<EmbeddedBackend> Open(const Options& options, std::string* error);
  ApiResponse Handle(const ApiRequest& request);  // same routes, same JSON as the HTTP server
  ~EmbeddedBackend();

 private:
  EmbeddedBackend();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server
