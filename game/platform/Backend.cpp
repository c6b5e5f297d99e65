#include "game/platform/Backend.h"

#include "game/platform/Engine.h"

namespace chroma {
namespace {
IBackendTransport*& Slot() {
  static IBackendTransport* t = nullptr;
  return t;
}
}  // namespace

void DirectTransport::Send(BackendRequest request, Reply reply) {
  BackendResponse response;
  if (handler_) {
    response = handler_(request);
  } else {
    response.transportError = "no backend";
  }
  Engine::Get().Post([reply = std::move(reply), response = std::move(response)]() mutable {
    if (reply) reply(std::move(response));
  });
}

IBackendTransport* Backend::Get() { return Slot(); }
void Backend::Set(IBackendTransport* transport) { Slot() = transport; }

}  // namespace chroma
