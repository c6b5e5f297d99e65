#include "game/platform/embedded/EmbeddedTransport.h"

#include <exception>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "server/embedded/EmbeddedBackend.h"

namespace chroma {

struct EmbeddedTransport::Impl {
  std::unique_ptr<server::EmbeddedBackend> backend;
};

EmbeddedTransport::EmbeddedTransport() : impl_(std::make_unique<Impl>()) {}
EmbeddedTransport::~EmbeddedTransport() = default;

std::unique_ptr<EmbeddedTransport> EmbeddedTransport::Open(const Options& options, std::string* error) {
  server::EmbeddedBackend::Options o;
  o.databasePath = options.databasePath;
  o.seedDir = options.seedDir;
  o.settingsFile = options.settingsFile;
  o.google = options.google;
  o.runSeed = options.runSeed;
  auto backend = server::EmbeddedBackend::Open(o, error);
  if (!backend) return nullptr;
  std::unique_ptr<EmbeddedTransport> self(new EmbeddedTransport());
  self->impl_->backend = std::move(backend);
  return self;
}

void EmbeddedTransport::Send(BackendRequest request, Reply reply) {
  server::ApiRequest r;
  r.method = request.method;
  r.target = request.path;
  r.body = std::move(request.body);
  if (!request.token.empty()) r.authorization = "Bearer " + request.token;
  r.requestId = std::move(request.requestId);
  BackendResponse response;
  // The core answers every request it can read, errors included; what
  // escapes it (memory exhausted, a broken store) is a request that got no
  // answer, as a server process that died would leave it.
  try {
    server::ApiResponse answer = impl_->backend->Handle(r);
    response.status = answer.status;
    response.body = std::move(answer.body);
  } catch (const std::exception& e) {
    response.failure = TransportFailure::NoAnswer;
    response.transportError = std::string("the embedded backend failed: ") + e.what();
    Debug::LogError(response.transportError);
  }
  Engine::Get().Post([reply = std::move(reply), response = std::move(response)]() mutable {
    if (reply) reply(std::move(response));
  });
}

}  // namespace chroma
