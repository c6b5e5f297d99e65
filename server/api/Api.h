// One API request and its response, as plain data: the Beast server and the
// embedded entry both hand these to the Router.
#pragma once

#include <string>

namespace chroma::server {

struct ApiRequest {
  std::string method;         // "GET", "POST"
  std::string target;         // "/v1/scripts/run" (a query string is ignored)
  std::string body;           // JSON text
  std::string authorization;  // "Bearer <token>" or empty
  std::string requestId{};    // the client's request id (header protocol::kRequestIdHeader), or empty
};

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON text
  std::string contentType{};  // empty: application/json
};

}  // namespace chroma::server
