// What makes a run the same on every build: the generator's published
// numbers, the column a seed gives, and a whole recorded run's outcome,
// pinned here so that a compiler, a library or a change of the rules that
// moves them fails.
#include <gtest/gtest.h>

#include "runcore/Random.h"
#include "runcore/RunCore.h"
#include "tests/runcore/Bot.h"

namespace chroma::runcore {
namespace {

TEST(RunDeterminism, ThePcg32ReferenceNumbers) {
  // pcg32-demo's first round (seed 42, stream 54).
  Pcg32 g(42, 54);
  const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(g.Next(), e);
  Pcg32 b(42, 54);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(b.Below(3), 3u);
}

TEST(RunDeterminism, ASeedGivesTheSameColumnEverywhere) {
  RunCore c({.seed = 7});
  std::string colours, coins;
  for (int i = 0; i < 40; ++i) {
    const StepResult r = c.Step(c.front().colour);
    ASSERT_TRUE(r.correct);
    colours += static_cast<char>('0' + r.stepped.colour);
    coins += r.stepped.coin ? 'c' : '.';
    c.Advance(1);
  }
  EXPECT_EQ(colours, "0111022112022210211002221020211101010220");
  EXPECT_EQ(coins, "...............c.....c....c.....c....c..");
}

TEST(RunDeterminism, ARecordedRunKeepsItsOutcome) {
  const RunCore live = testing::PlayBot(
      {.seed = 20240501}, {.minGap = 3, .maxGap = 40, .wrongEvery = 70, .continueWith = ContinueKind::Ad});
  const RunOutcome o = live.outcome();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.score, 138);
  EXPECT_EQ(o.coins, 11);
  EXPECT_EQ(o.fevers, 2);
  EXPECT_EQ(o.endTick, 3469u);
}

}  // namespace
}  // namespace chroma::runcore
