// Run records: the byte form round trip and every decoding error, the
// record's own checks, replays that give the live run's outcome, and the
// faults a replay finds.
#include <gtest/gtest.h>

#include <initializer_list>

#include "runcore/RunCore.h"
#include "runcore/RunRecord.h"
#include "tests/runcore/Bot.h"

namespace chroma::runcore {
namespace {

using testing::BotStyle;
using testing::PlayBot;

// Takes ints so that characters, the version constant and hex values can stand in one list; each
// is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The header, then the given entries.
std::vector<uint8_t> Record(std::initializer_list<int> entries) {
  // The header fills bytes 0 to 2, so the first entry sits at byte 3, where the error places below
  // start counting. Nothing checks the entries, which lets the tests build faulty records.
  std::vector<uint8_t> out = Bytes({'C', 'R', kRecordVersion});
  for (int b : entries) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(RunRecordCodec, RoundTripsEveryKindAndEveryGapWidth) {
  RunRecord r;
  uint32_t t = 0;
  // The values sit on both sides of each change in width. Gaps up to 14 fit the entry's low four
  // bits; 15 there means a varint of gap minus 15 follows, so 127 + 15 is the last with one varint
  // byte, 128 + 15 the first with two and 16384 + 15 the first with three.
  const uint32_t gaps[] = {0, 1, 14, 15, 16, 127 + 15, 128 + 15, 16383 + 15, 16384 + 15, 200000};
  const InputKind kinds[] = {InputKind::Select,        InputKind::Step,       InputKind::FeverTicket,
                             InputKind::FeverAd,       InputKind::ContinueCoins, InputKind::ContinueAd,
                             InputKind::Decline};
  int n = 0;
  for (uint32_t gap : gaps)
    for (InputKind kind : kinds) {
      t += gap;
      // One step a tick: a step after a step in the same tick moves on a tick.
      if (kind == InputKind::Step && !r.inputs.empty() && r.inputs.back().kind == InputKind::Step &&
          r.inputs.back().tick == t)
        ++t;
      // Colours cycle through 0, 1 and 2 over selects and steps; n moves on for those two kinds
      // alone. The other kinds must carry 0, or the encoder refuses the record.
      const bool coloured = kind == InputKind::Select || kind == InputKind::Step;
      r.inputs.push_back({t, kind, static_cast<uint8_t>(coloured ? n++ % 3 : 0)});
    }
  // The end mark carries a gap as the entries do, so it gets one that needs a three-byte varint.
  r.endTick = t + 16384 + 15;
  auto bytes = EncodeRecord(r);
  ASSERT_TRUE(bytes) << bytes.error().Message();
  auto back = DecodeRecord(bytes.value());
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back.value(), r);

  // Recorded runs of several styles, finished and not.
  const BotStyle styles[] = {
      {},
      {.minGap = 1, .maxGap = 40, .wrongEvery = 30, .fever = ItemFeverKind::Ad, .continueWith = ContinueKind::Coins},
      {.minGap = 10, .maxGap = 200, .fever = ItemFeverKind::Ticket, .stopAt = 2000},
  };
  for (const BotStyle& style : styles) {
    // The bot's core is a temporary, so the record is kept by value to outlast it.
    const RunRecord live = PlayBot({.seed = 77}, style).record();
    auto b = EncodeRecord(live);
    ASSERT_TRUE(b) << b.error().Message();
    auto d = DecodeRecord(b.value());
    ASSERT_TRUE(d) << d.error().Message();
    EXPECT_EQ(d.value(), live);
  }
}

// Three header bytes and one end mark: 0xC0 has its top two bits set for the end and a gap of 0 in
// its low four.
TEST(RunRecordCodec, AnEmptyRunIsFourBytes) {
  auto bytes = EncodeRecord(RunRecord{});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), Record({0xC0}));
}

