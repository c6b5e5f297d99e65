#include "server/rank/MemoryRankIndex.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace chroma::server::rank {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// A block splits in two when an entry would make it longer; a load fills
// blocks half, so the first changes do not split them all.
constexpr size_t kMaxBlock = 1024;
constexpr size_t kLoadedBlock = kMaxBlock / 2;

// An array in chunks of 2^16 elements: it grows without copying, and never
// holds more than one chunk it does not use.
template <class T>
class Chunked {
 public:
  T& operator[](uint32_t i) { return chunks_[i >> kShift][i & kMask]; }
  const T& operator[](uint32_t i) const { return chunks_[i >> kShift][i & kMask]; }
  uint32_t size() const { return size_; }
  uint32_t push_back(const T& v) {
    if ((size_ >> kShift) == chunks_.size()) chunks_.push_back(std::make_unique<T[]>(kChunk));
    (*this)[size_] = v;
    return size_++;
  }
  size_t bytes() const { return chunks_.size() * kChunk * sizeof(T) + chunks_.capacity() * sizeof(void*); }

 private:
  static constexpr uint32_t kShift = 16, kChunk = 1u << kShift, kMask = kChunk - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  uint32_t size_ = 0;
};

// Account ids one after another in chunks of 1 MiB, each behind its length
// in two bytes; a reference is the chunk number (12 bits) and the offset
// (20 bits). An id never spans two chunks. Ids of removed accounts stay
// until the next load.
class Ids {
 public:
  static constexpr size_t kMaxLength = 0xFFFF;
  uint32_t Add(std::string_view id) {
    size_t need = 2 + id.size();
    if (chunks_.empty() || used_ + need > kChunk) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
      used_ = 0;
    }
    char* at = chunks_.back().get() + used_;
    auto length = static_cast<uint16_t>(id.size());
    std::memcpy(at, &length, 2);
    std::memcpy(at + 2, id.data(), id.size());
    uint32_t ref = static_cast<uint32_t>((chunks_.size() - 1) << kOffsetBits | used_);
    used_ += need;
    return ref;
  }
  std::string_view Of(uint32_t ref) const {
    const char* at = chunks_[ref >> kOffsetBits].get() + (ref & kOffsetMask);
    uint16_t length;
    std::memcpy(&length, at, 2);
    return {at + 2, length};
  }
  // 4,096 chunks of 1 MiB: ids of some 200 million accounts.
  bool Full(std::string_view id) const {
    return chunks_.size() >= (1u << (32 - kOffsetBits)) && used_ + 2 + id.size() > kChunk;
  }
  size_t bytes() const { return chunks_.size() * kChunk + chunks_.capacity() * sizeof(void*); }

 private:
  static constexpr uint32_t kOffsetBits = 20, kOffsetMask = (1u << kOffsetBits) - 1;
  static constexpr size_t kChunk = size_t{1} << kOffsetBits;
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = 0;
};

struct Slot {
  int64_t seq = 0;
  int32_t value = 0;
  uint32_t id = kNone;  // in Ids; kNone: a free slot
};

// What an entry is compared by: a held slot's, or an entry from outside
// (slot kNone, its id given).
struct Probe {
  int32_t value;
  int64_t seq;
  uint32_t slot;
  std::string_view id;
};

}  // namespace

struct MemoryRankIndex::Board {
  Chunked<Slot> slots;
  std::vector<uint32_t> free;
  Ids ids;
  // Slot number + 1 of each account, by its id's hash (0: empty), probed
  // linearly; at most 7/10 full.
  std::vector<uint32_t> table;
  uint32_t held = 0;
  std::vector<std::vector<uint32_t>> blocks;

  static size_t Hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
  std::string_view IdOf(uint32_t slot) const { return ids.Of(slots[slot].id); }
  Probe ProbeOf(uint32_t slot) const { return Probe{slots[slot].value, slots[slot].seq, slot, {}}; }
  static Probe ProbeOf(const RankEntry& e) { return Probe{e.value, e.seq, kNone, e.accountId}; }
  std::string_view IdOf(const Probe& p) const { return p.slot == kNone ? p.id : IdOf(p.slot); }

  // a before b in the leaderboard order (RankIndex.h's Before).
  bool Less(const Probe& a, const Probe& b) const {
    if (a.value != b.value) return a.value > b.value;
    if (a.seq != b.seq) return a.seq < b.seq;
    if (a.slot != kNone && a.slot == b.slot) return false;
    return IdOf(a) < IdOf(b);
  }

  // ---- the table

