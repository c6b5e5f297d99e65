#pragma once
// The game backend's transport: one JSON request, one reply, delivered later
// on the main thread (through the engine's queue). The embedded backend and
// the HTTP client both sit behind it.
#include <functional>
#include <string>

namespace chroma {

struct BackendRequest {
  std::string method = "POST";
  std::string path;   // "/v1/scripts/run"
  std::string body;   // JSON text
  std::string token;  // session token, empty before sign-in
  std::string requestId{};  // sent as the request-id header when not empty
};

struct BackendResponse {
  int status = 0;               // HTTP status; 0 when the request never got an answer
  std::string body;             // JSON text
  std::string transportError;   // set when status is 0
  int retryAfterSeconds = 0;    // the server's Retry-After, when it sent one
};

class IBackendTransport {
 public:
  using Reply = std::function<void(BackendResponse)>;
  virtual ~IBackendTransport() = default;
  // Sends the request; `reply` runs on the main thread in a later frame.
  virtual void Send(BackendRequest request, Reply reply) = 0;
};

class Backend {
 public:
  static IBackendTransport* Get();  // null when none is set
  static void Set(IBackendTransport* transport);  // not owned
};

}  // namespace chroma
