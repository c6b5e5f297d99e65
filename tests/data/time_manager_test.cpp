/*
 * Tests the server-based clock and the daily reward rules that depend on it. The clock is given a
 * server time once and then advances with real time; the reward checks count whole days between
 * the last claim and that clock. DailyChecks fixes the clock at now_, so each test only chooses
 * claim lists and a stamp relative to it. The closing test makes sure a single clock survives
 * scene changes.
 */
#include <gtest/gtest.h>

#include "DataFixture.h"
#include "game/platform/Time.h"

namespace chroma::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST_F(DataTest, ClockAdvancesWithRealTimeFromTheServerTime) {
  // These three seconds must not be added to the server time, so the clock has to count from
  // Init() and not from process start.
  AdvanceReal(3.0f);  // the process ran a while before sign-in
  auto* clock = TimeManager::Instance();
  clock->Init(At("2026-12-22T10:00:00Z"));
  EXPECT_EQ(clock->currentTime(), At("2026-12-22T10:00:00Z"));
  Time::timeScale(0.0f);  // a paused game does not stop the clock
  AdvanceReal(90.5f);
  EXPECT_EQ(clock->currentTime(), At("2026-12-22T10:01:30.500Z"));
  Time::timeScale(1.0f);
}

TEST(WholeDays, TruncatesTowardZero) {
  const auto base = At("2026-12-22T00:00:00Z");
  struct Case {
    protocol::DateTime to;
    int64_t days;
  };
  // The negative rows tell truncation from rounding down: -25 hours gives -1 and -23 hours gives
  // 0, where rounding down would give -2 and -1.
  const Case cases[] = {
      {base + hours(23) + minutes(59), 0}, {base + hours(24), 1},  {base + hours(47), 1},
      {base - hours(25), -1},              {base - hours(23), 0},  {base, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeManager::WholeDays(base, c.to), c.days) << protocol::FormatDateTime(c.to);
  // The "never claimed" stamp is far enough back for any clock.
  EXPECT_GT(TimeManager::WholeDays(protocol::EarliestDateTime(), base), 700000);
}

class DailyChecks : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    TimeManager::Instance()->Init(now_);
  }
  // Replaces the whole progress record: claimed days, claimed bonuses and the time of the last
  // claim. In both lists the position is the day and 1 means claimed.
  void Progress(std::vector<int32_t> day, std::vector<int32_t> ad, protocol::DateTime time) {
    dm()->userDailyRewardData = {std::move(day), std::move(ad), time};
  }
  const protocol::DateTime now_ = At("2026-12-22T10:00:00Z");
};

TEST_F(DailyChecks, RewardBecomesClaimableAtTwentyFourHours) {
  // One minute short of a day counts as zero whole days. While nothing is due, CheckDailyDay()
  // names the day last claimed, here 0; once a claim is due it names the day to claim, here 1.
  Progress({1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, now_ - hours(23) - minutes(59));
  EXPECT_FALSE(dm()->CheckDailyReward());
  EXPECT_EQ(dm()->CheckDailyDay(), 0);
  Progress({1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, now_ - hours(24));
  EXPECT_TRUE(dm()->CheckDailyReward());
  EXPECT_FALSE(dm()->CheckDailyRewardAD());
  EXPECT_EQ(dm()->CheckDailyDay(), 1);
}

TEST_F(DailyChecks, NeverClaimedCanClaimDayZeroAtOnce) {
  // An empty payload leaves the account with the "never claimed" stamp, so day 0 is due without
  // waiting.
  dm()->InitUserData("ACC1", protocol::SignInPayload{});
  EXPECT_TRUE(dm()->CheckDailyReward());
  EXPECT_EQ(dm()->CheckDailyDay(), 0);
  EXPECT_FALSE(dm()->CheckDailyRewardAD());
}

TEST_F(DailyChecks, AfterTodaysClaimTheBonusIsDueUntilClaimed) {
  // Days 0 and 1 are claimed but only bonus 0 is, so the bonus for day 1 is open. Claiming it
  // closes the offer without moving the day on.
  Progress({1, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, now_);
  EXPECT_FALSE(dm()->CheckDailyReward());
  EXPECT_EQ(dm()->CheckDailyDay(), 1);
  EXPECT_TRUE(dm()->CheckDailyRewardAD());
  Progress({1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, now_);
  EXPECT_FALSE(dm()->CheckDailyRewardAD());
  EXPECT_EQ(dm()->CheckDailyDay(), 1);
}

TEST_F(DailyChecks, FullCycleClaimableStartsAtDayZero) {
  // Thirty hours make one whole day, and with no unclaimed day left the cycle wraps to 0 instead
  // of running past the list.
  Progress({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, now_ - hours(30));
  EXPECT_TRUE(dm()->CheckDailyReward());
  EXPECT_EQ(dm()->CheckDailyDay(), 0);
}

TEST_F(DailyChecks, NothingClaimedYetAndNotDueOffersNoBonus) {
  // A stamp without any claimed day (server wrote the time only).
  Progress({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, now_);
  EXPECT_FALSE(dm()->CheckDailyRewardAD());
  EXPECT_EQ(dm()->CheckDailyDay(), 0);
  // Three claims put the current day at 2, which the empty bonus list doesn't have. The check has
  // to answer false rather than read beyond the end.
  Progress({1, 1, 1}, {}, now_);  // bonus list shorter than the claims
  EXPECT_FALSE(dm()->CheckDailyRewardAD());
}

TEST_F(DataTest, ClockIsKeptAcrossSceneLoads) {
  // The other scene builds nothing, so a clock found after the load must have been carried over.
  SceneManager::Register("Other", [](Scene&) {});
  SceneObject::Create("Clock")->AddComponent<TimeManager>();
  Engine::Get().Tick(1.0f / 60);
  TimeManager::Instance()->Init(At("2026-12-22T10:00:00Z"));
  auto* first = TimeManager::Instance();
  SceneManager::LoadSceneNow("Other");
  SceneObject::Create("Clock2")->AddComponent<TimeManager>();  // a second copy removes itself
  // The duplicate is counted only after a tick, which gives it the chance to remove itself.
  Engine::Get().Tick(1.0f / 60);
  EXPECT_EQ(TimeManager::Instance(), first);
  EXPECT_EQ(Engine::Get().FindObjectsOfType<TimeManager>().size(), 1u);
}

}  // namespace
}  // namespace chroma::testing
