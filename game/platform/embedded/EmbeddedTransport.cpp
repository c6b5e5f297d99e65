/*
 * Opens the backend core and answers requests from it in the same process. Open fails before a
 * transport exists when there is no backend, so one it returns can use the backend unchecked.
 */
#include "game/platform/embedded/EmbeddedTransport.h"

#include "game/platform/Engine.h"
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
  auto backend = server::EmbeddedBackend::Open(o, error);
  if (!backend) return nullptr;
  std::unique_ptr<EmbeddedTransport> self(new EmbeddedTransport());
  self->impl_->backend = std::move(backend);
  return self;
}

// Handle runs to the end inside this call, so the caller waits for the work and only the reply is
// deferred.
void EmbeddedTransport::Send(BackendRequest request, Reply reply) {
  server::ApiRequest r;
  r.method = request.method;
  r.target = request.path;
  r.body = std::move(request.body);
  // Without a token the authorization field stays as constructed, rather than holding a bare
  // "Bearer ".
  if (!request.token.empty()) r.authorization = "Bearer " + request.token;
  r.requestId = std::move(request.requestId);
  server::ApiResponse answer = impl_->backend->Handle(r);
  BackendResponse response;
  response.status = answer.status;
  response.body = std::move(answer.body);
  Engine::Get().Post([reply = std::move(reply), response = std::move(response)]() mutable {
    if (reply) reply(std::move(response));
  });
}

}  // namespace chroma
