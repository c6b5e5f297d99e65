// One API request and its response, as plain data: the Beast server and the
// embedded entry both hand these to the Router.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chroma::server {

struct ApiRequest {
  std::string method;         // "GET", "POST"
  std::string target;         // "/v1/scripts/run" (a query string is ignored)
  std::string body;           // JSON text
  std::string authorization;  // "Bearer <token>" or empty
  std::string requestId{};    // the client's request id (header protocol::kRequestIdHeader), or empty
  // Read by the operator console: its session cookie, CSRF token, origin
  // checks, and the peer's address for slowing down failed sign-ins.
  std::string cookie{};     // the Cookie header
  std::string csrfToken{};  // the X-CSRF-Token header
  std::string origin{};     // the Origin header
  std::string host{};       // the Host header
  std::string peer{};       // the client's IP address
  // Read by the static files (StaticFiles.h): the conditional GET and the
  // encodings the client takes.
  std::string ifNoneMatch{};      // the If-None-Match header
  std::string ifModifiedSince{};  // the If-Modified-Since header
  std::string acceptEncoding{};   // the Accept-Encoding header
};

struct ApiResponse;

// A reply body written in pieces, for one too large to hold in memory (an
// account's export): write(piece) sends a piece and answers false once the
// client is gone or too slow (stop then).
using BodyWriter = std::function<bool(std::string_view piece)>;
// Writes the whole body through write and answers true; false when it
// could not, after filling `instead` with the reply to send in its place
// when nothing was written yet (once a piece went out, the connection is
// cut and the client sees the body end short).
using BodyStream = std::function<bool(const BodyWriter& write, ApiResponse& instead)>;

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON text (or a static file's bytes)
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers{};  // more response headers
  // When set, the body is written by it (status, type and headers as
  // above) and `body` is not sent.
  BodyStream stream{};
};

// The response with a stream written into its body, for callers that hold
// whole replies (the embedded game, tests); a stream that fails is the
// reply it gave instead, or an Internal error when it failed part-way.
ApiResponse CollectBody(ApiResponse response);

}  // namespace chroma::server
