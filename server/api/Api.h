// One API request and its response, as plain data: the Beast server and the
// embedded entry both hand these to the Router.
#pragma once

#include <string>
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

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON text (or a static file's bytes)
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers{};  // more response headers
};

}  // namespace chroma::server
