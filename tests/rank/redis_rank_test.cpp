// What only the Redis rank index has: the packed score at the edges of its
// range, entries it refuses, a Redis that lost its data or stopped
// answering, rebuilds that meet live writes, and deployments that share
// one Redis under their own key prefixes.
#include <gtest/gtest.h>

#include <algorithm>

#include "RedisFixture.h"
#include "server/rank/redis/RedisRankIndex.h"

namespace chroma::server::rank {
namespace {

using testing::OwnRedis;
using testing::RedisCommand;
using testing::TestRedis;

constexpr int32_t kMax = RedisRankIndex::kMaxValue;
constexpr int64_t kMaxSeq = RedisRankIndex::kMaxSeq;

class RedisRank : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = TestRedis();
    if (!s) GTEST_SKIP() << "CHROMA_TEST_REDIS is not set";
    settings_ = *s;
    index_ = std::make_unique<RedisRankIndex>(settings_, 10);
  }
  RedisSettings settings_;
  std::unique_ptr<RedisRankIndex> index_;
};

std::vector<std::string> Ids(const std::vector<RankEntry>& page) {
  std::vector<std::string> ids;
  for (const auto& e : page) ids.push_back(e.accountId);
  return ids;
}

// The ends of both packed fields and ties on both: the set's order and the
// values and arrivals read back are the exact ones.
TEST_F(RedisRank, TheEdgesOfThePackedScoreKeepTheirOrderAndReadBackExactly) {
  std::vector<RankEntry> entries = {
      {"top", kMax, 0},          {"top-late", kMax, kMaxSeq}, {"zero-first", 0, 0},   {"zero-last", 0, kMaxSeq},
      {"b-tie", 1000, 77},       {"a-tie", 1000, 77},         {"mid", 1000, 76},      {"just-below", kMax - 1, 0},
      {"high-seq", 1, kMaxSeq - 1},
  };
  index_->Load(entries);
  auto sorted = entries;
  std::sort(sorted.begin(), sorted.end(), Before);
  auto page = index_->Range(0, 20);
  EXPECT_EQ(Ids(page), Ids(sorted));
  for (size_t i = 0; i < page.size() && i < sorted.size(); ++i) {
    EXPECT_EQ(page[i].value, sorted[i].value) << sorted[i].accountId;
    EXPECT_EQ(page[i].seq, sorted[i].seq) << sorted[i].accountId;
    EXPECT_EQ(index_->Position(sorted[i].accountId), static_cast<int32_t>(i));
    EXPECT_EQ(index_->CountBefore(sorted[i]), static_cast<int32_t>(i));
  }
}

TEST_F(RedisRank, EntriesOutsideThePackedRangeAreRefusedAndChangeNothing) {
  index_->Load({{"A", 5, 1}});
  const RankEntry outside[] = {{"X", kMax + 1, 1}, {"X", -1, 1}, {"X", 5, kMaxSeq + 1}, {"X", 5, -1}};
  for (const auto& e : outside) {
    EXPECT_THROW(index_->CountBefore(e), RankError) << e.value << "/" << e.seq;
    EXPECT_THROW(index_->Load({{"B", 1, 1}, e}), RankError) << e.value << "/" << e.seq;
    index_->Set(e);  // after a commit: logged and counted, never thrown
  }
  EXPECT_EQ(Ids(index_->Range(0, 10)), std::vector<std::string>{"A"});
  EXPECT_GE(index_->Failures(), 4u);
  EXPECT_EQ(index_->Problem(), std::nullopt);  // the refused loads left no lock behind
  index_->Load({{"B", 1, 1}});
}

// A Redis that lost its data answers "not built", never an empty board;
// a rebuild restores it.
TEST_F(RedisRank, AFlushedRedisAnswersNotBuiltUntilRebuilt) {
  index_->Load({{"A", 5, 1}, {"B", 7, 2}});
  for (const char* key : {"rank", "rank:built", "rank:top"}) RedisCommand(settings_, {"DEL", settings_.keyPrefix + key});
  EXPECT_FALSE(index_->Built());
  ASSERT_TRUE(index_->Problem().has_value());
  EXPECT_NE(index_->Problem()->find("reindex"), std::string::npos);
  EXPECT_THROW(index_->Position("A"), RankError);
  EXPECT_THROW(index_->Range(0, 10), RankError);
  EXPECT_THROW(index_->TopChanges(), RankError);
  EXPECT_THROW(index_->CountBefore({"C", 1, 3}), RankError);
  index_->Rebuild([] { return std::vector<RankEntry>{{"A", 5, 1}, {"B", 7, 2}}; });
  EXPECT_TRUE(index_->Built());
  EXPECT_EQ(Ids(index_->Range(0, 10)), (std::vector<std::string>{"B", "A"}));
}