TEST(RunRecordCodec, DecodingRefusesEveryFaultWithItsErrorAndPlace) {
  std::vector<uint8_t> huge = Record({});
  // Each filler byte 0x01 reads as a valid step in colour 0 one tick after the last, so the length
  // is what gets refused, at the first byte past the limit.
  huge.resize(kMaxRecordBytes + 1, 0x01);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    RecordErrorCode code;
    // Byte offset from the start of the record. Input that breaks off reports its own length; a
    // bad varint reports the offending byte, and a bad colour or an oversized gap the first byte
    // of its entry. An entry's top two bits choose step, select, another kind or end, the next two
    // hold the colour and the low four the gap: 0x31 is a step in colour 3 after one tick.
    size_t at;
  } cases[] = {
      {"nothing", {}, RecordErrorCode::Truncated, 0},
      {"half a header", Bytes({'C', 'R'}), RecordErrorCode::Truncated, 2},
      {"not a record", Bytes({'C', 'X', 1, 0xC0}), RecordErrorCode::BadMagic, 1},
      {"a later version", Bytes({'C', 'R', 2, 0xC0}), RecordErrorCode::UnknownVersion, 2},
      {"no end mark", Record({0x05}), RecordErrorCode::Truncated, 4},
      {"a gap cut short", Record({0x0F}), RecordErrorCode::Truncated, 4},
      {"a varint cut short", Record({0x0F, 0x80}), RecordErrorCode::Truncated, 5},
      {"a needless zero byte", Record({0x0F, 0x81, 0x00, 0xC0}), RecordErrorCode::BadVarint, 5},
      {"a varint of five bytes", Record({0x0F, 0x80, 0x80, 0x80, 0x80, 0x01, 0xC0}), RecordErrorCode::BadVarint, 8},
      {"a gap beyond a day", Record({0x0F, 0xFF, 0xFF, 0xFF, 0x7F, 0xC0}), RecordErrorCode::Oversized, 3},
      {"a step in colour 3", Record({0x31, 0xC0}), RecordErrorCode::InvalidColour, 3},
      {"a select in colour 3", Record({0x71, 0xC0}), RecordErrorCode::InvalidColour, 3},
      {"another kind with a colour", Record({0x91, 0x00, 0xC0}), RecordErrorCode::UnknownInput, 3},
      {"another kind past the last", Record({0x81, 0x05, 0xC0}), RecordErrorCode::UnknownInput, 4},
      {"another kind cut short", Record({0x81}), RecordErrorCode::Truncated, 4},
      {"two steps in one tick", Record({0x01, 0x10, 0xC0}), RecordErrorCode::TwoStepsInOneTick, 4},
      {"two steps around a select", Record({0x01, 0x40, 0x20, 0xC0}), RecordErrorCode::TwoStepsInOneTick, 5},
      {"an end mark with a colour", Record({0xD0}), RecordErrorCode::UnknownInput, 3},
      {"an input after the end", Record({0xC0, 0x01}), RecordErrorCode::InputAfterEnd, 4},
      {"more than the format holds", huge, RecordErrorCode::Oversized, kMaxRecordBytes},
  };
  for (const auto& c : cases) {
    auto d = DecodeRecord(c.bytes);
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().code, c.code) << c.name << ": " << d.error().Message();
    EXPECT_EQ(d.error().at, c.at) << c.name << ": " << d.error().Message();
  }
  // Selects may share a tick, and a step may share one with a select.
  auto ok = DecodeRecord(Record({0x41, 0x40, 0x00, 0xC0}));
  // 0x41 is a select one tick in, 0x40 a second select and 0x00 a step, both with gap 0, so all
  // three land on tick 1. The end mark is not counted as an input.
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok.value().inputs.size(), 3u);
}

TEST(RunRecordCodec, ARecordInMemoryIsCheckedBeforeItIsWritten) {
  using K = InputKind;
  const struct {
    const char* name;
    RunRecord record;
    RecordErrorCode code;
    // Here the place is an index into the inputs, not a byte offset; a fault of the end tick
    // itself reports 0.
    size_t at;
  } cases[] = {
      {"out of order", {{{5, K::Step, 0}, {4, K::Select, 1}}, 10}, RecordErrorCode::OutOfOrder, 1},
      {"two steps in a tick", {{{5, K::Step, 0}, {5, K::Step, 1}}, 10}, RecordErrorCode::TwoStepsInOneTick, 1},
      {"a colour out of range", {{{5, K::Select, 3}}, 10}, RecordErrorCode::InvalidColour, 0},
      {"a colour on a decline", {{{5, K::Decline, 1}}, 10}, RecordErrorCode::InvalidColour, 0},
      {"an unknown kind", {{{5, static_cast<K>(9), 0}}, 10}, RecordErrorCode::UnknownInput, 0},
      {"an input after the end", {{{11, K::Step, 0}}, 10}, RecordErrorCode::InputAfterEnd, 0},
      {"an end beyond a day", {{}, kMaxEndTick + 1}, RecordErrorCode::Oversized, 0},
  };
  for (const auto& c : cases) {
    auto valid = ValidateRecord(c.record);
    ASSERT_FALSE(valid) << c.name;
    EXPECT_EQ(valid.error().code, c.code) << c.name;
    EXPECT_EQ(valid.error().at, c.at) << c.name;
    // Encoding must refuse with the same code as the check, so a faulty record never becomes
    // bytes.
    auto bytes = EncodeRecord(c.record);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error().code, c.code) << c.name;
  }
}