  size_t Mask() const { return table.size() - 1; }
  // The slot of the account, or kNone.
  uint32_t Find(std::string_view id) const {
    if (table.empty()) return kNone;
    for (size_t i = Hash(id) & Mask();; i = (i + 1) & Mask()) {
      uint32_t t = table[i];
      if (t == 0) return kNone;
      if (IdOf(t - 1) == id) return t - 1;
    }
  }
  void Grow() {
    std::vector<uint32_t> old = std::move(table);
    table.assign(std::max<size_t>(1024, old.size() * 2), 0);
    for (uint32_t t : old)
      if (t != 0) Place(t - 1);
  }
  void Place(uint32_t slot) {
    size_t i = Hash(IdOf(slot)) & Mask();
    while (table[i] != 0) i = (i + 1) & Mask();
    table[i] = slot + 1;
  }
  // A new slot for the account (not held yet); kNone when the ids are full.
  uint32_t AddAccount(std::string_view id, int32_t value, int64_t seq) {
    if (id.size() > Ids::kMaxLength || ids.Full(id)) return kNone;
    if ((size_t{held} + 1) * 10 > table.size() * 7) Grow();
    Slot s{seq, value, ids.Add(id)};
    uint32_t slot;
    if (!free.empty()) {
      slot = free.back();
      free.pop_back();
      slots[slot] = s;
    } else {
      slot = slots.push_back(s);
    }
    Place(slot);
    ++held;
    return slot;
  }
  // Takes the slot out of the table (backward-shift deletion: no tombstones).
  void DropAccount(uint32_t slot) {
    size_t i = Hash(IdOf(slot)) & Mask();
    while (table[i] != slot + 1) i = (i + 1) & Mask();
    for (size_t j = (i + 1) & Mask(); table[j] != 0; j = (j + 1) & Mask()) {
      size_t home = Hash(IdOf(table[j] - 1)) & Mask();
      // The entry at j may move to the hole at i when its home is not
      // between the hole and j (cyclically).
      bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      table[i] = table[j];
      i = j;
    }
    table[i] = 0;
    slots[slot].id = kNone;
    free.push_back(slot);
    --held;
  }

  // ---- the order

  // The first block whose last entry is not before p (blocks.size() when
  // every entry is).
  size_t BlockOf(const Probe& p) const {
    size_t lo = 0, hi = blocks.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (Less(ProbeOf(blocks[mid].back()), p)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  size_t InBlock(const std::vector<uint32_t>& block, const Probe& p) const {
    return static_cast<size_t>(std::partition_point(block.begin(), block.end(),
                                                    [&](uint32_t s) { return Less(ProbeOf(s), p); }) -
                               block.begin());
  }
  int32_t SizesBefore(size_t b) const {
    size_t n = 0;
    for (size_t i = 0; i < b; ++i) n += blocks[i].size();
    return static_cast<int32_t>(n);
  }
  int32_t CountBefore(const Probe& p) const {
    size_t b = BlockOf(p);
    int32_t n = SizesBefore(b);
    if (b < blocks.size()) n += static_cast<int32_t>(InBlock(blocks[b], p));
    return n;
  }
  void Insert(uint32_t slot) {
    Probe p = ProbeOf(slot);
    if (blocks.empty()) {
      blocks.push_back({slot});
      return;
    }
    size_t b = std::min(BlockOf(p), blocks.size() - 1);
    if (blocks[b].size() >= kMaxBlock) {
      std::vector<uint32_t> upper(blocks[b].begin() + kMaxBlock / 2, blocks[b].end());
      blocks[b].resize(kMaxBlock / 2);
      blocks[b].shrink_to_fit();
      blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(b) + 1, std::move(upper));
      if (Less(ProbeOf(blocks[b].back()), p)) ++b;  // p belongs in the upper half
    }
    auto& block = blocks[b];
    block.insert(block.begin() + static_cast<ptrdiff_t>(InBlock(block, p)), slot);
  }
  void Erase(uint32_t slot) {
    Probe p = ProbeOf(slot);
    size_t b = BlockOf(p);
    auto& block = blocks[b];
    block.erase(block.begin() + static_cast<ptrdiff_t>(InBlock(block, p)));
    if (block.empty()) blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(b));
  }

  // ---- changes

