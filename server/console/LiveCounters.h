// The server's own counters behind the console's live figures: requests,
// server errors (5xx), refusals (4xx) and sign-ins of the game's API, kept
// per second for the last hour in a ring of buckets, and per minute until
// they are shared (TakeUnshared: the console writes them to the store, where
// every process's counts add up and outlive the process). Thread-safe; the
// time comes from the caller (the backend's clock).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "protocol/DateTime.h"

namespace chroma::server::console {

struct CounterTotals {
  int64_t requests = 0;
  int64_t errors = 0;    // 5xx answers
  int64_t refusals = 0;  // 4xx answers
  int64_t signIns = 0;   // successful sign-ins
};

class LiveCounters {
 public:
  static constexpr int kSeconds = 3600;

  void Record(protocol::DateTime now, int status, bool signIn);
  // The totals of the last `seconds` seconds up to now (at most an hour).
  CounterTotals Last(protocol::DateTime now, int seconds) const;
  // The totals of each of the last `minutes` minutes, oldest first.
  std::vector<CounterTotals> PerMinute(protocol::DateTime now, int minutes) const;

  // Counts per minute (since the epoch) not shared yet: Unshared reads
  // them, TakeUnshared hands them over and forgets them, GiveBack takes
  // back what could not be shared.
  std::map<int64_t, CounterTotals> Unshared() const;
  std::map<int64_t, CounterTotals> TakeUnshared();
  void GiveBack(const std::map<int64_t, CounterTotals>& counts);

 private:
  struct Bucket {
    int64_t second = -1;
    CounterTotals totals;
  };
  static int64_t SecondOf(protocol::DateTime t);
  CounterTotals Sum(int64_t from, int64_t to) const;  // seconds in [from, to]

  mutable std::mutex mutex_;
  std::array<Bucket, kSeconds> buckets_{};
  std::map<int64_t, CounterTotals> unshared_;
};

}  // namespace chroma::server::console
