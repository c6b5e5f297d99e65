/*
 * Plays one colour-matching run as a deterministic machine clocked in ticks. Start fills a ring of
 * tiles from the seeded generator; Step takes the front tile and adds one at the back, while
 * Advance moves the clock, drains HP and times fevers and the wait after a death. A death leads
 * through Dying to a decision: a first one waits for Continue or Decline, one after a continue
 * ends the run. Accepted inputs are noted with their tick, and Replay feeds them to a fresh core
 * to recompute the outcome.
 */
#include "runcore/RunCore.h"

#include <algorithm>

namespace chroma::runcore {

const char* RefusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "None";
    case Refusal::InvalidColour:
      return "InvalidColour";
    case Refusal::NoRun:
      return "NoRun";
    case Refusal::NotNow:
      return "NotNow";
    case Refusal::SecondStepInTick:
      return "SecondStepInTick";
    case Refusal::AlreadyUsed:
      return "AlreadyUsed";
  }
  return "?";
}

int32_t RunCore::DrainPerTick(int score) {
  // 0.10 a second below 150, 0.02 more for each further 50, at most 0.40:
  // in HP units a tick, kHpOne / 60 x rate = 1000 x rate.
  if (score < 100) return 100;
  // The early return above keeps q from going negative: score 0 would give q = -2 and a drain of
  // 60. Score 149 gives q = 0 and 100, 150 gives 120, and 850 is the first to reach 400.
  const int q = (score - 100) / 50;
  return std::min(100 + 20 * q, 400);
}

void RunCore::Start(const RunSetup& setup, bool recording) {
  setup_ = setup;
  random_.Seed(setup.seed, Pcg32::kRunStream);
  recording_ = recording;
  record_ = {};
  phase_ = Phase::Ready;
  tick_ = 0;
  hp_ = kStartHp;
  score_ = 0;
  feverScore_ = 0;
  feverMode_ = false;
  feverCounting_ = false;
  feverTotal_ = 0;
  feverLeft_ = 0;
  coins_ = 0;
  playerIndex_ = 0;
  tileIndex_ = 0;
  select_ = kStartSelect;
  revived_ = false;
  continue_ = ContinueKind::None;
  itemFever_ = ItemFeverKind::None;
  fevers_ = 0;
  decisionLeft_ = 0;
  endedAt_ = 0;
  ended_ = false;
  forced_ = false;
  stepTaken_ = false;
  lastStepTick_ = 0;
  head_ = 0;
  count_ = 0;
  // Has to follow the resets: MakeTile reads the generator, tileIndex_ and feverMode_, and
  // PushTile reads head_ and count_.
  for (int i = 0; i < kStartTiles; ++i) PushTile(MakeTile());
}

void RunCore::Stop() { phase_ = Phase::None; }

// Dying and AwaitContinue also read as GameEnd, so a successful Continue takes the state from
// GameEnd back to GameReady.
eGameState RunCore::state() const {
  switch (phase_) {
    case Phase::Ready:
      return eGameState::GameReady;
    case Phase::Playing:
      return eGameState::GameIng;
    default:
      return eGameState::GameEnd;
  }
}

Tile RunCore::MakeTile() {
  Tile t;
  t.index = tileIndex_++;
  t.colour = static_cast<uint8_t>(random_.Below(kColours));
  // The colour is drawn before the coin, and tiles 99, 199 and so on skip the coin draw
  // altogether. Changing the order or the number of draws changes every later tile of the same
  // seed.
  t.coin = t.index % 100 != 99 && random_.Next() < kCoinBelow;
  t.fever = feverMode_;
  return t;
}

// Needs count_ < kRing, or the write lands on the front tile. Step pushes before it pops, so the
// ring needs one slot more than the tiles normally waiting.
void RunCore::PushTile(const Tile& t) {
  ring_[(head_ + static_cast<unsigned>(count_)) % kRing] = t;
  ++count_;
}

Tile RunCore::PopTile() {
  const Tile t = ring_[head_];
  head_ = (head_ + 1) % kRing;
  --count_;
  return t;
}

void RunCore::Note(InputKind kind, int colour) {
  if (recording_) record_.inputs.push_back({tick_, kind, static_cast<uint8_t>(colour)});
}

