// What the simulated players saw: latency per call, replies by kind, and
// the players' own findings (a reply that disagrees with a player's model).
// Every player runs on one thread, so nothing here locks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace chroma::load {

class Stats {
 public:
  // One call answered (after any retries) with an HTTP status.
  void Answered(const std::string& call, std::chrono::microseconds latency, int status);
  // A call that got no answer after every retry: its effect is unknown.
  void Unanswered(const std::string& call);
  // One failed try of a call that is then sent again with the same request id.
  void Retried(bool serverError) { ++retries_; if (serverError) ++serverErrors_; }
  // A try answered 503 with Retry-After (the store or the rank index could
  // not serve it then): sent again like a 5xx, counted apart from them.
  void Unavailable(const std::string& call, std::chrono::microseconds latency);
  // Every try's time, answered or not: the longest, for the fault runs'
  // budget check.
  void Tried(std::chrono::microseconds latency) { longestTry_ = std::max(longestTry_, latency); }
  void Mismatch(const std::string& what);
  // A change call answered 200: its effect must be in the store.
  void Acknowledged() { ++acknowledged_; }

  uint64_t calls() const { return calls_; }
  uint64_t serverErrors() const { return serverErrors_; }
  uint64_t unanswered() const { return unanswered_; }
  uint64_t mismatches() const { return mismatches_; }
  uint64_t unavailable() const { return unavailable_; }

  std::string ProgressLine(double seconds, int playersActive) const;
  void PrintSummary(std::ostream& out, double seconds) const;

 private:
  struct PerCall {
    uint64_t count = 0;
    uint64_t unanswered = 0;
    std::map<int, uint64_t> statuses;
    std::vector<uint32_t> micros;
  };
  std::map<std::string, PerCall> calls_by_name_;
  uint64_t acknowledged_ = 0, calls_ = 0, retries_ = 0, serverErrors_ = 0, unanswered_ = 0, mismatches_ = 0;
  uint64_t unavailable_ = 0;
  std::chrono::microseconds longestTry_{0};
  std::vector<std::string> firstMismatches_;
};

}  // namespace chroma::load
