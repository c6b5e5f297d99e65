#pragma once
// The backend in-process: the game's transport handing each request to the
// embedded backend core (SQLite file or in-memory database) and the answer
// back through the engine's queue, a frame later, as a network would.
#include <memory>
#include <string>

#include "game/platform/Backend.h"

namespace chroma::server {
class IdentityProvider;
}

namespace chroma {

class EmbeddedTransport : public IBackendTransport {
 public:
  struct Options {
    std::string databasePath = ":memory:";
    std::string seedDir;       // the seed catalogue and title data (assets/seed)
    std::string settingsFile;  // optional server settings (TOML)
    // Answers Google sign-in in place of the settings' OAuth client (tests
    // script it); must outlive the transport.
    server::IdentityProvider* google = nullptr;
    // 0: run tickets carry random seeds; otherwise seeds following from it
    // (a game started with a fixed seed plays the same runs every time).
    uint64_t runSeed = 0;
  };
  // Null with an error text when the backend cannot be opened.
  static std::unique_ptr<EmbeddedTransport> Open(const Options& options, std::string* error);
  ~EmbeddedTransport() override;
  void Send(BackendRequest request, Reply reply) override;

 private:
  EmbeddedTransport();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma
