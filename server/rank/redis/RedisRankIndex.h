// The rank index in Redis, shared by every chroma-server process of a
// deployment: one sorted set whose order is exactly the leaderboard's.
//
// The order. A sorted set orders by score ascending, then by member bytes
// ascending. The member is the account id, and the score packs value and
// arrival into one integer that a double holds exactly (below 2^53):
//
//   score = (kMaxValue - value) * 2^kSeqBits + seq
//
// so a higher value has a lower score, an equal value orders by seq
// ascending, and an equal value and seq (two writers that met on one
// number) by account id: ZRANK and ZRANGE give MemoryRankIndex's order.
// (ZREVRANK would break equal scores by member descending, so the index
// reads the set ascending.) With kSeqBits = 30, values 0 .. 8,388,607 and
// arrival numbers 0 .. 1,073,741,823 are held exactly; an entry outside
// that is refused (RankError), and the service refuses to start with a
// scripts.max_score above kMaxValue.
//
// The keys, under the key prefix: "rank" (the set), "rank:built" (present
// once the set has been built from the store: a flushed Redis answers "not
// built" instead of an empty board), "rank:top" (the count of changes to
// the watched top, shared so every process's cached top list sees every
// change), and while a rebuild runs "rank:next" (the set being built),
// "rank:rebuild" (its lock, with a lifetime) and "rank:gone" (accounts
// erased meanwhile).
//
// Writes are Lua scripts, so each is atomic: Set keeps the entry of the
// newest seq, and counts a change of the top. While a rebuild runs, writes
// go to the new set too; the rebuild reads the store only after taking the
// lock, so a write committed before its snapshot is in the snapshot and
// one after it is applied to the new set, which replaces the old one with
// RENAME once complete.
//
// Connections come from a small pool; a call that meets a broken connection
// reconnects and tries once more. A write that cannot reach Redis is kept
// and applied before this process's next call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "server/rank/RankIndex.h"
#include "server/rank/RankSettings.h"

namespace chroma::server::rank {

class RedisRankIndex final : public RankIndex {
 public:
  static constexpr int kSeqBits = 30;
  static constexpr int32_t kMaxValue = (int32_t{1} << (53 - kSeqBits)) - 1;
  static constexpr int64_t kMaxSeq = (int64_t{1} << kSeqBits) - 1;

  // watch: the length of the top list whose changes TopChanges counts.
  // Connects on first use.
  explicit RedisRankIndex(RedisSettings settings, int32_t watch = 100);
  ~RedisRankIndex() override;

  // True once the set has been built from the store (by a start that found
  // it missing, or by `chroma-server reindex`).
  bool Built();

  void Load(const std::vector<RankEntry>& entries) override;
  void Rebuild(const std::function<std::vector<RankEntry>()>& read) override;
  void Set(const RankEntry& entry) override;
  void Remove(std::string_view accountId) override;
  std::optional<int32_t> Position(std::string_view accountId) const override;
  int32_t CountBefore(const RankEntry& e) const override;
  std::vector<RankEntry> Range(int32_t start, int32_t count) const override;
  int32_t Size() const override;
  std::optional<Page> Around(std::string_view accountId, int32_t count) const override;
  uint64_t TopChanges() const override;
  Standing StandingOf(std::string_view accountId, const RankEntry* place) const override;
  void TouchTop() override;
  std::optional<std::string> Problem() override;
  void Apply(const std::vector<Change>& changes) override;
  bool Shared() const override { return true; }
  bool NeedsRebuild() override { return !Built(); }
  uint64_t Failures() const override { return failures_.load(); }

  // The writes waiting for Redis to answer again.
  size_t Pending() const;
  // True while a rebuild (of any process) holds the lock.
  bool Rebuilding();

 private:
  class Client;
  std::unique_ptr<Client> client_;
  int32_t watch_;
  mutable std::atomic<uint64_t> failures_{0};
  // Account -> the write to apply (none: a removal).
  mutable std::mutex pendingMutex_;
  mutable std::map<std::string, std::optional<RankEntry>, std::less<>> pending_;
  mutable std::atomic<bool> anyPending_{false};  // so a call with none kept takes no lock
  void Keep(std::string accountId, std::optional<RankEntry> write);
  void Build(const std::function<std::vector<RankEntry>()>& read, bool keepHeld);
  void ApplyPending() const;
};

}  // namespace chroma::server::rank
