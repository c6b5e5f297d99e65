#pragma once
// The rules of one climbing run, with nothing of a screen in them: the
// state machine, the tile column, HP and its drain, the gauge and item
// fevers, the continue, run coins, score and what the run counts toward the
// daily missions. The game's scene objects show this state and feed it
// inputs; the server replays a record through the same code.
//
// Design. Everything is exact and the same on every build:
//  - Time is whole ticks of game time, 60 a second, whatever the frame
//    rate. Inputs come in at the current tick; then the tick's time passes
//    (Advance). Within a tick's time, in this order: the death's count to
//    the continue decision, the fever timer, the HP drain.
//  - HP is fixed point, kHpOne for a full gauge; the drain is a whole
//    number of HP units a tick (100 to 400: 0.10 to 0.40 of the gauge a
//    second). No float takes part in a result.
//  - Tiles come from one PCG32 generator (Random.h) seeded by the setup:
//    tile n's colour and coin depend on the seed and n alone, whenever the
//    tile is made.
//  - Quiet stretches (no input, no timer running out, HP not reaching 0)
//    are skipped arithmetically, so a replay costs per input, not per tick.
// A core records the inputs it accepts (record()); an input it refuses
// changes nothing and is not recorded.
#include <array>
#include <cstdint>
#include <span>

#include "runcore/Random.h"
#include "runcore/RunRecord.h"

namespace chroma::runcore {

inline constexpr uint32_t kTicksPerSecond = 60;

inline constexpr int32_t kHpOne = 60000;          // a full gauge
inline constexpr int32_t kStartHp = kHpOne / 2;   // 0.5 at run start
inline constexpr int32_t kReviveHp = kHpOne;      // 1 after a continue
inline constexpr int32_t kStepHp = kHpOne / 10;   // 0.1 per correct step
inline constexpr int kStartTiles = 10;
inline constexpr int kStartSelect = 2;
inline constexpr int kFeverSteps = 30;
inline constexpr uint32_t kFeverTicks = 5 * kTicksPerSecond;
inline constexpr uint32_t kItemFeverTicks = 10 * kTicksPerSecond;
inline constexpr uint32_t kContinueDelayTicks = 1 * kTicksPerSecond;
// When a fever ends, the tiles up to the avatar's step count plus this stay
// fever tiles (the next four steps take any colour).
inline constexpr int kFeverTilesKept = 3;
// A drawn number below this carries a coin: one tile in ten (0.1 x 2^32,
// rounded up). Tiles 99, 199, ... never do, and draw nothing.
inline constexpr uint32_t kCoinBelow = 0x1999999Au;
// Two hours of game time: the default bound of a replay.
inline constexpr uint32_t kDefaultTickLimit = 2u * 60u * 60u * kTicksPerSecond;

// The run's state as the game names it.
enum class eGameState : int { GameReady = 0, GameIng = 1, GameEnd = 2 };

// The finer state behind it.
enum class Phase : uint8_t {
  None,           // no run (GameEnd)
  Ready,          // set up, or continued, waiting for a step (GameReady)
  Playing,        // in progress (GameIng)
  Dying,          // dead, counting to the continue decision (GameEnd)
  AwaitContinue,  // the continue is offered (GameEnd)
  Ended,          // the result is decided: no input is taken any more (GameEnd)
};

enum class DeathCause : uint8_t { WrongColour, HpEmpty };
enum class ContinueKind : uint8_t { None, Coins, Ad };
enum class ItemFeverKind : uint8_t { None, Ticket, Ad };

// Why an input changed nothing.
enum class Refusal : uint8_t {
  None,              // taken
  InvalidColour,     // not 0, 1 or 2
  NoRun,             // no run, or it has ended
  NotNow,            // the run is not where the input applies (a step after death, a continue in play, ...)
  SecondStepInTick,  // one step a tick
  AlreadyUsed,       // the fever item or the continue was used in this run, or a fever is in force
};

const char* RefusalName(Refusal refusal);

struct Tile {
  int32_t index = 0;   // place in the column, 0 for the lowest
  uint8_t colour = 0;  // colour index 0..2
  bool coin = false;
  bool fever = false;  // any colour goes

  friend bool operator==(const Tile&, const Tile&) = default;
};

struct RunSetup {
  uint64_t seed = 0;
  bool adFree = false;  // the ad-free entitlement: two coins a coin tile
  uint32_t tickLimit = kDefaultTickLimit;  // a replay refuses records that run longer
};

struct StepResult {
  Refusal refusal = Refusal::None;
  Tile stepped;  // the tile stepped on, as it was judged
  Tile added;    // the tile that came on top of the column
  bool correct = false;
  int coinsGained = 0;
  bool feverStarted = false;

  bool taken() const { return refusal == Refusal::None; }
};

// What a run counts toward today's missions: a finished run (its result
// shown) counts one play and its score; a fever item counts when used.
struct MissionCounts {
  int play = 0;
  int score = 0;
  int fever = 0;

  friend bool operator==(const MissionCounts&, const MissionCounts&) = default;
};

struct RunOutcome {
  int score = 0;
  int coins = 0;
  int fevers = 0;  // fevers started, by the gauge and by the item
  int steps = 0;   // steps taken, a wrong last one included
  ContinueKind continueUsed = ContinueKind::None;
  ItemFeverKind itemFever = ItemFeverKind::None;
  int rewardedAds = 0;  // rewarded ads the run was paid with (fever, continue)
  bool finished = false;  // the run reached its result (not left through the pause popup)
  uint32_t endTick = 0;
  MissionCounts missions;

