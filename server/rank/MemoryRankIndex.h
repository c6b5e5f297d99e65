// The rank index of one process, compact enough for a large board: about
// 50 bytes a player (a million players in some 50 MB), built from the
// store with one sort.
//
// Each account has a slot of 16 bytes (value, arrival number and where its
// id lies), found through an open-addressing table of slot numbers; the ids
// sit one after another in large chunks, each behind its length. The order
// is a list of blocks of up to 1,024 slot numbers, each block sorted and
// every entry of a block before every entry of the next: a position is the
// sizes of the blocks before it plus a binary search inside its block, and
// a change moves the numbers of one block. Comparisons read the slots'
// values and arrival numbers, and the ids only when both tie.
//
// One shared mutex: readers side by side, one writer.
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
  void RebuildEach(const EntryReader& read) override;
  void Set(const RankEntry& entry) override;
  void Remove(std::string_view accountId) override;
  std::optional<int32_t> Position(std::string_view accountId) const override;
  int32_t CountBefore(const RankEntry& e) const override;
  std::vector<RankEntry> Range(int32_t start, int32_t count) const override;
  int32_t Size() const override;
  uint64_t TopChanges() const override;
  void TouchTop() override;

  // The bytes the board holds (slots, ids, table and blocks, as allocated).
  size_t HeldBytes() const;

 private:
  struct Board;
  // Puts a freshly read board in place, keeping what was applied meanwhile.
  void Replace(std::unique_ptr<Board> fresh);
  mutable std::shared_mutex mutex_;
  std::unique_ptr<Board> board_;
  int32_t watch_;
  uint64_t topChanges_ = 0;
};

}  // namespace chroma::server::rank
