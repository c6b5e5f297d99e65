// The operator console: the web page and the admin API (/admin/v1/) of the
// second listener of chroma-server, as a pure function from request to
// response like the game's Router.
//
// Every route of the admin API is a row of one table (Console.cpp): method,
// path pattern, the least role it needs, handler. Handle() checks, in order:
// the route (RouteNotFound, MethodNotAllowed), the origin of a POST, the
// operator session from the HttpOnly cookie (NotAuthenticated,
// SessionExpired), the CSRF token of a POST (CsrfTokenInvalid), the role
// (OperatorForbidden); then the handler reads its body and acts. Every
// change an operator makes writes an audit row in the same transaction.
// Sign-in is the one route without a session; failed ones are slowed down
// per name and per address (SignInThrottle).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/api/Api.h"
#include "server/config/ConsoleSettings.h"
#include "server/console/Roles.h"
#include "server/core/Backend.h"

namespace chroma::server::console {

inline constexpr const char* kSessionCookie = "chroma_console";

struct RouteInfo {
  std::string method;
  std::string pattern;       // "/admin/v1/players/{}/grant": {} is one path segment
  std::optional<Role> role;  // none: no session needed (sign-in)
};

class Console {
 public:
  // checkerProgram: chroma-server's own path, whose "password-checker" verb
  // checks passwords in processes apart (PasswordChecks.h); empty: in this
  // process.
  Console(store::Store& store, Backend& backend, const Clock& clock, ConsoleSettings settings,
          const std::string& checkerProgram = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ApiResponse Handle(const ApiRequest& request);

  // Serves GET /metrics on the console's listener with `page` (the game's
  // counters, Router::Metrics).
  void ServeMetrics(std::function<ApiResponse(const ApiRequest&)> page);

  // Counts one answered request of the game's API for the live figures.
  void CountGameRequest(const ApiRequest& request, const ApiResponse& response);
  // Writes the counts not shared yet to the store under this process's id
  // (every process's add up in the figures); kept for the next try when
  // the store does not take them.
  void ShareCounts(const std::string& processId);

  static std::vector<RouteInfo> Routes();
  // Password checks made since start (every sign-in that reaches one makes
  // exactly one, whatever the name).
  uint64_t passwordChecks() const;

  struct Context;

 private:
  std::unique_ptr<Context> context_;
};

}  // namespace chroma::server::console
