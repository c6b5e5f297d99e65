/*
 * Runs the handler inside Send and posts its response to the engine's queue for the reply; without
 * a handler the response is a NoAnswer failure.
 */
#include "game/platform/headless/DirectTransport.h"

#include "game/platform/Engine.h"

namespace chroma {

void DirectTransport::Send(BackendRequest request, Reply reply) {
  BackendResponse response;
  if (handler_) {
    response = handler_(request);
  } else {
    response.transportError = "no backend";
    response.failure = TransportFailure::NoAnswer;
  }
  Engine::Get().Post([reply = std::move(reply), response = std::move(response)]() mutable {
    if (reply) reply(std::move(response));
  });
}

}  // namespace chroma
