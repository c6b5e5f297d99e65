/*
 * Answers rank queries from a treap whose nodes refer to each other by index. Writers go through
 * Tree::Put and Tree::Drop, which keep the tree, the account map and the free slots in step;
 * readers descend by subtree sizes. Tree takes no lock itself: the public methods hold mutex_
 * around each use of the shared tree, and topChanges_ changes under the same exclusive lock.
 */
#include "server/rank/MemoryRankIndex.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <unordered_map>

namespace chroma::server::rank {

namespace {

constexpr int32_t kNone = -1;

// With the transparent equality of the map, this lets find take a string_view without building a
// string.
struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// size counts the node and everything below it. A parent's priority is never lower than its
// children's.
struct Node {
  RankEntry entry;
  uint32_t priority = 0;
  int32_t left = kNone;
  int32_t right = kNone;
  int32_t size = 1;
};

}  // namespace

struct MemoryRankIndex::Tree {
  std::vector<Node> nodes;
  // Slots of nodes that are out of the tree. They keep their stale entry until NewNode overwrites
  // it.
  std::vector<int32_t> free;
  int32_t root = kNone;
  // The node of each account's entry.
  std::unordered_map<std::string, int32_t, IdHash, std::equal_to<>> byAccount;
  // Priorities shape the tree but not its order, so positions do not depend on the seed.
  std::mt19937 random{0x5eed};

  int32_t Size(int32_t n) const { return n == kNone ? 0 : nodes[n].size; }
  // Relies on the children's sizes being right already, so relinked nodes are fixed from the
  // bottom up.
  void Fix(int32_t n) { nodes[n].size = 1 + Size(nodes[n].left) + Size(nodes[n].right); }

  // Splits t into the entries before e and the rest.
  std::pair<int32_t, int32_t> Split(int32_t t, const RankEntry& e) {
    if (t == kNone) return {kNone, kNone};
    // When t stands before e, so does its whole left subtree, and only the right one still needs
    // splitting. Values 90, 70, 50 split at 60 give {90, 70} and {50}.
    if (Before(nodes[t].entry, e)) {
      auto [l, r] = Split(nodes[t].right, e);
      nodes[t].right = l;
      Fix(t);
      return {t, r};
    }
    auto [l, r] = Split(nodes[t].left, e);
    nodes[t].left = r;
    Fix(t);
    return {l, t};
  }

  // Joins a and b, every entry of a before every entry of b.
  int32_t Merge(int32_t a, int32_t b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    // The higher priority becomes the root. Entries are not compared here, so arguments in the
    // wrong order would silently break the search order.
    if (nodes[a].priority > nodes[b].priority) {
      nodes[a].right = Merge(nodes[a].right, b);
      Fix(a);
      return a;
    }
    nodes[b].left = Merge(a, nodes[b].left);
    Fix(b);
    return b;
  }

  // May reallocate nodes or overwrite a freed slot, so no reference to a node's entry may be used
  // across this call.
  int32_t NewNode(const RankEntry& e) {
    Node n{e, static_cast<uint32_t>(random()), kNone, kNone, 1};
    if (!free.empty()) {
      int32_t i = free.back();
      free.pop_back();
      nodes[i] = std::move(n);
      return i;
    }
    nodes.push_back(std::move(n));
    return static_cast<int32_t>(nodes.size() - 1);
  }

  // Holds e for its account unless the held entry is as new; true when an
  // entry before position `watch` entered, left or moved.
  bool Put(const RankEntry& e, int32_t watch) {
    auto [it, added] = byAccount.try_emplace(e.accountId, kNone);
    bool touched = false;
    if (!added) {
      const RankEntry& held = nodes[it->second].entry;
      if (held.seq >= e.seq) return false;
      // Measured while the old entry is still in the tree. Erase only relinks nodes, so held stays
      // readable until NewNode takes the slot.
      touched = watch > 0 && CountBefore(held) < watch;
      root = Erase(root, held);
      free.push_back(it->second);
    }
    int32_t n = NewNode(e);
    it->second = n;
    Insert(n);
    // e is not before itself, so this count is its own new position. With watch 3, a move from
    // position 5 to 2 is caught here, and one from 1 to 7 by the check before the erase.
    return touched || (watch > 0 && CountBefore(e) < watch);
  }

  // Drops the account's node; true when it stood in the watched top.
  bool Drop(std::string_view accountId, int32_t watch) {
    auto it = byAccount.find(accountId);
    if (it == byAccount.end()) return false;
    const RankEntry held = nodes[it->second].entry;
    const bool touched = watch > 0 && CountBefore(held) < watch;
    root = Erase(root, held);
    free.push_back(it->second);
    byAccount.erase(it);
    return touched;
  }

  void Insert(int32_t n) {
    // n must be a lone node: it goes between the entries before it and the rest.
    auto [l, r] = Split(root, nodes[n].entry);
    root = Merge(Merge(l, n), r);
  }

