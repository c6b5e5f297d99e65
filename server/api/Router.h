// The API as a pure function: request in, response out. It parses and
// validates JSON, checks the session, calls the core and maps core errors to
// {"code": N, "error": "Name", "message": "..."} with an HTTP status. Routes
// are a table (method, path, session needed, handler); so are the scripts.
#pragma once

#include "server/core/Backend.h"
#include "server/api/Api.h"

namespace chroma::server {

class Router {
 public:
  explicit Router(Backend& backend) : backend_(backend) {}
  ApiResponse Handle(const ApiRequest& request) const;

  // The HTTP status that goes with an error code.
  static int StatusOf(ErrorCode code);
  static ApiResponse ErrorResponse(const Error& error);

 private:
  Backend& backend_;
};

}  // namespace chroma::server
