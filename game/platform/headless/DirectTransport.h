#pragma once
#include <functional>

#include "game/platform/Backend.h"

namespace chroma {

// A transport made of a function that answers at once (a test's own stand-in
// for the backend); the answer is still handed over through the engine's
// queue, so callers see the same timing as over a network.
class DirectTransport : public IBackendTransport {
 public:
  using Handler = std::function<BackendResponse(const BackendRequest&)>;
  explicit DirectTransport(Handler handler) : handler_(std::move(handler)) {}
  void Send(BackendRequest request, Reply reply) override;

 private:
  Handler handler_;
};

}  // namespace chroma