  // Holds e for its account unless the held entry is as new; true when an
  // entry before position `watch` entered, left or moved.
  bool Put(const RankEntry& e, int32_t watch) {
    uint32_t slot = Find(e.accountId);
    bool touched = false;
    if (slot != kNone) {
      if (slots[slot].seq >= e.seq) return false;
      touched = watch > 0 && CountBefore(ProbeOf(slot)) < watch;
      Erase(slot);
      slots[slot].value = e.value;
      slots[slot].seq = e.seq;
    } else {
      slot = AddAccount(e.accountId, e.value, e.seq);
      if (slot == kNone) return false;
    }
    Insert(slot);
    return touched || (watch > 0 && CountBefore(ProbeOf(slot)) < watch);
  }
  bool Drop(std::string_view accountId, int32_t watch) {
    uint32_t slot = Find(accountId);
    if (slot == kNone) return false;
    bool touched = watch > 0 && CountBefore(ProbeOf(slot)) < watch;
    Erase(slot);
    DropAccount(slot);
    return touched;
  }
  // A load: the newest entry of each account in its slot, not yet ordered.
  void Take(const RankEntry& e) {
    uint32_t slot = Find(e.accountId);
    if (slot == kNone) {
      AddAccount(e.accountId, e.value, e.seq);
    } else if (slots[slot].seq < e.seq) {
      slots[slot].value = e.value;
      slots[slot].seq = e.seq;
    }
  }
  // Orders what Take gathered: one sort, then blocks half full.
  void Order() {
    struct Sorted {
      int32_t value;
      uint32_t slot;
      int64_t seq;
    };
    std::vector<Sorted> all;
    all.reserve(held);
    for (uint32_t t : table)
      if (t != 0) all.push_back(Sorted{slots[t - 1].value, t - 1, slots[t - 1].seq});
    std::sort(all.begin(), all.end(), [&](const Sorted& a, const Sorted& b) {
      if (a.value != b.value) return a.value > b.value;
      if (a.seq != b.seq) return a.seq < b.seq;
      return IdOf(a.slot) < IdOf(b.slot);
    });
    blocks.clear();
    for (size_t i = 0; i < all.size(); i += kLoadedBlock) {
      std::vector<uint32_t> block;
      block.reserve(std::min(kLoadedBlock, all.size() - i));
      for (size_t j = i; j < std::min(all.size(), i + kLoadedBlock); ++j) block.push_back(all[j].slot);
      blocks.push_back(std::move(block));
    }
  }

  RankEntry EntryOf(uint32_t slot) const {
    return RankEntry{std::string(IdOf(slot)), slots[slot].value, slots[slot].seq};
  }
  size_t bytes() const {
    size_t n = slots.bytes() + ids.bytes() + table.capacity() * sizeof(uint32_t) +
               free.capacity() * sizeof(uint32_t) + blocks.capacity() * sizeof(blocks[0]);
    for (const auto& b : blocks) n += b.capacity() * sizeof(uint32_t);
    return n;
  }
};

MemoryRankIndex::MemoryRankIndex(int32_t watch) : board_(std::make_unique<Board>()), watch_(watch) {}
MemoryRankIndex::~MemoryRankIndex() = default;

void MemoryRankIndex::Replace(std::unique_ptr<Board> fresh) {
  fresh->Order();
  std::unique_lock lock(mutex_);
  // Values applied while the snapshot was read stay when they are newer.
  for (uint32_t t : board_->table)
    if (t != 0) fresh->Put(board_->EntryOf(t - 1), -1);
  board_ = std::move(fresh);
  ++topChanges_;
}

void MemoryRankIndex::Load(const std::vector<RankEntry>& entries) {
  auto fresh = std::make_unique<Board>();
  for (const auto& e : entries) fresh->Take(e);
  Replace(std::move(fresh));
}

void MemoryRankIndex::RebuildEach(const EntryReader& read) {
  auto fresh = std::make_unique<Board>();
  read([&](const RankEntry& e) { fresh->Take(e); });
  Replace(std::move(fresh));
}

void MemoryRankIndex::Set(const RankEntry& e) {
  std::unique_lock lock(mutex_);
  if (board_->Put(e, watch_)) ++topChanges_;
}

void MemoryRankIndex::Remove(std::string_view accountId) {
  std::unique_lock lock(mutex_);
  if (board_->Drop(accountId, watch_)) ++topChanges_;
}

std::optional<int32_t> MemoryRankIndex::Position(std::string_view accountId) const {
  std::shared_lock lock(mutex_);
  uint32_t slot = board_->Find(accountId);
  if (slot == kNone) return std::nullopt;
  return board_->CountBefore(board_->ProbeOf(slot));
}

int32_t MemoryRankIndex::CountBefore(const RankEntry& e) const {
  std::shared_lock lock(mutex_);
  return board_->CountBefore(Board::ProbeOf(e));
}

std::vector<RankEntry> MemoryRankIndex::Range(int32_t start, int32_t count) const {
  std::vector<RankEntry> out;
  if (start < 0 || count <= 0) return out;
  std::shared_lock lock(mutex_);
  const auto& blocks = board_->blocks;
  size_t b = 0;
  size_t skip = static_cast<size_t>(start);
  while (b < blocks.size() && skip >= blocks[b].size()) skip -= blocks[b++].size();
  for (; b < blocks.size() && static_cast<int32_t>(out.size()) < count; ++b, skip = 0)
    for (size_t i = skip; i < blocks[b].size() && static_cast<int32_t>(out.size()) < count; ++i)
      out.push_back(board_->EntryOf(blocks[b][i]));
  return out;
}

int32_t MemoryRankIndex::Size() const {
  std::shared_lock lock(mutex_);
  return static_cast<int32_t>(board_->held);
}

void MemoryRankIndex::TouchTop() {
  std::unique_lock lock(mutex_);
  ++topChanges_;
}

uint64_t MemoryRankIndex::TopChanges() const {
  std::shared_lock lock(mutex_);
  return topChanges_;
}

size_t MemoryRankIndex::HeldBytes() const {
  std::shared_lock lock(mutex_);
  return board_->bytes();
}

}  // namespace chroma::server::rank
