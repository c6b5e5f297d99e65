// What this process knows of its dependencies, for /healthz, /readyz and
// /metrics: the store and the rank index, each with a state, the reason of
// its last failure and its failure count.
//
// The record is written by whatever learns something (a request's
// transaction, the prober of the service, the rank keeper) and read by the
// health routes without any call to the store or the index, so those routes
// answer at once even while a dependency hangs. A state changes only on
// evidence: a write that failed for a full disk keeps the store "full"
// until a write succeeds again; a read that succeeds meanwhile does not
// clear it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace chroma::server {

enum class StoreState {
  Ok,
  Unavailable,  // no answer in time, or no connection
  Full,         // writes fail: the disk is full
  ReadOnly,     // writes fail: the database takes none
};

enum class RanksState {
  Ok,
  Unreachable,  // the index's server does not answer
  Rebuilding,   // the index is being built from the store
  Behind,       // committed changes wait in the store's outbox
};

std::string_view ToString(StoreState s);
std::string_view ToString(RanksState s);

class Health {
 public:
  // The store answered; a write clears every failure, a read only those
  // that stop reads too.
  void StoreAnswered(bool write);
  void StoreFailed(StoreState state, std::string_view why);
  void SetRanks(RanksState state, std::string_view why = {});

  StoreState store() const { return store_.load(); }
  RanksState ranks() const { return ranks_.load(); }
  std::string storeProblem() const;
  std::string ranksProblem() const;
  uint64_t storeFailures() const { return storeFailures_.load(); }

  // Ready to serve: the store takes writes. The rank index is required too
  // when ranksRequired (else a lost index only answers rank calls 503).
  bool Ready(bool ranksRequired) const;

  // Figures the probes and the rank keeper count.
  void SetRankedPlayers(int64_t n) { rankedPlayers_ = n; }
  int64_t rankedPlayers() const { return rankedPlayers_.load(); }  // -1: unknown
  void SetOutboxLength(int64_t n) { outboxLength_ = n; }
  int64_t outboxLength() const { return outboxLength_.load(); }
  void CountDriftRepaired(uint64_t n) { driftRepaired_ += n; }
  uint64_t driftRepaired() const { return driftRepaired_.load(); }

 private:
  std::atomic<StoreState> store_{StoreState::Ok};
  std::atomic<RanksState> ranks_{RanksState::Ok};
  std::atomic<uint64_t> storeFailures_{0};
  std::atomic<int64_t> rankedPlayers_{-1};
  std::atomic<int64_t> outboxLength_{0};
  std::atomic<uint64_t> driftRepaired_{0};
  mutable std::mutex mutex_;
  std::string storeWhy_;
  std::string ranksWhy_;
};

}  // namespace chroma::server
