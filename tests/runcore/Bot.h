#pragma once
// A player for the core's tests: steps at a pace drawn from its own
// generator, with the front tile's colour (choosing it on the wheel first),
// and wrong on purpose every so often; takes the fever item and the
// continue as told.
#include "runcore/RunCore.h"

namespace chroma::runcore::testing {

struct BotStyle {
  uint32_t minGap = 6;   // ticks between steps
  uint32_t maxGap = 14;
  int wrongEvery = 0;    // every n-th step takes another colour; 0: never
  ItemFeverKind fever = ItemFeverKind::None;  // used at tick 20
  ContinueKind continueWith = ContinueKind::None;  // None: declines
  uint32_t stopAt = 36000;  // leaves the run unfinished at this tick
};

inline RunCore PlayBot(const RunSetup& setup, const BotStyle& style, uint64_t botSeed = 1) {
  RunCore core(setup);
  Pcg32 pace(botSeed, 7);
  int stepsTaken = 0;
  if (style.fever != ItemFeverKind::None) {
    core.Advance(20);
    core.UseItemFever(style.fever);
  }
  while (core.running() && core.tick() < style.stopAt) {
    const uint32_t gap = style.minGap + pace.Below(style.maxGap - style.minGap + 1);
    switch (core.phase()) {
      case Phase::Ready:
      case Phase::Playing: {
        core.Advance(gap);
        if (core.phase() != Phase::Ready && core.phase() != Phase::Playing) break;
        int colour = core.front().colour;
        ++stepsTaken;
        if (style.wrongEvery > 0 && stepsTaken % style.wrongEvery == 0) colour = (colour + 1) % kColours;
        core.Select(colour);
        core.Step(colour);
        break;
      }
      case Phase::Dying:
        core.Advance(core.decisionTicksLeft());
        break;
      case Phase::AwaitContinue:
        core.Advance(90);
        if (style.continueWith != ContinueKind::None && !core.isRevive())
          core.Continue(style.continueWith);
        else
          core.Decline();
        break;
      default:
        break;
    }
  }
  return core;
}

}  // namespace chroma::runcore::testing
