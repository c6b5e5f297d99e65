// The compact memory index against the treap it replaced, kept here as the
// reference: the same changes applied to both, over a table of boards that
// tie on value, on value and arrival, that rise, fall and leave, must give
// the same positions, pages and top-change counts after every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

#include "server/rank/MemoryRankIndex.h"

namespace chroma::server::rank {
namespace {

// ---- the treap index as it was (one process, no lock) ----------------------

constexpr int32_t kNone = -1;

struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Node {
  RankEntry entry;
  uint32_t priority = 0;
  int32_t left = kNone;
  int32_t right = kNone;
  int32_t size = 1;
};

struct Tree {
  std::vector<Node> nodes;
  std::vector<int32_t> free;
  int32_t root = kNone;
  // The node of each account's entry.
  std::unordered_map<std::string, int32_t, IdHash, std::equal_to<>> byAccount;
  std::mt19937 random{0x5eed};

  int32_t Size(int32_t n) const { return n == kNone ? 0 : nodes[n].size; }
  void Fix(int32_t n) { nodes[n].size = 1 + Size(nodes[n].left) + Size(nodes[n].right); }

  // Splits t into the entries before e and the rest.
  std::pair<int32_t, int32_t> Split(int32_t t, const RankEntry& e) {
    if (t == kNone) return {kNone, kNone};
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
    if (nodes[a].priority > nodes[b].priority) {
      nodes[a].right = Merge(nodes[a].right, b);
      Fix(a);
      return a;
    }
    nodes[b].left = Merge(a, nodes[b].left);
    Fix(b);
    return b;
  }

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
      touched = watch > 0 && CountBefore(held) < watch;
      root = Erase(root, held);
      free.push_back(it->second);
    }
    int32_t n = NewNode(e);
    it->second = n;
    Insert(n);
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
    if (t == kNone || offset >= end || offset + Size(t) <= start) return;
    int32_t self = offset + Size(nodes[t].left);
    Collect(nodes[t].left, offset, start, end, out);
    if (self >= start && self < end) out.push_back(nodes[t].entry);
    Collect(nodes[t].right, self + 1, start, end, out);
  }
};


// The treap behind the RankIndex calls the comparison needs.
class OldIndex {
 public:
  explicit OldIndex(int32_t watch) : watch_(watch) {}
  void Load(const std::vector<RankEntry>& entries) {
    tree_ = Tree{};
    for (const auto& e : entries) tree_.Put(e, -1);
    ++topChanges_;
  }
  void Set(const RankEntry& e) {
    if (tree_.Put(e, watch_)) ++topChanges_;
  }
  void Remove(std::string_view id) {
    if (tree_.Drop(id, watch_)) ++topChanges_;
  }
  std::optional<int32_t> Position(std::string_view id) const {
    auto it = tree_.byAccount.find(id);
    if (it == tree_.byAccount.end()) return std::nullopt;
    return tree_.CountBefore(tree_.nodes[it->second].entry);
  }
  int32_t CountBefore(const RankEntry& e) const { return tree_.CountBefore(e); }
  std::vector<RankEntry> Range(int32_t start, int32_t count) const {
    std::vector<RankEntry> out;
    int32_t end = std::min(start + count, tree_.Size(tree_.root));
    if (end > start) tree_.Collect(tree_.root, 0, start, end, out);
    return out;
  }
  int32_t Size() const { return tree_.Size(tree_.root); }
  uint64_t TopChanges() const { return topChanges_; }

 private:
  Tree tree_;
  int32_t watch_;
  uint64_t topChanges_ = 0;
};

// ---- the comparison ---------------------------------------------------------

constexpr int32_t kTopWatched = 10;

void ExpectSame(const MemoryRankIndex& now, const OldIndex& old, const std::vector<std::string>& ids,
                const std::string& when) {
  ASSERT_EQ(now.Size(), old.Size()) << when;
  for (const auto& id : ids) ASSERT_EQ(now.Position(id), old.Position(id)) << when << ": " << id;
  auto a = now.Range(0, now.Size() + 1);
  auto b = old.Range(0, old.Size() + 1);
  ASSERT_EQ(a.size(), b.size()) << when;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].accountId, b[i].accountId) << when << ": position " << i;
    ASSERT_EQ(a[i].value, b[i].value) << when << ": position " << i;
    ASSERT_EQ(a[i].seq, b[i].seq) << when << ": position " << i;
  }
  for (int32_t start : {0, 1, 5, std::max(0, old.Size() - 3)})
    for (int32_t count : {1, 10, 100}) {
      auto pa = now.Range(start, count);
      auto pb = old.Range(start, count);
      ASSERT_EQ(pa.size(), pb.size()) << when << ": page " << start << "+" << count;
      for (size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i].accountId, pb[i].accountId) << when;
    }
}

