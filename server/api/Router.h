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
  // Also answers GET /healthz (liveness: 200 while the process serves, with
  // each dependency's state) and GET /readyz (readiness: 503 while the store
  // takes no writes, or, when ranksRequired, while the rank index cannot
  // answer), and GET /metrics when a token is set. They read the backend's
  // health record only, never the store or the index, so they answer at
  // once while a dependency hangs (the service's prober keeps the record,
  // Backend::ProbeHealth).
  ApiResponse Handle(const ApiRequest& request) const;
  // The request is for one of those three: the HTTP front may answer it on
  // its I/O thread, past a full worker pool.
  static bool AnswersAtOnce(const ApiRequest& request);
  void RequireRanksForReady(bool required) { ranksRequired_ = required; }
  // GET /metrics, the process's counters in the Prometheus text format:
  // for the operators' listener, which needs the token only when one is set.
  ApiResponse Metrics(const ApiRequest& request) const;
  // The request is for an endpoint whose answer waits on an outside service
  // (the Google code exchange): the HTTP front runs it off its I/O threads.
  static bool WaitsOnOutside(const ApiRequest& request);

 private:
  ApiResponse Route(const ApiRequest& request, std::string_view* label) const;
  ApiResponse Health() const;
  ApiResponse Ready() const;
  std::vector<std::pair<std::string, double>> Gauges() const;

  Backend& backend_;
  const std::string metricsToken_;
  bool ranksRequired_ = false;
};

}  // namespace chroma::server
