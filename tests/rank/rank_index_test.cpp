// One suite over every rank index kind: each case runs on every kind and
// checks positions and pages against a brute-force count over the same
// entries. The Redis kind runs when CHROMA_TEST_REDIS names a Redis
// ("host:port" or a unix socket path; .ci/run starts one), each case under
// a key prefix of its own; it is skipped without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "RedisFixture.h"
#include "server/rank/MemoryRankIndex.h"
#include "server/rank/redis/RedisRankIndex.h"

namespace chroma::server::rank {
namespace {

constexpr int32_t kWatch = 10;

struct Kind {
  std::string name;
  std::function<std::unique_ptr<RankIndex>()> make;  // null index: kind not available here
};

std::vector<Kind> Kinds() {
  return {{"memory", [] { return std::make_unique<MemoryRankIndex>(kWatch); }},
          {"redis", []() -> std::unique_ptr<RankIndex> {
             auto settings = testing::TestRedis();
             if (!settings) return nullptr;
             return std::make_unique<RedisRankIndex>(*settings, kWatch);
           }}};
}

// The entries held per account, and the answers counted the slow way.
class BruteForce {
 public:
  void Set(const RankEntry& e) {
    auto it = held_.find(e.accountId);
    if (it != held_.end() && it->second.seq >= e.seq) return;
    held_[e.accountId] = e;
  }
  std::vector<RankEntry> Sorted() const {
    std::vector<RankEntry> all;
    for (const auto& [id, e] : held_) all.push_back(e);
    std::sort(all.begin(), all.end(), Before);
    return all;
  }
  std::optional<int32_t> Position(const std::string& id) const {
    auto it = held_.find(id);
    if (it == held_.end()) return std::nullopt;
    return CountBefore(it->second);
  }
  int32_t CountBefore(const RankEntry& e) const {
    int32_t n = 0;
    for (const auto& [id, other] : held_) n += Before(other, e);
    return n;
  }
  const std::map<std::string, RankEntry>& held() const { return held_; }
  void Remove(const std::string& id) { held_.erase(id); }

 private:
  std::map<std::string, RankEntry> held_;
};

std::string Id(int i) { return "P" + std::to_string(i); }

void ExpectSame(const RankIndex& index, const BruteForce& truth, std::mt19937& random) {
  auto sorted = truth.Sorted();
  ASSERT_EQ(index.Size(), static_cast<int32_t>(sorted.size()));
  for (const auto& [id, e] : truth.held()) ASSERT_EQ(index.Position(id), truth.Position(id)) << id;
  // Pages at the top, inside, across the end and past it.
  int32_t n = static_cast<int32_t>(sorted.size());
  std::vector<std::pair<int32_t, int32_t>> pages = {{0, 100}, {0, 1}, {n / 2, 7}, {std::max(0, n - 3), 10}, {n, 5}};
  for (int i = 0; i < 5; ++i) pages.push_back({static_cast<int32_t>(random() % (n + 1)), 1 + static_cast<int32_t>(random() % 50)});
  for (auto [start, count] : pages) {
    auto page = index.Range(start, count);
    int32_t expected = std::clamp(n - start, 0, count);
    ASSERT_EQ(static_cast<int32_t>(page.size()), expected) << start << "+" << count;
    for (int32_t i = 0; i < expected; ++i) {
      EXPECT_EQ(page[i].accountId, sorted[start + i].accountId) << "position " << start + i;
      EXPECT_EQ(page[i].value, sorted[start + i].value);
    }
  }
  // Pages around players at the top, inside and at the end, of every size
  // a caller asks for.
  if (n > 0) {
    for (const auto& id : {sorted.front().accountId, sorted[n / 3].accountId, sorted.back().accountId}) {
      for (int32_t count : {1, 2, 10, 100}) {
        auto page = index.Around(id, count);
        ASSERT_TRUE(page.has_value()) << id;
        int32_t start = std::max(0, *truth.Position(id) - (count - 1) / 2);
        EXPECT_EQ(page->start, start) << id << " " << count;
        ASSERT_EQ(static_cast<int32_t>(page->entries.size()), std::clamp(n - start, 0, count)) << id << " " << count;
        for (size_t i = 0; i < page->entries.size(); ++i)
          EXPECT_EQ(page->entries[i].accountId, sorted[start + i].accountId) << id << " " << count;
      }
    }
  }
  EXPECT_FALSE(index.Around("nobody", 10).has_value());
  // The place of a value not held yet.
  for (int i = 0; i < 20; ++i) {
    RankEntry probe{"probe", static_cast<int32_t>(random() % 60), static_cast<int64_t>(random() % 5000)};
    EXPECT_EQ(index.CountBefore(probe), truth.CountBefore(probe));
  }
}

class RankSuite : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    index_ = GetParam().make();
    if (!index_) GTEST_SKIP() << GetParam().name << " is not available here (set CHROMA_TEST_REDIS)";
  }
  std::unique_ptr<RankIndex> index_;
};

