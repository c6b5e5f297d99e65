// The API as a pure function: request in, response out. It parses and
// validates JSON, checks the session, calls the core and maps core errors to
// {"code": N, "error": "Name", "message": "..."} with an HTTP status. The
// endpoints (method, path, session needed, records) are the wire contract's
// table; the router adds one handler per endpoint, and so the scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "server/api/Api.h"
#include "server/core/Backend.h"

namespace chroma::server {

class Router {
 public:
  // metricsToken: when not empty, GET /metrics is answered here to a
  // request that carries it as "Authorization: Bearer <token>"; when empty,
  // the game's listener has no /metrics (the console's listener serves it,
  // through Metrics below).
  explicit Router(Backend& backend, std::string metricsToken = {})
      : backend_(backend), metricsToken_(std::move(metricsToken)) {}
  // Also answers GET /healthz, which fails with 503 while the store or the
  // rank index does not answer (a Redis that is unreachable or lost its
  // ranks; probed at most once a second, so the check costs nothing under
  // load).
  ApiResponse Handle(const ApiRequest& request) const;
  // GET /metrics, the process's counters in the Prometheus text format:
  // for the operators' listener, which needs the token only when one is set.
  ApiResponse Metrics(const ApiRequest& request) const;
  // The request is for an endpoint whose answer waits on an outside service
  // (the Google code exchange): the HTTP front runs it off its I/O threads.
  static bool WaitsOnOutside(const ApiRequest& request);

 private:
  ApiResponse Route(const ApiRequest& request, std::string_view* label) const;
  ApiResponse Health() const;
  std::vector<std::pair<std::string, double>> Gauges() const;

  Backend& backend_;
  const std::string metricsToken_;
  mutable std::atomic<int64_t> healthProbedMs_{INT64_MIN / 2};
  mutable std::atomic<bool> storeAnswers_{true};
  mutable std::atomic<bool> ranksAnswer_{true};
};

}  // namespace chroma::server