Refusal RunCore::Select(int colour) {
  if (colour < 0 || colour >= kColours) return Refusal::InvalidColour;
  if (!running()) return Refusal::NoRun;
  // Choosing the current colour again succeeds but leaves no input in the record.
  if (colour == select_) return Refusal::None;
  select_ = colour;
  Note(InputKind::Select, colour);
  return Refusal::None;
}

StepResult RunCore::Step(int colour) {
  StepResult r;
  if (colour < 0 || colour >= kColours) {
    r.refusal = Refusal::InvalidColour;
    return r;
  }
  if (!running()) {
    r.refusal = Refusal::NoRun;
    return r;
  }
  if (phase_ != Phase::Ready && phase_ != Phase::Playing) {
    r.refusal = Refusal::NotNow;
    return r;
  }
  // stepTaken_ is needed because lastStepTick_ starts at 0, which would otherwise refuse a first
  // step made at tick 0.
  if (stepTaken_ && lastStepTick_ == tick_) {
    r.refusal = Refusal::SecondStepInTick;
    return r;
  }
  stepTaken_ = true;
  lastStepTick_ = tick_;
  Note(InputKind::Step, colour);
  // Set before StartFever can run below, since a fever's timer starts at once only in Playing. It
  // also lets Tick begin draining HP.
  phase_ = Phase::Playing;

  // The new top tile is made before the front one is judged, so it takes
  // the fever as it stands before this step.
  r.added = MakeTile();
  PushTile(r.added);
  r.stepped = PopTile();
  playerIndex_ += 1;

  r.correct = r.stepped.fever || r.stepped.colour == colour;
  // The tile is already popped and playerIndex_ advanced, so a fatal step counts in the outcome's
  // steps but earns no coin, HP or score.
  if (!r.correct) {
    Die(DeathCause::WrongColour);
    return r;
  }
  if (r.stepped.coin) {
    r.coinsGained = setup_.adFree ? 2 : 1;
    coins_ += r.coinsGained;
  }
  hp_ = std::min(hp_ + kStepHp, kHpOne);
  score_ += 1;
  // Steps on fever tiles do not count towards the next fever, including those on tiles that stay
  // marked after EndFever.
  if (!r.stepped.fever) feverScore_ += 1;
  if (!feverMode_ && feverScore_ >= kFeverSteps) {
    StartFever(kFeverTicks);
    r.feverStarted = true;
  }
  return r;
}

// Ready alone does not prove that the run is fresh, because Continue returns to it; playerIndex_
// != 0 rules that case out.
Refusal RunCore::UseItemFever(ItemFeverKind kind) {
  if (kind == ItemFeverKind::None) return Refusal::NotNow;
  if (!running()) return Refusal::NoRun;
  // Before the run's first step only.
  if (phase_ != Phase::Ready || playerIndex_ != 0) return Refusal::NotNow;
  if (itemFever_ != ItemFeverKind::None || feverMode_) return Refusal::AlreadyUsed;
  itemFever_ = kind;
  Note(kind == ItemFeverKind::Ticket ? InputKind::FeverTicket : InputKind::FeverAd);
  StartFever(kItemFeverTicks);
  return Refusal::None;
}

Refusal RunCore::Continue(ContinueKind kind) {
  if (kind == ContinueKind::None) return Refusal::NotNow;
  if (!running()) return Refusal::NoRun;
  if (phase_ != Phase::AwaitContinue) return revived_ ? Refusal::AlreadyUsed : Refusal::NotNow;
  Note(kind == ContinueKind::Coins ? InputKind::ContinueCoins : InputKind::ContinueAd);
  revived_ = true;
  continue_ = kind;
  // EndFever clears this too, but it runs only when a fever is in force.
  feverScore_ = 0;
  if (feverMode_) EndFever();
  feverCounting_ = false;
  // Back in Ready, HP does not drain until the next step sets Playing.
  phase_ = Phase::Ready;
  hp_ = kReviveHp;
  return Refusal::None;
}

Refusal RunCore::Decline() {
  if (!running()) return Refusal::NoRun;
  if (phase_ != Phase::AwaitContinue) return Refusal::NotNow;
  Note(InputKind::Decline);
  End();
  return Refusal::None;
}

