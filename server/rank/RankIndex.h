// The order-statistic index of a leaderboard: positions and pages in
// O(log N), kept beside the store, which stays the source of truth.
//
// An entry is an account's value with the store's arrival number (seq) of
// that value. Entries are ordered by value, highest first; equal values by
// arrival, first first; equal arrivals (two writers that met on one number)
// by account id, so the order is total and every index kind agrees.
//
// Set is last-writer-by-arrival wins: an entry with an older or equal seq
// than the one held for the account is ignored. So the index can be loaded
// from a snapshot of the store while writers apply their committed changes
// in any order, and end up with the store's state.
//
// Set and Remove run once the store has committed, so they never throw: an
// index that cannot reach its server keeps them and applies them when it
// can again. The reads throw RankError when the index cannot answer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::server::rank {

struct RankEntry {
  std::string accountId;
  int32_t value = 0;
  int64_t seq = 0;
};

// a before b in the leaderboard order.
inline bool Before(const RankEntry& a, const RankEntry& b) {
  if (a.value != b.value) return a.value > b.value;
  if (a.seq != b.seq) return a.seq < b.seq;
  return a.accountId < b.accountId;
}

// An index that cannot answer: its server is unreachable, its data is gone,
// or a value lies outside what it can hold. The caller's operation fails
// like one whose store failed; nothing it did in the store is kept.
class RankError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RankIndex {
 public:
  virtual ~RankIndex() = default;
  // Replaces everything with the given entries (any order).
  virtual void Load(const std::vector<RankEntry>& entries) = 0;
  // Replaces everything with the store's entries as `read` returns them.
  // An index shared by several processes takes the writes made while read
  // runs, so read must start its snapshot after this call begins.
  virtual void Rebuild(const std::function<std::vector<RankEntry>()>& read) { Load(read()); }
  // The same with the store's entries given one at a time (`read` calls
  // its argument once per entry, which may reuse one RankEntry): an index
  // in memory builds from them without holding a second copy of the board.
  using EntryReader = std::function<void(const std::function<void(const RankEntry&)>&)>;
  virtual void RebuildEach(const EntryReader& read) {
    Rebuild([&] {
      std::vector<RankEntry> entries;
      read([&](const RankEntry& e) { entries.push_back(e); });
      return entries;
    });
  }
  // Applies one committed value; ignored when the held entry of the account
  // is as new or newer (by seq).
  virtual void Set(const RankEntry& entry) = 0;
  // Drops the account's entry (an erased account); nothing when it has none.
  virtual void Remove(std::string_view accountId) = 0;
  // 0-based position, or none when the account has no entry.
  virtual std::optional<int32_t> Position(std::string_view accountId) const = 0;
  // The number of held entries before e: the position e would take.
  virtual int32_t CountBefore(const RankEntry& e) const = 0;
  // The entries at positions start .. start + count - 1 (fewer at the end).
  virtual std::vector<RankEntry> Range(int32_t start, int32_t count) const = 0;
  virtual int32_t Size() const = 0;
  // The page of up to `count` entries with the account's (count - 1) / 2
  // places from its top where the board allows, and the position of its
  // first entry; none when the account has no entry.
  struct Page {
    int32_t start = 0;
    std::vector<RankEntry> entries;
  };
  virtual std::optional<Page> Around(std::string_view accountId, int32_t count) const {
    auto pos = Position(accountId);
    if (!pos) return std::nullopt;
    int32_t start = std::max(0, *pos - (count - 1) / 2);
    return Page{start, Range(start, count)};
  }
  // Counts the changes that touched a position below `watch` (the cached
  // top list): an entry that entered, left or moved there. A reader that
  // saw the same count saw the same first `watch` entries.
  virtual uint64_t TopChanges() const = 0;
  // Counts a change to what the top list shows beside the order (a player's
  // new name), so every reader of TopChanges builds its list again.
  virtual void TouchTop() = 0;
  // The account's position (or, with `place`, CountBefore(*place)) and
  // TopChanges, read together: one round trip for an index behind a server.
  struct Standing {
    std::optional<int32_t> position;
    uint64_t topChanges = 0;
  };
  virtual Standing StandingOf(std::string_view accountId, const RankEntry* place) const {
    Standing s;
    s.position = place ? std::optional(CountBefore(*place)) : Position(accountId);
    s.topChanges = TopChanges();
    return s;
  }

  // Applies committed changes (an entry, or a removal when `removed`), in
  // order, and throws RankError unless the index took them all: for the
  // rank outbox, which keeps a change in the store until this succeeds.
  struct Change {
    RankEntry entry;
    bool removed = false;
  };
  virtual void Apply(const std::vector<Change>& changes) {
    for (const auto& c : changes) c.removed ? Remove(c.entry.accountId) : Set(c.entry);
  }
  // Shared by several processes and kept outside them (so its changes go
  // through the store's outbox, and it outlives a process); an index in
  // this process's memory is rebuilt at every start instead.
  virtual bool Shared() const { return false; }
  // The index holds nothing to answer from (a new or flushed server): it
  // must be rebuilt from the store. Throws RankError when it cannot tell.
  virtual bool NeedsRebuild() { return false; }

  // Why the index cannot answer now, or nothing when it can (for the health
  // check); an index in this process's memory always can.
  virtual std::optional<std::string> Problem() { return std::nullopt; }
  // Calls to the index's server that failed since start.
  virtual uint64_t Failures() const { return 0; }
};

}  // namespace chroma::server::rank
