// Counters and latency histograms of one process, written in the
// Prometheus text format for GET /metrics. Labels are bounded by their
// callers (routes of the contract, script names of the contract, status
// codes), so the series stay few.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chroma::server {

class Metrics {
 public:
  // One answered request: its route (a path of the contract, or "other"),
  // HTTP status and time in the handler.
  void CountRequest(std::string_view route, int status, double seconds);
  void CountScript(std::string_view name, bool refused);
  void ObserveTransaction(double seconds);
  // A request refused over a rate limit of that class ("sign_in", ...).
  void CountRateLimited(std::string_view limitClass);
  // Connections the HTTP front refused (reason: "total" when it held as
  // many as it may, "address" when the client's address did), and the
  // connections open now (changes by delta).
  void CountRefusedConnection(std::string_view reason);
  void ConnectionsOpen(int delta) { connectionsOpen_ += delta; }
  // One run record checked, or one claim on a run refused: "accepted", or
  // the error name of the refusal (names of the contract's error table).
  void CountRunCheck(std::string_view result);
  // The HTTP front's handler pool: requests waiting for a worker, and
  // workers running one (changes by delta).
  void WorkerQueued(int delta) { workersQueued_ += delta; }
  void WorkerBusy(int delta) { workersBusy_ += delta; }

  // The text page; gauges are (name, value) pairs read by the caller.
  std::string Render(const std::vector<std::pair<std::string, double>>& gauges) const;

 private:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    5};
  struct Histogram {
    std::array<uint64_t, kBuckets.size()> buckets{};
    uint64_t count = 0;
    double sum = 0;
    void Observe(double v);
  };
  static void Write(std::string& out, const std::string& name, const std::string& labels, const Histogram& h);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, uint64_t, std::less<>> requests_;
  std::map<std::string, Histogram, std::less<>> latency_;
  std::map<std::string, std::pair<uint64_t, uint64_t>, std::less<>> scripts_;  // runs, refusals
  Histogram transactions_;
  std::map<std::string, uint64_t, std::less<>> rateLimited_;
  std::map<std::string, uint64_t, std::less<>> refusedConnections_;
  std::atomic<int64_t> connectionsOpen_{0};
  std::map<std::string, uint64_t, std::less<>> runChecks_;
  std::atomic<int64_t> workersQueued_{0};
  std::atomic<int64_t> workersBusy_{0};
};

}  // namespace chroma::server