struct Board {
  const char* what;
  int players;       // accounts loaded
  int32_t values;    // values drawn from 0 .. values - 1
  int64_t seqSpan;   // arrival numbers from 1 .. seqSpan (a small span: ties on arrival too)
  int newcomers;     // accounts that arrive after the load
  int changes;       // random changes after the load
  int removeEvery;   // one change in this many is a removal
};

TEST(CompactRankIndex, GivesTheTreapsRanksOverBoardsOfTiesUpdatesAndRemovals) {
  const Board boards[] = {
      {"one value: the order is arrival, then id", 300, 1, 1 << 30, 100, 600, 7},
      {"one value, one arrival: the order is the ids'", 300, 1, 1, 100, 300, 9},
      {"few values, arrivals that meet", 2000, 5, 50, 200, 3000, 11},
      {"values spread out, several blocks", 5000, 100000, 1 << 30, 200, 5000, 13},
      {"most changes removals: blocks that empty", 3000, 3, 1 << 30, 200, 8000, 2},
      {"an empty board filled by changes: one block that splits again and again", 0, 1000, 1 << 30, 5000, 12000, 50},
      {"newcomers at the head of a loaded board", 2000, 20, 1 << 30, 3000, 6000, 40},
  };
  for (const auto& board : boards) {
    std::mt19937 random(11);
    MemoryRankIndex now(kTopWatched);
    OldIndex old(kTopWatched);
    std::vector<std::string> ids;
    for (int i = 0; i < board.players + board.newcomers; ++i) ids.push_back("acct-" + std::to_string(i * 7919 % 100003));
    auto draw = [&](int i) {
      return RankEntry{ids[static_cast<size_t>(i)], static_cast<int32_t>(random() % board.values),
                       1 + static_cast<int64_t>(random() % board.seqSpan)};
    };
    std::vector<RankEntry> loaded;
    for (int i = 0; i < board.players; ++i) loaded.push_back(draw(i));
    // The same account twice in a load: the newer arrival is kept.
    if (board.players > 2) loaded.push_back(draw(1));
    now.Load(loaded);
    old.Load(loaded);
    ExpectSame(now, old, ids, std::string(board.what) + ", loaded");
    int64_t seq = board.seqSpan;
    for (int c = 0; c < board.changes; ++c) {
      int i = static_cast<int>(random() % ids.size());
      auto before = now.TopChanges();
      auto oldBefore = old.TopChanges();
      if (random() % static_cast<unsigned>(board.removeEvery) == 0) {
        now.Remove(ids[static_cast<size_t>(i)]);
        old.Remove(ids[static_cast<size_t>(i)]);
      } else {
        RankEntry e = draw(i);
        // Mostly newer arrivals; some stale ones, which both ignore.
        e.seq = random() % 8 == 0 ? e.seq : ++seq;
        now.Set(e);
        old.Set(e);
        RankEntry probe = draw(static_cast<int>(random() % ids.size()));
        ASSERT_EQ(now.CountBefore(probe), old.CountBefore(probe)) << board.what;
      }
      ASSERT_EQ(now.TopChanges() - before, old.TopChanges() - oldBefore) << board.what << ", change " << c;
      if (c % 97 == 0) ExpectSame(now, old, ids, std::string(board.what) + ", change " + std::to_string(c));
    }
    ExpectSame(now, old, ids, std::string(board.what) + ", at the end");
  }
}

// A rebuild while changes are applied keeps the newer of each account's.
TEST(CompactRankIndex, ARebuildKeepsTheChangesAppliedWhileItRead) {
  MemoryRankIndex index(kTopWatched);
  index.RebuildEach([&](const auto& each) {
    each(RankEntry{"A", 10, 1});
    index.Set({"A", 30, 5});  // committed while the store was read
    index.Set({"C", 5, 6});
    each(RankEntry{"B", 20, 2});
  });
  auto page = index.Range(0, 10);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].accountId, "A");
  EXPECT_EQ(page[0].value, 30);
  EXPECT_EQ(page[1].accountId, "B");
  EXPECT_EQ(page[2].accountId, "C");
}

}  // namespace
}  // namespace chroma::server::rank
