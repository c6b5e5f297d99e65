// The rules of a run, in ticks: start, steps, HP and its drain, the fevers,
// coins, death, the continue and what the run counts toward the missions.
#include <gtest/gtest.h>

#include "runcore/RunCore.h"
#include "tests/runcore/Bot.h"

namespace chroma::runcore {
namespace {

// The front tile's colour, and another one.
int Right(const RunCore& c) { return c.front().colour; }
int Wrong(const RunCore& c) { return (c.front().colour + 1) % kColours; }

// `n` right steps, one a tick.
void StepsRight(RunCore& c, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(c.Step(Right(c)).correct);
    c.Advance(1);
  }
}

TEST(RunRules, StartIsReadyWithTenTilesAndNoDrainBeforeTheFirstStep) {
  RunCore c({.seed = 9});
  EXPECT_EQ(c.state(), eGameState::GameReady);
  EXPECT_EQ(c.hp(), kHpOne / 2);
  EXPECT_EQ(c.selectIndex(), 2);
  ASSERT_EQ(c.waitingCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.waiting(i).index, i);
  EXPECT_EQ(c.tileIndex(), 10);
  c.Advance(5000);
  EXPECT_EQ(c.tick(), 5000u);
  EXPECT_EQ(c.hp(), kHpOne / 2);
  EXPECT_EQ(c.state(), eGameState::GameReady);

  // The first tap is a full step and starts the run.
  const Tile first = c.front();
  const StepResult r = c.Step(first.colour);
  EXPECT_TRUE(r.correct);
  EXPECT_EQ(r.stepped, first);
  EXPECT_EQ(r.added.index, 10);
  EXPECT_EQ(c.state(), eGameState::GameIng);
  EXPECT_EQ(c.score(), 1);
  EXPECT_EQ(c.playerIndex(), 1);
  EXPECT_EQ(c.front().index, 1);
  EXPECT_EQ(c.waitingCount(), 10);
}

TEST(RunRules, DrainFollowsTheScoreTable) {
  // HP units a tick; a full gauge is 60000, so 100 a tick is 0.10 a second.
  const struct {
    int score;
    int32_t perTick;
  } cases[] = {{0, 100},   {99, 100},  {149, 100}, {150, 120}, {199, 120}, {200, 140},
               {800, 380}, {849, 380}, {850, 400}, {10000, 400}};
  for (const auto& c : cases) EXPECT_EQ(RunCore::DrainPerTick(c.score), c.perTick) << "score " << c.score;
}

TEST(RunRules, HpRunsOutAtAnExactTickAndTheDecisionComesASecondLater) {
  RunCore c({.seed = 3});
  ASSERT_TRUE(c.Step(Right(c)).correct);
  // 0.5 + 0.1 = 36000 units, 100 a tick: empty after the 360th tick.
  EXPECT_EQ(c.hp(), 36000);
  c.AdvanceTo(359);
  EXPECT_EQ(c.phase(), Phase::Playing);
  EXPECT_EQ(c.hp(), 100);
  c.AdvanceTo(360);
  EXPECT_EQ(c.phase(), Phase::Dying);
  EXPECT_EQ(c.hp(), 0);
  EXPECT_EQ(c.Step(Right(c)).refusal, Refusal::NotNow);
  EXPECT_EQ(c.Continue(ContinueKind::Coins), Refusal::NotNow) << "not before the decision";
  c.AdvanceTo(419);
  EXPECT_EQ(c.phase(), Phase::Dying);
  c.AdvanceTo(420);
  EXPECT_EQ(c.phase(), Phase::AwaitContinue);
  EXPECT_EQ(c.state(), eGameState::GameEnd);
}

TEST(RunRules, RightStepsAddHpUpToAFullGauge) {
  RunCore c({.seed = 4});
  for (int i = 0; i < 8; ++i) {
    const int32_t before = c.hp();
    ASSERT_TRUE(c.Step(Right(c)).correct);
    EXPECT_EQ(c.hp(), std::min(before + kStepHp, kHpOne)) << "step " << i;
    c.Advance(1);
  }
  EXPECT_EQ(c.hp(), kHpOne - 100);
}

TEST(RunRules, AWrongStepTakesTheTileAndEndsThePlayWithoutScoring) {
  RunCore c({.seed = 5});
  StepsRight(c, 3);
  const int32_t hp = c.hp();
  const Tile front = c.front();
  const StepResult r = c.Step(Wrong(c));
  EXPECT_TRUE(r.taken());
  EXPECT_FALSE(r.correct);
  EXPECT_EQ(r.stepped, front);
  EXPECT_EQ(c.phase(), Phase::Dying);
  EXPECT_EQ(c.playerIndex(), 4);
  EXPECT_EQ(c.score(), 3);
  EXPECT_EQ(c.feverScore(), 3);
  EXPECT_EQ(c.hp(), hp);
  EXPECT_EQ(c.front().index, front.index + 1);
}

TEST(RunRules, OneStepATick) {
  RunCore c({.seed = 6});
  ASSERT_TRUE(c.Step(Right(c)).taken());
  EXPECT_EQ(c.Step(Right(c)).refusal, Refusal::SecondStepInTick);
  EXPECT_EQ(c.playerIndex(), 1);
  c.Advance(1);
  EXPECT_TRUE(c.Step(Right(c)).taken());
}

TEST(RunRules, TheThirtiethStepStartsAFeverOfFiveSecondsThatKeepsTheNextFourTiles) {
  RunCore c({.seed = 11});
  StepsRight(c, 29);
  EXPECT_FALSE(c.isFeverMode());
  EXPECT_EQ(c.feverScore(), 29);
  const uint32_t start = c.tick();
  const StepResult r = c.Step(Right(c));
  ASSERT_TRUE(r.feverStarted);
  EXPECT_TRUE(c.isFeverMode());
  EXPECT_EQ(c.fevers(), 1);
  for (int i = 0; i < c.waitingCount(); ++i) EXPECT_TRUE(c.waiting(i).fever) << i;
  // Fever tiles take any colour and do not count toward the next fever.
  c.Advance(1);
  EXPECT_TRUE(c.Step(Wrong(c)).correct);
  EXPECT_EQ(c.feverScore(), 30);
  c.AdvanceTo(start + kFeverTicks - 1);
  EXPECT_TRUE(c.isFeverMode());
  EXPECT_EQ(c.feverTicksLeft(), 1u);
  c.AdvanceTo(start + kFeverTicks);
  EXPECT_FALSE(c.isFeverMode());
  EXPECT_EQ(c.feverScore(), 0);
  const int next = c.playerIndex();
  ASSERT_EQ(c.front().index, next);
  for (int i = 0; i < c.waitingCount(); ++i)
    EXPECT_EQ(c.waiting(i).fever, c.waiting(i).index <= next + 3) << "tile " << c.waiting(i).index;
}

TEST(RunRules, AnItemFeverBeforeTheFirstStepCountsItsTenSecondsFromThatStep) {
  RunCore c({.seed = 12});
  c.Advance(30);
  ASSERT_EQ(c.UseItemFever(ItemFeverKind::Ad), Refusal::None);
  EXPECT_EQ(c.UseItemFever(ItemFeverKind::Ticket), Refusal::AlreadyUsed);
  EXPECT_TRUE(c.isFeverMode());
  c.Advance(1000);
  EXPECT_EQ(c.feverTicksLeft(), kItemFeverTicks);
  const uint32_t first = c.tick();
  // Any colour goes; one step a tick keeps HP up for the whole fever.
  for (uint32_t t = first; t < first + kItemFeverTicks - 1; ++t) {
    ASSERT_TRUE(c.Step(0).correct);
    c.Advance(1);
  }
  EXPECT_TRUE(c.isFeverMode());
  c.AdvanceTo(first + kItemFeverTicks);
  EXPECT_FALSE(c.isFeverMode());
  EXPECT_EQ(c.fevers(), 1) << "fever tiles never fill the gauge";
}

TEST(RunRules, TheFeverItemServesOnlyBeforeTheFirstStep) {
  RunCore c({.seed = 13});
  ASSERT_TRUE(c.Step(Right(c)).taken());
  EXPECT_EQ(c.UseItemFever(ItemFeverKind::Ticket), Refusal::NotNow);
  EXPECT_FALSE(c.isFeverMode());
  EXPECT_EQ(RunCore().UseItemFever(ItemFeverKind::Ticket), Refusal::NoRun);
}

TEST(RunRules, CoinTilesPayOneOrTwoWithTheAdFreeEntitlementAndNothingWhenWrong) {
  for (const bool adFree : {false, true}) {
    SCOPED_TRACE(adFree ? "ad-free" : "with ads");
    RunCore c({.seed = 21, .adFree = adFree});
    int wrongOnCoin = 0;
    while (c.coins() == 0 && c.playerIndex() < 200) {
      if (c.front().coin && !c.front().fever && wrongOnCoin == 0) {
        // A wrong colour on a coin tile: no coin. Then the same tile again, in a fresh run.
        RunCore again = c;
        EXPECT_FALSE(again.Step(Wrong(again)).correct);
        EXPECT_EQ(again.coins(), 0);
        ++wrongOnCoin;
      }
      const StepResult r = c.Step(Right(c));
      ASSERT_TRUE(r.correct);
      EXPECT_EQ(r.coinsGained, r.stepped.coin ? (adFree ? 2 : 1) : 0);
      c.Advance(1);
    }
    EXPECT_EQ(c.coins(), adFree ? 2 : 1);
    EXPECT_EQ(wrongOnCoin, 1);
  }
}

TEST(RunRules, AboutOneTileInTenCarriesACoinAndTileNinetyNineNever) {
  int tiles = 0, coins = 0;
  for (uint64_t seed : {1u, 2u, 3u}) {
    RunCore c({.seed = seed});
    for (int i = 0; i < 3000; ++i) {
      const StepResult r = c.Step(Right(c));
      ASSERT_TRUE(r.correct);
      if (r.stepped.index % 100 == 99) {
        EXPECT_FALSE(r.stepped.coin) << "tile " << r.stepped.index;
      }
      ++tiles;
      coins += r.stepped.coin;
      c.Advance(1);
    }
  }
  EXPECT_GT(coins, tiles / 10 - tiles / 50);
  EXPECT_LT(coins, tiles / 10 + tiles / 50);
}

TEST(RunRules, TheContinueServesOnceAndTheSecondDeathEndsAtItsDecision) {
  RunCore c({.seed = 31});
  StepsRight(c, 5);
  const Tile next = [&] {
    c.Step(Wrong(c));
    return c.front();
  }();
  c.Advance(kContinueDelayTicks);
  ASSERT_EQ(c.phase(), Phase::AwaitContinue);
  c.Advance(200);  // the popup may stay open a while
  ASSERT_EQ(c.Continue(ContinueKind::Coins), Refusal::None);
  EXPECT_EQ(c.state(), eGameState::GameReady);
  EXPECT_TRUE(c.isRevive());
  EXPECT_EQ(c.hp(), kHpOne);
  EXPECT_EQ(c.score(), 5);
  EXPECT_EQ(c.playerIndex(), 6);
  EXPECT_EQ(c.front(), next);
  // No drain until the next step.
  c.Advance(100);
  EXPECT_EQ(c.hp(), kHpOne);
  ASSERT_TRUE(c.Step(Right(c)).correct);
  EXPECT_EQ(c.score(), 6);
  c.Advance(1);
  c.Step(Wrong(c));
  const uint32_t death = c.tick();
  c.Advance(kContinueDelayTicks);
  EXPECT_EQ(c.phase(), Phase::Ended);
  EXPECT_EQ(c.endedAt(), death + kContinueDelayTicks);
  EXPECT_EQ(c.Continue(ContinueKind::Ad), Refusal::NoRun);
  EXPECT_EQ(c.Select(0), Refusal::NoRun);
  const RunOutcome o = c.outcome();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.continueUsed, ContinueKind::Coins);
  EXPECT_EQ(o.score, 6);
  EXPECT_EQ(o.steps, 8);
  EXPECT_EQ(o.missions, (MissionCounts{.play = 1, .score = 6, .fever = 0}));
}