Refusal RunCore::Apply(const RunInput& input) {
  switch (input.kind) {
    case InputKind::Select:
      return Select(input.colour);
    case InputKind::Step:
      return Step(input.colour).refusal;
    case InputKind::FeverTicket:
      return UseItemFever(ItemFeverKind::Ticket);
    case InputKind::FeverAd:
      return UseItemFever(ItemFeverKind::Ad);
    case InputKind::ContinueCoins:
      return Continue(ContinueKind::Coins);
    case InputKind::ContinueAd:
      return Continue(ContinueKind::Ad);
    case InputKind::Decline:
      return Decline();
  }
  return Refusal::NotNow;
}

void RunCore::ForceDeath() {
  if (phase_ != Phase::Ready && phase_ != Phase::Playing) return;
  forced_ = true;
  Die(DeathCause::HpEmpty);
}

void RunCore::StartFever(uint32_t ticks) {
  feverMode_ = true;
  feverTotal_ = ticks;
  feverLeft_ = ticks;
  // An item fever taken before the first step waits for it.
  feverCounting_ = phase_ == Phase::Playing;
  fevers_ += 1;
  // Tiles already waiting become fever tiles too; those made later take the mark from feverMode_
  // in MakeTile.
  for (int i = 0; i < count_; ++i) ring_[(head_ + static_cast<unsigned>(i)) % kRing].fever = true;
  if (listener_) listener_->OnFeverMode(true, playerIndex_);
}

void RunCore::EndFever() {
  feverMode_ = false;
  feverCounting_ = false;
  feverLeft_ = 0;
  feverScore_ = 0;
  for (int i = 0; i < count_; ++i) {
    Tile& t = ring_[(head_ + static_cast<unsigned>(i)) % kRing];
    // The front tile's index equals playerIndex_, so the front tile and the kFeverTilesKept behind
    // it keep their mark. The player can still cross these with any colour.
    if (t.index > playerIndex_ + kFeverTilesKept) t.fever = false;
  }
  if (listener_) listener_->OnFeverMode(false, playerIndex_);
}

void RunCore::Die(DeathCause cause) {
  phase_ = Phase::Dying;
  decisionLeft_ = kContinueDelayTicks;
  if (listener_) listener_->OnDeath(cause);
}

void RunCore::Decide() {
  // The fever timer stops here; a fever in force stays in force behind the
  // continue popup (a continue clears it).
  feverCounting_ = false;
  decisionLeft_ = 0;
  // revived_ allows one continue a run. The phase changes before the listener is called, so a
  // listener that reads the core sees the decision already made.
  if (revived_) {
    End();
    if (listener_) listener_->OnDecision(false);
  } else {
    phase_ = Phase::AwaitContinue;
    if (listener_) listener_->OnDecision(true);
  }
}

void RunCore::End() {
  phase_ = Phase::Ended;
  ended_ = true;
  endedAt_ = tick_;
}

// The order matters when events share a tick. Decide stops the fever timer before it is counted,
// so a fever due on that tick stays in force; a fever that ends as HP runs out ends before the
// death.
void RunCore::Tick() {
  ++tick_;
  if (phase_ == Phase::Dying && --decisionLeft_ == 0) Decide();
  if (feverMode_) {
    if (!feverCounting_ && phase_ == Phase::Playing) feverCounting_ = true;
    if (feverCounting_ && --feverLeft_ == 0) EndFever();
  }
  if (phase_ == Phase::Playing) {
    hp_ -= DrainPerTick(score_);
    if (hp_ <= 0) {
      hp_ = 0;
      Die(DeathCause::HpEmpty);
    }
  }
}

