// The rank index of one process: a treap (a binary search tree kept
// balanced by random heap priorities) whose nodes count their subtree, so
// a position is the sum of the left counts on the way down and the entry at
// a position is found by walking the counts: both O(log N) expected. The
// nodes live in one vector addressed by 32-bit indices (a million players
// is ~60 MB with their ids); a map from account id to its held entry finds
// the node to replace. One shared mutex: readers side by side, one writer.
#pragma once

#include <memory>
#include <shared_mutex>

#include "server/rank/RankIndex.h"

namespace chroma::server::rank {

class MemoryRankIndex final : public RankIndex {
 public:
  // watch: the length of the top list whose changes TopChanges counts.
  explicit MemoryRankIndex(int32_t watch = 100);
  ~MemoryRankIndex() override;

  void Load(const std::vector<RankEntry>& entries) override;
  void Set(const RankEntry& entry) override;
  void Remove(std::string_view accountId) override;
  std::optional<int32_t> Position(std::string_view accountId) const override;
  int32_t CountBefore(const RankEntry& e) const override;
  std::vector<RankEntry> Range(int32_t start, int32_t count) const override;
  int32_t Size() const override;
  uint64_t TopChanges() const override;
  void TouchTop() override;

 private:
  struct Tree;
  mutable std::shared_mutex mutex_;
  std::unique_ptr<Tree> tree_;
  int32_t watch_;
  uint64_t topChanges_ = 0;
};

}  // namespace chroma::server::rank