TEST(RunRules, ADeclinedContinueEndsTheRunAtOnce) {
  RunCore c({.seed = 32});
  StepsRight(c, 2);
  c.Step(Wrong(c));
  EXPECT_EQ(c.Decline(), Refusal::NotNow);
  c.Advance(kContinueDelayTicks + 50);
  const uint32_t at = c.tick();
  ASSERT_EQ(c.Decline(), Refusal::None);
  EXPECT_EQ(c.phase(), Phase::Ended);
  EXPECT_EQ(c.endedAt(), at);
  EXPECT_EQ(c.record().endTick, at);
  EXPECT_EQ(c.outcome().continueUsed, ContinueKind::None);
}

// Every tile is a fever tile while a fever lasts, so a death in one comes
// from HP: an item fever (600 ticks) outlasts the 360 ticks of HP after the
// first step.
TEST(RunRules, TheDecisionStopsAFeverAndAContinueClearsItKeepingTheNextFourTiles) {
  RunCore c({.seed = 33});
  ASSERT_EQ(c.UseItemFever(ItemFeverKind::Ticket), Refusal::None);
  ASSERT_TRUE(c.Step(Wrong(c)).correct);
  c.AdvanceTo(360);
  ASSERT_EQ(c.phase(), Phase::Dying);
  EXPECT_EQ(c.feverTicksLeft(), kItemFeverTicks - 360) << "the timer runs on during the death's second";
  c.AdvanceTo(420);
  ASSERT_EQ(c.phase(), Phase::AwaitContinue);
  c.AdvanceTo(2000);
  EXPECT_TRUE(c.isFeverMode());
  // Counted through tick 419: the decision comes first in its tick.
  EXPECT_EQ(c.feverTicksLeft(), kItemFeverTicks - 419) << "stopped at the decision";
  ASSERT_EQ(c.Continue(ContinueKind::Ad), Refusal::None);
  EXPECT_FALSE(c.isFeverMode());
  EXPECT_EQ(c.feverScore(), 0);
  const int next = c.playerIndex();
  for (int i = 0; i < c.waitingCount(); ++i)
    EXPECT_EQ(c.waiting(i).fever, c.waiting(i).index <= next + 3) << "tile " << c.waiting(i).index;
  // The kept four take any colour; the fifth wants its own.
  for (int i = 0; i < 4; ++i) {
    c.Advance(1);
    ASSERT_TRUE(c.Step(Wrong(c)).correct) << i;
  }
  c.Advance(1);
  EXPECT_FALSE(c.Step(Wrong(c)).correct);
}

