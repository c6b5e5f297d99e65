#pragma once
// One climbing run, from the lobby's start button to the reset back to the
// lobby, shown and controlled over the run core (runcore/RunCore.h), which
// holds the rules: the state machine, the column, HP and its drain, the
// fevers, the continue decision, run coins and score. This class feeds the
// core the player's inputs, turns scaled game time into the core's ticks,
// and shows what the core says: the tiles of the column, the avatar, the
// gauges, the HUD, the transition from the lobby and the run's popups.
//
// The public numbers (score, coin, feverScore, playerIndex, tileIndex,
// isRevive, currentGameState, isFeverMode) are the core's, copied after
// every change; writing them changes nothing in the run.
//
// Each run takes its seed from nextRunSeed (a run ticket's) or else from a
// sequence seeded from GameSettings::seed, so a seed and a script play the
// same runs. The core records the run; the finished run's record, setup and
// outcome stay readable (lastRunRecord) until the next run ends.
//
// While a blocking wait is up (the busy indicator, as after a rewarded ad)
// the run takes no input and its ticks stand still. A replay (PlayReplay)
// plays a record with the same screens and takes no input from the player.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/framework/Singleton.h"
#include "game/platform/Math.h"
#include "game/platform/Routine.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "game/run/eGameState.h"
#include "runcore/RunCore.h"

namespace chroma {

class GameUI;
class LobbyView;
class PlayerObject;
class TileObject;
class HeartGauge;
class VariableJoystick;

class GameManager : public MonoSingleton<GameManager>, private runcore::RunListener {
 public:
  GameUI* gameUI = nullptr;
  LobbyView* LobbyUI = nullptr;
  SceneObject* ChangedUI = nullptr;
  PlayerObject* player = nullptr;
  std::deque<TileObject*> queseTiles;
  Slider* hp = nullptr;
  GradientEffect* bgGradient = nullptr;
  ParticleSystem* bgEffect = nullptr;
  HeartGauge* heartGauge = nullptr;
  VariableJoystick* leftJoystick = nullptr;
  VariableJoystick* rightJoystick = nullptr;
  std::vector<SceneObject*> objNonFever;
  std::vector<SceneObject*> objFever;
  Slider* feverGauge = nullptr;
  RectTransform* nonFeverFillRect = nullptr;
  RectTransform* feverFillRect = nullptr;
  ParticleSystem* feverParticleSystem = nullptr;
  int score = 0;
  bool isFeverMode = false;
  int feverScore = 0;
  int coin = 0;
  int playerIndex = 0;
  int tileIndex = 0;
  bool isRevive = false;
  eGameState currentGameState = eGameState::GameEnd;
  std::vector<Color> tileColors;

  static constexpr float START_HP = 0.5f;
  static constexpr float REVIVE_HP = 1.0f;
  static constexpr float STEP_HP = 0.1f;
  static constexpr int START_TILES = 10;
  static constexpr float TILE_SPACING = 0.9f;
  static constexpr float PLAYER_OFFSET = -0.1f;
  static constexpr float MOVE_SECONDS = 0.05f;
  static constexpr int START_SELECT_INDEX = 2;
  static constexpr int FEVER_STEPS = 30;
  static constexpr float FEVER_TIME = 5.0f;
  static constexpr float ITEM_FEVER_TIME = 10.0f;
  static constexpr float CONTINUE_DELAY = 1.0f;
  static constexpr float CHANGE_IN_SECONDS = 0.6f;
  static constexpr float CHANGE_OUT_SECONDS = 0.8f;
  static constexpr Vec3 RESET_POSITION{0, -1, 0};
  static constexpr const char* TILE_NAME = "Tile";

  int selectIndex() const { return _selectIndex; }
  void selectIndex(int value) { _selectIndex = value; }

  void GameStart();
  // A run on this seed (a run ticket's).
  void GameStart(uint64_t seed);
  void OnSelectIndex(int index);
  void OnClickUp(int index);
  void OnClickUp() { OnClickUp(_selectIndex); }
  // Gives the column's tiles that have none their tile object (the core
  // makes the tiles, one a step).
  void AddTile();
  // Shows the fever gauge as the core has it (the core checks the fever).
  void CheckFever();
  // Shows fever on or off (the objects and the hub event); the timer is the
  // core's, so `time` is not read.
  void SetFeverMode(bool isFever, float time);
  // The fever item, paid with a ticket (or, SetItemFever(kind), an ad):
  // a 10 s fever before the run's first step. False when the run refuses it.
  void SetItemFever();
  bool SetItemFever(runcore::ItemFeverKind kind);
  // Whether the fever item can serve now: before the run's first step, once,
  // with no fever in force.
  bool CanUseItemFever() const;
  // Ends the run now, as HP running out does (for the driver and tests: no
  // input caused it, so the run's record does not replay).
  void GameOver();
  void OpenContinue();
  // The continue, paid with coins (or, SetRevive(kind), an ad). False when
  // the run is not waiting for its continue decision.
  void SetRevive();
  bool SetRevive(runcore::ContinueKind kind);
  // The continue refused (the popup's countdown ran out, it was closed or
  // its ad failed): the run ends. False when it was not offered.
  bool DeclineContinue();
  void OnReset();
  void OnClickPause();
  void OnClickRestart();

  // HP drain per second at a score.
  static float DrainRate(int score);
  float hpValue() const;