// A player at six steps a second, choosing each colour on the wheel, for
// ten minutes: well under 16 KB.
TEST(RunRecordCodec, TenMinutesOfBusyPlayFitInSixteenKilobytes) {
  // Gaps of 6 to 14 ticks average 10, which makes about 3600 steps in 36000 ticks; passing 5000
  // inputs therefore needs the wheel choices too. Each gap fits the low four bits, so an entry
  // stays one byte long.
  RunCore c = PlayBot({.seed = 5}, {.minGap = 6, .maxGap = 14, .stopAt = 36000});
  // At the highest drain in the rules tests, 400 a tick, the longest gap of 14 costs 5600 HP
  // units, less than the 6000 a right step gives back.
  ASSERT_TRUE(c.running()) << "the bot keeps up for ten minutes";
  // The bot looks at its stopping tick between moves, so its last gap may carry it past 36000.
  ASSERT_GE(c.tick(), 36000u);
  const RunRecord r = c.record();
  EXPECT_GT(r.inputs.size(), 5000u);
  auto bytes = EncodeRecord(r);
  ASSERT_TRUE(bytes);
  EXPECT_LE(bytes.value().size(), 16u * 1024u) << r.inputs.size() << " inputs";
}

TEST(RunReplay, AReplayGivesTheLiveRunsOutcome) {
  const struct {
    const char* name;
    RunSetup setup;
    BotStyle style;
  } cases[] = {
      {"declined", {.seed = 1}, {.wrongEvery = 50}},
      {"continued with coins, ad-free", {.seed = 2, .adFree = true}, {.wrongEvery = 60, .continueWith = ContinueKind::Coins}},
      {"item fever by ad, continued by ad", {.seed = 3}, {.minGap = 2, .maxGap = 30, .wrongEvery = 80, .fever = ItemFeverKind::Ad, .continueWith = ContinueKind::Ad}},
      {"slow, dies of HP", {.seed = 4}, {.minGap = 30, .maxGap = 90, .continueWith = ContinueKind::Coins}},
      {"left unfinished", {.seed = 5}, {.fever = ItemFeverKind::Ticket, .stopAt = 5000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunCore live = PlayBot(c.setup, c.style);
    const RunOutcome expected = live.outcome();
    // Cases that keep the default stopAt must die before it; the one that sets 5000 must still be
    // running.
    EXPECT_EQ(expected.finished, c.style.stopAt == 36000u);
    auto replayed = Replay(c.setup, live.record());
    ASSERT_TRUE(replayed) << replayed.error().Message();
    EXPECT_EQ(replayed.value(), expected);
    auto bytes = EncodeRecord(live.record());
    ASSERT_TRUE(bytes);
    // Replays from the encoded bytes as well as from the record in memory, so the decoder is held
    // to the same outcome.
    auto fromBytes = Replay(c.setup, std::span<const uint8_t>(bytes.value()));
    ASSERT_TRUE(fromBytes) << fromBytes.error().Message();
    EXPECT_EQ(fromBytes.value(), expected);
  }
}

// The same record under another seed is another run: it does not replay to
// the same score (and mostly not at all).
TEST(RunReplay, TheSeedIsPartOfTheRun) {
  const RunCore live = PlayBot({.seed = 10}, {.wrongEvery = 40});
  // Seed 11 lays another column, so recorded colours soon miss their tiles; the run then dies
  // early and refuses the steps that follow.
  auto other = Replay({.seed = 11}, live.record());
  if (other) {
    EXPECT_NE(other.value(), live.outcome());
  } else {
    // The record is well formed, so the refusal must come from playing it, not from its own
    // checks.
    EXPECT_TRUE(other.error().code == RecordErrorCode::InputRefused ||
                other.error().code == RecordErrorCode::InputAfterEnd ||
                other.error().code == RecordErrorCode::EndMismatch)
        << other.error().Message();
  }
}

TEST(RunReplay, ARecordTheRunCannotHaveMadeIsRefused) {
  const RunSetup setup{.seed = 8};
  // The thirtieth step is wrong on purpose and the bot then pays coins, which puts the continue
  // searched for below into the record.
  const RunCore live = PlayBot(setup, {.wrongEvery = 30, .continueWith = ContinueKind::Coins});
  const RunRecord record = live.record();
  ASSERT_TRUE(live.outcome().finished);
  // The first death: the wrong step, then the continue.
  size_t cont = 0;
  while (record.inputs[cont].kind != InputKind::ContinueCoins) ++cont;

  // Takes the record by value so each case can alter its own copy, and returns an assertion result
  // so a failure shows the score reached or the error actually given.
  auto refused = [&](RunRecord r, RecordErrorCode code, RunSetup s) {
    auto out = Replay(s, r);
    if (out) return ::testing::AssertionFailure() << "replayed to score " << out.value().score;
    if (out.error().code != code) return ::testing::AssertionFailure() << out.error().Message();
    return ::testing::AssertionSuccess();
  };
  {
    // A continue before the decision: the run is still dying.
    RunRecord r = record;
    ASSERT_EQ(r.inputs[cont - 1].kind, InputKind::Step);
    // Death lasts 60 ticks before the decision, so 30 after the fatal step is too soon. The inputs
    // stay in order, which leaves the refusal to the run.
    r.inputs[cont].tick = r.inputs[cont - 1].tick + 30;
    EXPECT_TRUE(refused(r, RecordErrorCode::InputRefused, setup));
  }
  {
    // A second continue.
    RunRecord r = record;
    // The copy shares the first continue's tick, which the record's own checks allow; the run has
    // already been revived and refuses it.
    r.inputs.insert(r.inputs.begin() + static_cast<long>(cont) + 1, r.inputs[cont]);
    EXPECT_TRUE(refused(r, RecordErrorCode::InputRefused, setup));
  }
  {
    // A step after the run has ended, within the end tick.
    RunRecord r = record;
    // Without the later end tick the record's own check would give the same InputAfterEnd, and the
    // ended run would never be asked.
    r.endTick += 100;
    r.inputs.push_back({record.endTick + 10, InputKind::Step, 0});
    EXPECT_TRUE(refused(r, RecordErrorCode::InputAfterEnd, setup));
  }
  {
    // The run ended earlier than the record says.
    RunRecord r = record;
    r.endTick += 1;
    EXPECT_TRUE(refused(r, RecordErrorCode::EndMismatch, setup));
  }
  {
    // Longer than the setup allows.
    RunSetup shortLimit = setup;
    shortLimit.tickLimit = record.endTick - 1;
    EXPECT_TRUE(refused(record, RecordErrorCode::TickLimit, shortLimit));
  }
  {
    // The fever item after the first step.
    RunRecord r = record;
    // A select is followed by its step, so the first three inputs hold at least one step. Reusing
    // the third one's tick keeps the order valid.
    r.inputs.insert(r.inputs.begin() + 3, RunInput{r.inputs[2].tick, InputKind::FeverTicket, 0});
    EXPECT_TRUE(refused(r, RecordErrorCode::InputRefused, setup));
  }
  {
    // A record's own faults come first.
    RunRecord r = record;
    std::swap(r.inputs[1].tick, r.inputs[2].tick);
    // A select and its step share a tick, and swapping equal ticks changes nothing, so the order
    // is tested when the two differ.
    if (r.inputs[1].tick != r.inputs[2].tick) {
      EXPECT_TRUE(refused(r, RecordErrorCode::OutOfOrder, setup));
    }
  }
}

}  // namespace
}  // namespace chroma::runcore