TEST(RunRules, WhatARunCountsTowardTheMissions) {
  testing::BotStyle finished{.wrongEvery = 25, .fever = ItemFeverKind::Ad, .continueWith = ContinueKind::Ad};
  const RunOutcome o = testing::PlayBot({.seed = 41}, finished).outcome();
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.missions, (MissionCounts{.play = 1, .score = o.score, .fever = 1}));
  EXPECT_EQ(o.rewardedAds, 2);
  EXPECT_EQ(o.itemFever, ItemFeverKind::Ad);

  // Left through the pause popup: the fever item still counts, nothing else.
  testing::BotStyle left{.fever = ItemFeverKind::Ticket, .stopAt = 300};
  RunCore c = testing::PlayBot({.seed = 41}, left);
  ASSERT_TRUE(c.running());
  c.Stop();
  EXPECT_EQ(c.state(), eGameState::GameEnd);
  const RunOutcome l = c.outcome();
  EXPECT_FALSE(l.finished);
  EXPECT_GT(l.score, 0);
  EXPECT_EQ(l.missions, (MissionCounts{.play = 0, .score = 0, .fever = 1}));
  EXPECT_EQ(l.rewardedAds, 0);
}

// Quiet stretches are skipped arithmetically; the same inputs fed tick by
// tick give the same run at every input and at the end.
TEST(RunRules, SkippingQuietTicksGivesTheRunOfTickByTick) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    testing::BotStyle style{.minGap = 1, .maxGap = 70, .wrongEvery = 40, .continueWith = ContinueKind::Coins};
    const RunRecord record = testing::PlayBot({.seed = seed}, style, seed).record();
    ASSERT_GT(record.inputs.size(), 20u);
    RunCore jump({.seed = seed}, false), walk({.seed = seed}, false);
    for (const RunInput& in : record.inputs) {
      jump.AdvanceTo(in.tick);
      while (walk.tick() < in.tick) walk.Advance(1);
      ASSERT_EQ(jump.hp(), walk.hp()) << "tick " << in.tick;
      ASSERT_EQ(jump.phase(), walk.phase()) << "tick " << in.tick;
      ASSERT_EQ(jump.feverTicksLeft(), walk.feverTicksLeft()) << "tick " << in.tick;
      ASSERT_EQ(jump.decisionTicksLeft(), walk.decisionTicksLeft()) << "tick " << in.tick;
      ASSERT_EQ(jump.Apply(in), Refusal::None);
      ASSERT_EQ(walk.Apply(in), Refusal::None);
    }
    jump.AdvanceTo(record.endTick);
    while (walk.tick() < record.endTick) walk.Advance(1);
    EXPECT_EQ(jump.outcome(), walk.outcome()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace chroma::runcore