  // The run core of the current (or last) run.
  const runcore::RunCore& core() const { return core_; }
  // The seed the next GameStart uses, once (a run ticket's); without one
  // the seeds come from the settings' sequence.
  void nextRunSeed(uint64_t seed) { nextSeed_ = seed; }
  // The setup (seed, ad-free, tick limit) of the current or last run.
  const runcore::RunSetup& runSetup() const { return core_.setup(); }
  uint64_t runSeed() const { return core_.setup().seed; }
  // The last finished run (not a replay): its record in the byte form
  // (docs/run-record.md), its setup and outcome. Empty before the first.
  bool hasLastRun() const { return !lastRecord_.empty(); }
  const std::vector<uint8_t>& lastRunRecord() const { return lastRecord_; }
  const runcore::RunSetup& lastRunSetup() const { return lastSetup_; }
  const runcore::RunOutcome& lastRunOutcome() const { return lastOutcome_; }
  // The last run was ended by GameOver from outside: its record does not
  // replay to its end (no input caused the death).
  bool lastRunForced() const { return lastForced_; }
  // The views of the run's rewarded ads (its ad fever, its ad continue), in
  // the order the run took them: the server pays the run only with them.
  void AddAdView(const std::string& view) { adViews_.push_back(view); }
  const std::vector<std::string>& lastRunAdViews() const { return lastAdViews_; }

  // A blocking wait is up: the busy indicator, or a rewarded ad showing.
  static bool IsWaiting();
  // Whether the player's taps, colours and buttons reach the run now (no
  // replay playing, no blocking wait over a run).
  bool AcceptsPlayerInput() const;

  // Plays a record back with the run's own screens at `speed` 1 or 4: the
  // inputs at their ticks, the popups opened as in play and answered by the
  // record, and at the end the result, which returns to the lobby without
  // paying anything or calling the server. Refused (false, and why) while a
  // run is on, for another speed, or for a record that does not replay.
  bool PlayReplay(const runcore::RunSetup& setup, std::span<const uint8_t> record, int speed,
                  std::string* why = nullptr);
  bool isReplaying() const { return replaying_; }
  // The replay's end: its result, once (the result popup returns to the
  // lobby without paying).
  void ShowReplayResult();
  int replaySpeed() const { return replaying_ ? replaySpeed_ : 1; }
  // The time scale of a run in play: the replay's speed, else 1 (the pause
  // popup restores it).
  float runTimeScale() const { return static_cast<float>(replaySpeed()); }

  // Hub handler: the colour set changed (shop, colour popup). The tiles to
  // come, the avatar, both joysticks and the background take the new colours.
  void OnEventJoystickColorChange();

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  // The app went to the background (a desktop window lost the focus):
  // a run with nothing over it opens its pause popup, as the back key does.
  void OnApplicationPause(bool pauseStatus) override;

  // Keyboard play: the colour index a key of this frame picks, or -1. 1, 2
  // and 3 pick colours 0, 1 and 2; the arrows point at the wheel's sectors
  // (Left: colour 0 on the left, Down: colour 1 below right, Up: colour 2
  // above right).
  static int KeyedColour();
  // Picks a colour as a touch on the wheel does, lighting its sector on
  // both joysticks.
  void SelectFromKeys(int index);
  // The colour index of the tile to step on next (-1 without a run).
  int FrontColour() const;
  // Whether the waiting tile at this place in the column carries a coin.
  bool IsCoinTile(int tileIndex) const;
  // The core's fever flag of a waiting tile, or nothing for a tile that
  // does not wait.
  std::optional<bool> WaitingTileFever(int tileIndex) const;

  // Ends a lobby-to-run transition still under way at once: the lobby off,
  // the HUD on, the overlay gone (nothing when none runs).
  void EndChangeToGame();

 private:
  Routine ChangeToGame();
  void SetFeverFill(bool isFever);
  void SetBackground(int colorIndex);
  void LoadTileColors();
  void SetHp(float value);
  void FinishChangeToGame();

  void StartRun(const runcore::RunSetup& setup);
  uint64_t NextSeed();
  void AddTileView(const runcore::Tile& tile);
  // One step with a colour, from the player or the replay.
  void TakeStep(int index);
  void TakeColour(int index);
  // Copies the core's numbers and shows its HP and fever gauges, then
  // carries out what the core reported during the last call.
  void Sync();
  void FlushCore();
  void AdvanceRun();
  void FeedReplay(uint32_t target);
  void ApplyReplayInput(const runcore::RunInput& in);
  void KeepLastRun();

  // RunListener: kept until the view has caught up with the core's call.
  void OnFeverMode(bool isFever, int playerIndex) override;
  void OnDeath(runcore::DeathCause cause) override;
  void OnDecision(bool continueOffered) override;

  struct CoreEvent {
    enum Kind { FeverOn, FeverOff, Decision } kind;
    bool continueOffered = false;
  };

  int _selectIndex = 0;
  Coroutine change_;
  runcore::RunCore core_;
  std::vector<CoreEvent> pending_;
  double tickCarry_ = 0;
  uint64_t seedState_ = 0;
  std::optional<uint64_t> nextSeed_;
  std::vector<uint8_t> lastRecord_;
  runcore::RunSetup lastSetup_;
  runcore::RunOutcome lastOutcome_;
  bool lastForced_ = false;
  std::vector<std::string> adViews_;
  std::vector<std::string> lastAdViews_;
  bool replaying_ = false;
  int replaySpeed_ = 1;
  runcore::RunRecord replay_;
  size_t replayNext_ = 0;
  bool replayResultShown_ = false;
};

}  // namespace chroma
