// The cost of checking a run by replaying its record: records of 1, 10 and
// 60 minutes of busy play (a step every 6 to 14 ticks, each colour chosen on
// the wheel first; a continue for coins half way; the run ends with a wrong
// step and the second death's decision). The target: a 10-minute run (36,000
// ticks) in at most 5 ms on one core.
//
// Side by side in the same run:
//  - Replay/bytes: what a server does, decoding the byte form and replaying;
//  - Replay/record: the replay of an already decoded record;
//  - Decode: the byte form alone;
//  - TickByTick (reference): the same inputs fed with one Advance(1) a tick,
//    the cost the arithmetic skipping of quiet ticks saves;
//  - Walk (reference): one pass over the inputs summing their ticks, the
//    floor of anything that reads every input.
// Repeat with (medians of 5):
//   taskset -c 5 build/default/bench/bench_runcore --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "runcore/RunCore.h"

namespace {

using namespace chroma::runcore;

struct Recorded {
  RunSetup setup;
  RunRecord record;
  std::vector<uint8_t> bytes;
  RunOutcome outcome;
};

// A busy player for `minutes` of game time, then two deaths.
Recorded Play(int minutes) {
  Recorded r;
  r.setup.seed = 0x5eed0000u + static_cast<uint64_t>(minutes);
  RunCore core(r.setup);
  Pcg32 pace(static_cast<uint64_t>(minutes), 3);
  const uint32_t length = static_cast<uint32_t>(minutes) * 60u * kTicksPerSecond;
  auto stepUntil = [&](uint32_t until) {
    while (core.tick() < until && core.running()) {
      core.Advance(6 + pace.Below(9));
      const int colour = core.front().colour;
      core.Select(colour);
      core.Step(colour);
    }
  };
  auto dieWrong = [&] {
    while (core.front().fever) {
      core.Advance(10);
      core.Step(0);
    }
    core.Advance(10);
    const int wrong = (core.front().colour + 1) % kColours;
    core.Select(wrong);
    core.Step(wrong);
    core.Advance(kContinueDelayTicks + 30);
  };
  stepUntil(length / 2);
  dieWrong();
  core.Continue(ContinueKind::Coins);
  stepUntil(length);
  dieWrong();
  if (core.running()) {
    std::fprintf(stderr, "the %d-minute run did not end\n", minutes);
    std::exit(1);
  }
  r.record = core.record();
  auto bytes = EncodeRecord(r.record);
  if (!bytes) {
    std::fprintf(stderr, "the %d-minute record does not encode: %s\n", minutes, bytes.error().Message().c_str());
    std::exit(1);
  }
  r.bytes = bytes.value();
  r.outcome = core.outcome();
  return r;
}

const Recorded& RecordOf(int minutes) {
  static std::map<int, Recorded> cache;
  auto it = cache.find(minutes);
  if (it == cache.end()) it = cache.emplace(minutes, Play(minutes)).first;
  return it->second;
}

void Label(benchmark::State& state, const Recorded& r) {
  state.counters["inputs"] = static_cast<double>(r.record.inputs.size());
  state.counters["bytes"] = static_cast<double>(r.bytes.size());
  state.counters["ticks"] = static_cast<double>(r.record.endTick);
  state.counters["score"] = static_cast<double>(r.outcome.score);
}

void BM_ReplayBytes(benchmark::State& state) {
  const Recorded& r = RecordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = Replay(r.setup, std::span<const uint8_t>(r.bytes));
    if (!out || out.value().score != r.outcome.score) state.SkipWithError("the replay disagrees");
    benchmark::DoNotOptimize(out);
  }
  Label(state, r);
}

void BM_ReplayRecord(benchmark::State& state) {
  const Recorded& r = RecordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = Replay(r.setup, r.record);
    benchmark::DoNotOptimize(out);
  }
  Label(state, r);
}

void BM_Decode(benchmark::State& state) {
  const Recorded& r = RecordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = DecodeRecord(r.bytes);
    benchmark::DoNotOptimize(out);
  }
  Label(state, r);
}

void BM_TickByTick(benchmark::State& state) {
  const Recorded& r = RecordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RunCore core(r.setup, false);
    for (const RunInput& in : r.record.inputs) {
      while (core.tick() < in.tick) core.Advance(1);
      core.Apply(in);
    }
    while (core.tick() < r.record.endTick) core.Advance(1);
    if (core.score() != r.outcome.score) state.SkipWithError("the tick-by-tick run disagrees");
    benchmark::DoNotOptimize(core);
  }
  Label(state, r);
}

void BM_Walk(benchmark::State& state) {
  const Recorded& r = RecordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const RunInput& in : r.record.inputs) sum += in.tick + static_cast<uint8_t>(in.kind) + in.colour;
    benchmark::DoNotOptimize(sum);
  }
  Label(state, r);
}

#define RUN_LENGTHS Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ReplayBytes)->RUN_LENGTHS;
BENCHMARK(BM_ReplayRecord)->RUN_LENGTHS;
BENCHMARK(BM_Decode)->RUN_LENGTHS;
BENCHMARK(BM_TickByTick)->RUN_LENGTHS;
BENCHMARK(BM_Walk)->RUN_LENGTHS;

}  // namespace

BENCHMARK_MAIN();