  friend bool operator==(const RunOutcome&, const RunOutcome&) = default;
};

// What the views hear of changes the core makes on its own, as game time
// passes, and of the fever's changes from inputs. All optional.
class RunListener {
 public:
  virtual ~RunListener() = default;
  // Fever came on or went off; `playerIndex` as the tiles' rule reads it.
  virtual void OnFeverMode(bool /*isFever*/, int /*playerIndex*/) {}
  // The run died: HP ran out as time passed, or (from inside Step, before
  // it returns) a step was wrong.
  virtual void OnDeath(DeathCause /*cause*/) {}
  // The continue decision came, one second after a death: the continue is
  // offered, or (it was used already) the run has ended.
  virtual void OnDecision(bool /*continueOffered*/) {}
};

class RunCore {
 public:
  RunCore() = default;
  explicit RunCore(const RunSetup& setup, bool recording = true) { Start(setup, recording); }

  // A new run: Ready, HP 0.5, colour 2 selected, ten tiles, tick 0.
  void Start(const RunSetup& setup, bool recording = true);
  // No run any more (back to the lobby); record() and outcome() stay.
  void Stop();
  void listener(RunListener* l) { listener_ = l; }

  // Inputs, at the current tick.
  Refusal Select(int colour);
  StepResult Step(int colour);
  Refusal UseItemFever(ItemFeverKind kind);
  Refusal Continue(ContinueKind kind);
  Refusal Decline();
  // Any input (its tick is not read: inputs come in at the current tick).
  Refusal Apply(const RunInput& input);
  // A death no input caused (the headless driver's "game over"): the run
  // goes on to its continue decision as after HP ran out. Nothing is
  // recorded, so the record of such a run does not replay; forced() tells.
  void ForceDeath();
  bool forced() const { return forced_; }

  // Game time passes.
  void Advance(uint32_t ticks);
  void AdvanceTo(uint32_t tick);

  Phase phase() const { return phase_; }
  eGameState state() const;
  bool running() const { return phase_ != Phase::None && phase_ != Phase::Ended; }
  uint32_t tick() const { return tick_; }
  const RunSetup& setup() const { return setup_; }

  int score() const { return score_; }
  int32_t hp() const { return hp_; }
  int feverScore() const { return feverScore_; }
  bool isFeverMode() const { return feverMode_; }
  // The fever timer: its length, the ticks left, and whether it counts
  // (an item fever waits for the first step; the decision stops it).
  uint32_t feverTicks() const { return feverTotal_; }
  uint32_t feverTicksLeft() const { return feverLeft_; }
  bool feverCounting() const { return feverCounting_; }
  int coins() const { return coins_; }
  int playerIndex() const { return playerIndex_; }
  int tileIndex() const { return tileIndex_; }
  int selectIndex() const { return select_; }
  bool isRevive() const { return revived_; }
  ContinueKind continueUsed() const { return continue_; }
  ItemFeverKind itemFever() const { return itemFever_; }
  int fevers() const { return fevers_; }
  // A step came in at the current tick (the next one must wait a tick).
  bool steppedThisTick() const { return stepTaken_ && lastStepTick_ == tick_; }
  // Ticks left until the continue decision (Dying only).
  uint32_t decisionTicksLeft() const { return decisionLeft_; }
  // The tick the run ended at (Ended only).
  uint32_t endedAt() const { return endedAt_; }

  // The waiting tiles, lowest (next to step on) first: ten of them.
  int waitingCount() const { return count_; }
  const Tile& waiting(int i) const { return ring_[(head_ + static_cast<unsigned>(i)) % kRing]; }
  const Tile& front() const { return waiting(0); }

  RunRecord record() const;
  RunOutcome outcome() const;

  // HP units drained a tick at a score (0.10 to 0.40 of the gauge a second).
  static int32_t DrainPerTick(int score);

 private:
  static constexpr unsigned kRing = 16;

  Tile MakeTile();
  void PushTile(const Tile& t);
  Tile PopTile();
  void StartFever(uint32_t ticks);
  void EndFever();
  void Die(DeathCause cause);
  void Decide();
  void End();
  void Tick();
  void Note(InputKind kind, int colour = 0);

  RunSetup setup_;
  Pcg32 random_;
  RunListener* listener_ = nullptr;
  bool recording_ = false;
  RunRecord record_;

  Phase phase_ = Phase::None;
  uint32_t tick_ = 0;
  int32_t hp_ = 0;
  int score_ = 0;
  int feverScore_ = 0;
  bool feverMode_ = false;
  bool feverCounting_ = false;
  uint32_t feverTotal_ = 0;
  uint32_t feverLeft_ = 0;
  int coins_ = 0;
  int playerIndex_ = 0;
  int tileIndex_ = 0;
  int select_ = kStartSelect;
  bool revived_ = false;
  ContinueKind continue_ = ContinueKind::None;
  ItemFeverKind itemFever_ = ItemFeverKind::None;
  int fevers_ = 0;
  uint32_t decisionLeft_ = 0;
  uint32_t endedAt_ = 0;
  bool ended_ = false;
  bool forced_ = false;
  bool stepTaken_ = false;  // a step came in at lastStepTick_
  uint32_t lastStepTick_ = 0;

  std::array<Tile, kRing> ring_{};
  unsigned head_ = 0;
  int count_ = 0;
};

// Replays a record from its setup: every input at its tick, the run's time
// in between, to the record's end tick. The outcome, or the first fault:
// the record's own (ValidateRecord), an input the run could not take, a run
// that ended before its end tick, or one past the setup's tick limit.
Expected<RunOutcome> Replay(const RunSetup& setup, const RunRecord& record);
// The same from the byte form.
Expected<RunOutcome> Replay(const RunSetup& setup, std::span<const uint8_t> bytes);

}  // namespace chroma::runcore
