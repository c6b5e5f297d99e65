/*
 * Counts events and durations under one mutex and renders them as a Prometheus text page. Count
 * and observe calls add to maps keyed by label value, creating an entry the first time a label is
 * seen, so a series appears on the page only after its first event. Render walks those maps under
 * the same lock, then adds the atomic connection and worker figures and the caller's gauges.
 */
#include "server/core/Metrics.h"

#include <cstdio>

namespace chroma::server {

namespace {

// Nine significant digits, without trailing zeros: 0.0005 stays "0.0005" and 5.0 becomes "5". The
// longest result, with sign and exponent, fits well within the buffer.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

void Metrics::Histogram::Observe(double v) {
  // Buckets are cumulative, as the format wants: a value is counted in every bucket whose bound it
  // does not exceed. 0.03 s adds one to the six buckets from 0.05 up; 7 s adds to none of them and
  // shows only in count and sum.
  for (size_t i = 0; i < kBuckets.size(); ++i)
    if (v <= kBuckets[i]) ++buckets[i];
  ++count;
  sum += v;
}

void Metrics::CountRequest(std::string_view route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(std::string(route), status);
  ++requests_[key];
  // The map's transparent comparator lets find take the string_view directly; a string for the
  // latency key is built only for a route's first request.
  auto it = latency_.find(route);
  if (it == latency_.end()) it = latency_.emplace(std::string(route), Histogram{}).first;
  it->second.Observe(seconds);
}

void Metrics::CountScript(std::string_view name, bool refused) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(name);
  if (it == scripts_.end()) it = scripts_.emplace(std::string(name), std::pair<uint64_t, uint64_t>{}).first;
  // A refused run counts in both figures, so refusals are a part of runs and not an addition to
  // them.
  ++it->second.first;
  if (refused) ++it->second.second;
}

namespace {

void CountIn(std::map<std::string, uint64_t, std::less<>>& counts, std::string_view key) {
  auto it = counts.find(key);
  if (it == counts.end()) it = counts.emplace(std::string(key), 0).first;
  ++it->second;
}

}  // namespace

void Metrics::CountRateLimited(std::string_view limitClass) {
  std::lock_guard lock(mutex_);
  CountIn(rateLimited_, limitClass);
}

void Metrics::CountRefusedConnection(std::string_view reason) {
  std::lock_guard lock(mutex_);
  CountIn(refusedConnections_, reason);
}

void Metrics::ObserveTransaction(double seconds) {
  std::lock_guard lock(mutex_);
  transactions_.Observe(seconds);
}

void Metrics::CountRunCheck(std::string_view result) {
  std::lock_guard lock(mutex_);
  auto it = runChecks_.find(result);
  if (it == runChecks_.end()) it = runChecks_.emplace(std::string(result), 0).first;
  ++it->second;
}

// Labels come already formatted but without braces, since the bucket lines must add le to them.
// With route="x" a line reads name_bucket{route="x",le="0.05"}; with no labels the separating
// comma is left out.
void Metrics::Write(std::string& out, const std::string& name, const std::string& labels, const Histogram& h) {
  std::string sep = labels.empty() ? "" : ",";
  for (size_t i = 0; i < kBuckets.size(); ++i)
    out += name + "_bucket{" + labels + sep + "le=\"" + Number(kBuckets[i]) + "\"} " + std::to_string(h.buckets[i]) +
           "\n";
  // The +Inf bucket is the total count, which also takes in values above the last bound.
  out += name + "_bucket{" + labels + sep + "le=\"+Inf\"} " + std::to_string(h.count) + "\n";
  // With no labels the sum and count lines carry no braces at all.
  std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + Number(h.sum) + "\n";
  out += name + "_count" + braces + " " + std::to_string(h.count) + "\n";
}

// The lock is held for the whole page, so the mapped counters and histograms come from one moment.
// The atomic figures can still change while the page is written.
std::string Metrics::Render(const std::vector<std::pair<std::string, double>>& gauges) const {
  std::lock_guard lock(mutex_);
  std::string out;
  out += "# HELP chroma_requests_total Requests answered, by route and HTTP status.\n";
  out += "# TYPE chroma_requests_total counter\n";
  for (const auto& [key, n] : requests_)
    out += "chroma_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
           std::to_string(n) + "\n";
  out += "# HELP chroma_request_seconds Time in the request handler, by route.\n";
  out += "# TYPE chroma_request_seconds histogram\n";
  for (const auto& [route, h] : latency_) Write(out, "chroma_request_seconds", "route=\"" + route + "\"", h);
  out += "# HELP chroma_script_runs_total Script runs, by script.\n";
  out += "# TYPE chroma_script_runs_total counter\n";
  for (const auto& [name, n] : scripts_)
    out += "chroma_script_runs_total{script=\"" + name + "\"} " + std::to_string(n.first) + "\n";
  out += "# HELP chroma_script_refusals_total Script runs refused (answered with log lines), by script.\n";
  out += "# TYPE chroma_script_refusals_total counter\n";
  // A second walk over the same map, because the format keeps all samples of one metric together
  // under its own header lines.
  for (const auto& [name, n] : scripts_)
    out += "chroma_script_refusals_total{script=\"" + name + "\"} " + std::to_string(n.second) + "\n";
  out += "# HELP chroma_run_checks_total Run records checked and claims on runs refused, by result.\n";
  out += "# TYPE chroma_run_checks_total counter\n";
  for (const auto& [result, n] : runChecks_)
    out += "chroma_run_checks_total{result=\"" + result + "\"} " + std::to_string(n) + "\n";
  out += "# HELP chroma_store_transaction_seconds Time of the core's store transactions.\n";
  out += "# TYPE chroma_store_transaction_seconds histogram\n";
  Write(out, "chroma_store_transaction_seconds", "", transactions_);
  out += "# HELP chroma_rate_limited_total Requests refused over a rate limit (429), by class.\n";
  out += "# TYPE chroma_rate_limited_total counter\n";
  for (const auto& [name, n] : rateLimited_)
    out += "chroma_rate_limited_total{class=\"" + name + "\"} " + std::to_string(n) + "\n";
  out += "# HELP chroma_connections_refused_total Connections answered 503 and closed at once, by reason.\n";
  out += "# TYPE chroma_connections_refused_total counter\n";
  for (const auto& [name, n] : refusedConnections_)
    out += "chroma_connections_refused_total{reason=\"" + name + "\"} " + std::to_string(n) + "\n";
  out += "# HELP chroma_connections_open Connections open on the game's listener.\n";
  out += "# TYPE chroma_connections_open gauge\n";
  out += "chroma_connections_open " + std::to_string(connectionsOpen_.load()) + "\n";
  out += "# HELP chroma_worker_queue_length Requests waiting for a handler thread.\n";
  out += "# TYPE chroma_worker_queue_length gauge\n";
  out += "chroma_worker_queue_length " + std::to_string(workersQueued_.load()) + "\n";
  out += "# HELP chroma_workers_busy Handler threads running a request.\n";
  out += "# TYPE chroma_workers_busy gauge\n";
  out += "chroma_workers_busy " + std::to_string(workersBusy_.load()) + "\n";
  // Names are written as given, so the caller must pass valid metric names that do not repeat
  // those above.
  for (const auto& [name, value] : gauges) {
    // A figure that only grows is named *_total, as the format's counters are.
    const bool counter = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
    out += "# TYPE " + name + (counter ? " counter\n" : " gauge\n");
    out += name + " " + Number(value) + "\n";
  }
  return out;
}

}  // namespace chroma::server