// Writes that land while the snapshot is read (committed after it began)
// reach the new set; a second rebuild meanwhile is refused; what the old set
// held besides the snapshot is gone once the new one replaces it.
TEST_F(RedisRank, ARebuildTakesTheWritesMadeWhileItReadsTheStore) {
  index_->Load({{"stale", 900, 1}, {"A", 10, 2}, {"B", 20, 3}});
  RedisRankIndex other(settings_, 10);  // another process
  auto before = index_->TopChanges();
  index_->Rebuild([&] {
    std::vector<RankEntry> snapshot = {{"A", 10, 2}, {"B", 20, 3}, {"C", 30, 4}};
    EXPECT_THROW(other.Rebuild([] { return std::vector<RankEntry>{}; }), RankError);
    other.Set({"A", 50, 5});  // newer than the snapshot's A
    other.Set({"D", 40, 6});  // an account the snapshot does not hold
    other.Remove("B");        // erased after the snapshot was read
    // The old set keeps answering meanwhile.
    EXPECT_EQ(other.Position("stale"), 0);
    return snapshot;
  });
  EXPECT_EQ(Ids(other.Range(0, 10)), (std::vector<std::string>{"A", "D", "C"}));
  EXPECT_EQ(other.Range(0, 1)[0].value, 50);
  EXPECT_NE(index_->TopChanges(), before);
  EXPECT_EQ(RedisCommand(settings_, {"EXISTS", settings_.keyPrefix + "rank:next", settings_.keyPrefix + "rank:rebuild",
                                     settings_.keyPrefix + "rank:gone"}),
            "0");
}

TEST_F(RedisRank, DeploymentsUnderOtherKeyPrefixesDoNotMeet) {
  auto otherSettings = *TestRedis();
  RedisRankIndex other(otherSettings, 10);
  index_->Load({{"A", 5, 1}});
  other.Load({{"B", 6, 2}, {"C", 7, 3}});
  other.Set({"A", 100, 4});
  EXPECT_EQ(Ids(index_->Range(0, 10)), std::vector<std::string>{"A"});
  EXPECT_EQ(index_->Range(0, 1)[0].value, 5);
  EXPECT_EQ(other.Size(), 3);
}

// A Redis that stops: reads fail with RankError, a write made after the
// store's commit is kept and lands once Redis answers again.
TEST(RedisRankOutage, ReadsFailAndWritesWaitUntilRedisAnswersAgain) {
  OwnRedis redis;
  if (!redis.started()) GTEST_SKIP() << "redis-server is not installed";
  RedisRankIndex index(redis.settings(), 10);
  index.Load({{"A", 5, 1}});
  redis.Stop();
  EXPECT_THROW(index.Position("A"), RankError);
  EXPECT_THROW(index.Size(), RankError);
  ASSERT_TRUE(index.Problem().has_value());
  index.Set({"B", 9, 2});
  index.Set({"B", 7, 1});  // older: the kept write stays the newest
  EXPECT_EQ(index.Pending(), 1u);
  auto failures = index.Failures();
  EXPECT_GT(failures, 0u);
  ASSERT_TRUE(redis.Start());  // a new, empty Redis: no persistence
  index.Load({{"A", 5, 1}});
  EXPECT_EQ(index.Pending(), 0u);
  auto page = index.Range(0, 10);
  EXPECT_EQ(Ids(page), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(page[0].value, 9);
}

TEST(RedisRankOutage, AWrongPasswordIsRefusedWithoutNamingIt) {
  OwnRedis redis;
  if (!redis.started()) GTEST_SKIP() << "redis-server is not installed";
  auto settings = redis.settings();
  RedisCommand(settings, {"CONFIG", "SET", "requirepass", "right-secret"});
  settings.password = "wrong-secret";
  RedisRankIndex index(settings, 10);
  try {
    index.Size();
    FAIL() << "a wrong password was taken";
  } catch (const RankError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("refused"), std::string::npos) << what;
    EXPECT_EQ(what.find("secret"), std::string::npos) << what;
  }
  settings.password = "right-secret";
  RedisRankIndex signedIn(settings, 10);
  signedIn.Load({{"A", 1, 1}});
  EXPECT_EQ(signedIn.Size(), 1);
}

}  // namespace
}  // namespace chroma::server::rank