  // Unlinks the node holding exactly e from the subtree t; returns the new t.
  int32_t Erase(int32_t t, const RankEntry& e) {
    if (t == kNone) return kNone;
    const RankEntry& here = nodes[t].entry;
    if (Before(e, here)) {
      nodes[t].left = Erase(nodes[t].left, e);
    } else if (Before(here, e)) {
      nodes[t].right = Erase(nodes[t].right, e);
    } else {
      // The children take the node's place, and the callers up the path fix their sizes. The slot
      // is not freed here; Put and Drop do that.
      return Merge(nodes[t].left, nodes[t].right);
    }
    Fix(t);
    return t;
  }

  // The number of entries before e.
  int32_t CountBefore(const RankEntry& e) const {
    int32_t count = 0;
    for (int32_t t = root; t != kNone;) {
      if (Before(nodes[t].entry, e)) {
        // Everything left of t, and t itself, stands before e. With 70 at the root over 90 and 50,
        // counting for 50 adds 1 + 1 at the root, then nothing more: position 2.
        count += Size(nodes[t].left) + 1;
        t = nodes[t].right;
      } else {
        t = nodes[t].left;
      }
    }
    return count;
  }

  // In-order walk of positions [start, start + count) of subtree t, whose
  // first entry stands at position `offset`.
  void Collect(int32_t t, int32_t offset, int32_t start, int32_t end, std::vector<RankEntry>& out) const {
    // Skips a subtree that lies wholly outside the range. For positions 4 to 5 of a 7-entry tree
    // with 3 on the left, the left side ends at 3 and is not walked.
    if (t == kNone || offset >= end || offset + Size(t) <= start) return;
    int32_t self = offset + Size(nodes[t].left);
    Collect(nodes[t].left, offset, start, end, out);
    if (self >= start && self < end) out.push_back(nodes[t].entry);
    Collect(nodes[t].right, self + 1, start, end, out);
  }
};

MemoryRankIndex::MemoryRankIndex(int32_t watch) : tree_(std::make_unique<Tree>()), watch_(watch) {}
MemoryRankIndex::~MemoryRankIndex() = default;

void MemoryRankIndex::Load(const std::vector<RankEntry>& entries) {
  auto fresh = std::make_unique<Tree>();
  fresh->nodes.reserve(entries.size());
  fresh->byAccount.reserve(entries.size());
  // Built before the lock is taken, so readers go on with the old tree. An account listed twice
  // keeps its highest seq; the watch of -1 skips the position counts.
  for (const auto& e : entries) fresh->Put(e, -1);
  // Held through the swap, so that no Set can land in the old tree after it was copied and be
  // lost.
  std::unique_lock lock(mutex_);
  // Values applied while the snapshot was read stay when they are newer.
  for (const auto& [account, node] : tree_->byAccount) fresh->Put(tree_->nodes[node].entry, -1);
  tree_ = std::move(fresh);
  ++topChanges_;
}

void MemoryRankIndex::Set(const RankEntry& e) {
  std::unique_lock lock(mutex_);
  if (tree_->Put(e, watch_)) ++topChanges_;
}

void MemoryRankIndex::Remove(std::string_view accountId) {
  std::unique_lock lock(mutex_);
  if (tree_->Drop(accountId, watch_)) ++topChanges_;
}

std::optional<int32_t> MemoryRankIndex::Position(std::string_view accountId) const {
  std::shared_lock lock(mutex_);
  auto it = tree_->byAccount.find(accountId);
  if (it == tree_->byAccount.end()) return std::nullopt;
  return tree_->CountBefore(tree_->nodes[it->second].entry);
}

int32_t MemoryRankIndex::CountBefore(const RankEntry& e) const {
  std::shared_lock lock(mutex_);
  return tree_->CountBefore(e);
}

std::vector<RankEntry> MemoryRankIndex::Range(int32_t start, int32_t count) const {
  std::vector<RankEntry> out;
  if (start < 0 || count <= 0) return out;
  std::shared_lock lock(mutex_);
  // Summed in 64 bits, since start + count can exceed int32_t: start 10 with count 2147483647 on
  // 50 entries ends at 50 and yields 40.
  int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{start} + count, tree_->Size(tree_->root)));
  if (end <= start) return out;
  out.reserve(end - start);
  tree_->Collect(tree_->root, 0, start, end, out);
  return out;
}

int32_t MemoryRankIndex::Size() const {
  std::shared_lock lock(mutex_);
  return tree_->Size(tree_->root);
}

void MemoryRankIndex::TouchTop() {
  std::unique_lock lock(mutex_);
  ++topChanges_;
}

uint64_t MemoryRankIndex::TopChanges() const {
  std::shared_lock lock(mutex_);
  return topChanges_;
}

}  // namespace chroma::server::rank
