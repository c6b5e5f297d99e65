#pragma once
// The game backend's transport: one JSON request, one reply, delivered later
// on the main thread (through the engine's queue). The embedded backend and
// the HTTP client both sit behind it.
//
// A request that got no answer says why in a kind the game can act on and
// put in the player's words (TransportFailure); the transport's own text
// beside it is for the debug log, never for the player.
#include <functional>
#include <string>
#include <string_view>

namespace chroma {

struct BackendRequest {
  std::string method = "POST";
  std::string path;   // "/v1/scripts/run"
  std::string body;   // JSON text
  std::string token;  // session token, empty before sign-in
  std::string requestId{};  // sent as the request-id header when not empty
};

// Why a request got no answer, as far as the transport can tell.
enum class TransportFailure {
  None,      // an answer came: the status says how it went
  NoAnswer,  // no reply came back: the connection dropped, the reply was cut off or unreadable, no backend
  Refused,   // the server's machine answered that nothing listens at the address
  TimedOut,  // no reply within the transport's time limit
  Offline,   // no way to the server: no network, the host name not found, the network unreachable
};

// "NoAnswer" for TransportFailure::NoAnswer.
std::string_view TransportFailureName(TransportFailure failure);

struct BackendResponse {
  int status = 0;               // HTTP status; 0 when the request never got an answer
  std::string body;             // JSON text
  std::string transportError;   // what the transport said when status is 0, for the debug log
  TransportFailure failure = TransportFailure::None;  // why there is no answer, when status is 0
  int retryAfterSeconds = 0;    // the server's Retry-After, when it sent one

  // The kind of failure of an answerless response (NoAnswer when the
  // transport named none); None when an answer came.
  TransportFailure failureKind() const {
    if (status != 0) return TransportFailure::None;
    return failure == TransportFailure::None ? TransportFailure::NoAnswer : failure;
  }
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