// Values from a narrow range, so most entries tie on value and the order
// rests on arrival; improvements arrive in random account order.
TEST_P(RankSuite, PositionsAndPagesMatchACountOverRandomEntries) {
  std::mt19937 random(7);
  BruteForce truth;
  int64_t seq = 0;
  std::vector<RankEntry> loaded;
  for (int i = 0; i < 400; ++i) {
    RankEntry e{Id(i), static_cast<int32_t>(random() % 40), ++seq};
    loaded.push_back(e);
    truth.Set(e);
  }
  std::shuffle(loaded.begin(), loaded.end(), random);
  index_->Load(loaded);
  ExpectSame(*index_, truth, random);

  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      int account = static_cast<int>(random() % 500);  // new accounts too
      if (random() % 10 == 0) {  // an erased account leaves the board
        truth.Remove(Id(account));
        index_->Remove(Id(account));
        continue;
      }
      auto held = truth.held().find(Id(account));
      int32_t base = held == truth.held().end() ? 0 : held->second.value;
      RankEntry e{Id(account), base + static_cast<int32_t>(random() % 5), ++seq};
      truth.Set(e);
      index_->Set(e);
    }
    ExpectSame(*index_, truth, random);
  }
}

// Writers apply committed values in any order, and a load of an older
// snapshot may finish after them: the newest value by arrival stays.
TEST_P(RankSuite, TheNewestArrivalWinsWhateverTheOrderOfApplying) {
  index_->Set({"A", 50, 10});
  index_->Set({"A", 20, 5});  // an older write applied late
  index_->Set({"B", 50, 3});
  index_->Load({{"A", 10, 1}, {"B", 40, 2}, {"C", 30, 4}});
  EXPECT_EQ(index_->Size(), 3);
  auto page = index_->Range(0, 10);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].accountId, "B");  // 50 reached first
  EXPECT_EQ(page[1].accountId, "A");
  EXPECT_EQ(page[1].value, 50);
  EXPECT_EQ(page[2].accountId, "C");
  EXPECT_EQ(index_->Position("D"), std::nullopt);
}

TEST_P(RankSuite, OutOfRangePagesAreEmpty) {
  index_->Load({{"A", 1, 1}, {"B", 2, 2}});
  EXPECT_TRUE(index_->Range(2, 5).empty());
  EXPECT_TRUE(index_->Range(-1, 5).empty());
  EXPECT_TRUE(index_->Range(0, 0).empty());
  EXPECT_EQ(index_->Range(1, 100).size(), 1u);
}

// The top list may be cached for as long as TopChanges stays: every change
// that moves an entry in or out of the first kWatch places must move it.
TEST_P(RankSuite, TopChangesCountsEveryChangeOfTheWatchedTop) {
  std::vector<RankEntry> entries;
  for (int i = 0; i < 50; ++i) entries.push_back({Id(i), 1000 - i * 10, i + 1});  // P0 first
  index_->Load(entries);
  struct Case {
    const char* what;
    RankEntry entry;
    bool moves;
  };
  const Case cases[] = {
      {"a change far below the top", {Id(40), 1000 - 40 * 10 + 5, 100}, false},
      {"a new account far below", {"new-low", 1, 101}, false},
      {"an entry rising into the top", {Id(30), 995, 102}, true},
      {"a new account at the head", {"new-high", 5000, 103}, true},
      {"an entry inside the top moving up", {Id(5), 2000, 104}, true},
      {"a stale write to a top entry", {Id(1), 9999, 2}, false},
  };
  for (const auto& c : cases) {
    auto before = index_->TopChanges();
    auto topBefore = index_->Range(0, kWatch);
    index_->Set(c.entry);
    auto topAfter = index_->Range(0, kWatch);
    bool changed = index_->TopChanges() != before;
    EXPECT_EQ(changed, c.moves) << c.what;
    // Never a top that changed under an unchanged count.
    if (!changed) {
      ASSERT_EQ(topBefore.size(), topAfter.size()) << c.what;
      for (size_t i = 0; i < topBefore.size(); ++i) EXPECT_EQ(topBefore[i].accountId, topAfter[i].accountId) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RankSuite, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace chroma::server::rank