// Gives the same state as calling Tick once per tick, which Replay relies on. The target stops at
// UINT32_MAX instead of wrapping, and the clock keeps running in phases where nothing else
// changes.
void RunCore::Advance(uint32_t ticks) {
  const uint32_t target = tick_ + std::min(ticks, UINT32_MAX - tick_);
  while (tick_ < target) {
    // Ticks in which nothing but counting happens are taken in one go; the
    // tick in which something happens runs on its own.
    uint32_t quiet = target - tick_;
    const bool feverTimes = feverMode_ && (feverCounting_ || phase_ == Phase::Playing);
    // Each limit stops one tick short of its event, so that Tick itself handles the event and its
    // listener calls.
    if (phase_ == Phase::Dying) quiet = std::min(quiet, decisionLeft_ - 1);
    if (feverTimes) quiet = std::min(quiet, feverLeft_ - 1);
    int32_t drain = 0;
    if (phase_ == Phase::Playing) {
      drain = DrainPerTick(score_);
      // Rounds up to the tick that empties HP: 250 HP at a drain of 100 gives 3, so at most 2
      // ticks are skipped, leaving 50 for Tick to finish.
      const auto toEmpty = static_cast<uint32_t>((hp_ + drain - 1) / drain);
      quiet = std::min(quiet, toEmpty - 1);
    }
    if (quiet > 0) {
      tick_ += quiet;
      if (phase_ == Phase::Dying) decisionLeft_ -= quiet;
      if (feverTimes) {
        // Tick would start a waiting item fever's timer on its first Playing tick; the skipped
        // ticks have to do the same.
        feverCounting_ = true;
        feverLeft_ -= quiet;
      }
      hp_ -= static_cast<int32_t>(static_cast<int64_t>(drain) * quiet);
      continue;
    }
    Tick();
  }
}

void RunCore::AdvanceTo(uint32_t tick) {
  if (tick > tick_) Advance(tick - tick_);
}

RunRecord RunCore::record() const {
  RunRecord r = record_;
  // The clock may run on after the end, so a finished run reports the tick at which it ended.
  r.endTick = ended_ ? endedAt_ : tick_;
  return r;
}

RunOutcome RunCore::outcome() const {
  RunOutcome o;
  o.score = score_;
  o.coins = coins_;
  o.fevers = fevers_;
  o.steps = playerIndex_;
  o.continueUsed = continue_;
  o.itemFever = itemFever_;
  o.rewardedAds = (itemFever_ == ItemFeverKind::Ad ? 1 : 0) + (continue_ == ContinueKind::Ad ? 1 : 0);
  o.finished = ended_;
  o.endTick = ended_ ? endedAt_ : tick_;
  // Play and score count only once the run has ended, while the fever mission counts as soon as an
  // item fever is used, not for fevers earned by steps.
  o.missions.play = ended_ ? 1 : 0;
  o.missions.score = ended_ ? score_ : 0;
  o.missions.fever = itemFever_ != ItemFeverKind::None ? 1 : 0;
  return o;
}

Expected<RunOutcome> Replay(const RunSetup& setup, const RunRecord& record) {
  if (auto valid = ValidateRecord(record); !valid) return valid.error();
  if (record.endTick > setup.tickLimit)
    return RecordError{RecordErrorCode::TickLimit, record.inputs.size(), record.endTick};
  RunCore core(setup, false);
  for (size_t i = 0; i < record.inputs.size(); ++i) {
    const RunInput& in = record.inputs[i];
    // The clock moves first, so an input acts after the drain and timers of its own tick, and the
    // run may turn out to have ended before it.
    core.AdvanceTo(in.tick);
    if (core.phase() == Phase::Ended) return RecordError{RecordErrorCode::InputAfterEnd, i, in.tick};
    if (core.Apply(in) != Refusal::None) return RecordError{RecordErrorCode::InputRefused, i, in.tick};
  }
  core.AdvanceTo(record.endTick);
  RunOutcome out = core.outcome();
  // A run declined at tick 500 but recorded with endTick 600 fails here and reports 500. A run
  // still unfinished at endTick is returned with finished false.
  if (out.finished && core.endedAt() != record.endTick)
    return RecordError{RecordErrorCode::EndMismatch, record.inputs.size(), core.endedAt()};
  return out;
}

// Decoding errors are returned as they are; a decoded record goes through the same checks as
// above.
Expected<RunOutcome> Replay(const RunSetup& setup, std::span<const uint8_t> bytes) {
  auto record = DecodeRecord(bytes);
  if (!record) return record.error();
  return Replay(setup, record.value());
}

}  // namespace chroma::runcore
