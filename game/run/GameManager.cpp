/*
 * Joins the run's rules, held in core_, to the scene. Input becomes core calls and frame time
 * becomes whole ticks; the core's callbacks only queue events, which FlushCore plays out on the
 * view after Sync has copied the core's numbers into the public fields. Player input passes a gate
 * and then reaches TakeColour and TakeStep, which a replay calls directly with its recorded
 * inputs. StartRun begins both kinds of run, and OnReset brings the scene back to the lobby.
 */
#include "game/run/GameManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/platform/Log.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/framework/Show.h"
#include "game/framework/SoundManager.h"
#include "game/framework/UIManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Input.h"
#include "game/platform/Time.h"
#include "game/platform/Tween.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameUI.h"
#include "game/run/LobbyView.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PausePopup.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/run/VariableJoystick.h"
#include "runcore/Random.h"

namespace chroma {

using runcore::RunCore;

namespace {
// A seed of 0 in the settings means none is fixed, and the clock supplies one; any other value is
// used as it is.
uint64_t SeedFromSettings() {
  const unsigned s = GameSettings::Get().seed;
  if (s != 0) return s;
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
}  // namespace

void GameManager::Awake() {
  seedState_ = SeedFromSettings();
  core_.listener(this);
  GameEventManager::Instance()->EventJoystickColorChange.Subscribe(this, &GameManager::OnEventJoystickColorChange);
}

void GameManager::OnDestroy() {
  core_.listener(nullptr);
  // The time scale is global: a scene torn down during a replay at speed 4 would leave the next
  // one running four times too fast.
  if (replaying_) Time::timeScale(1);
  GameEventManager::Instance()->EventJoystickColorChange.Unsubscribe(this, &GameManager::OnEventJoystickColorChange);
}

// A seed placed in nextSeed_ serves one run and is then forgotten. It does not touch seedState_,
// so the generated sequence goes on where it was.
uint64_t GameManager::NextSeed() {
  if (nextSeed_) {
    const uint64_t s = *nextSeed_;
    nextSeed_.reset();
    return s;
  }
  return runcore::SplitMix64(seedState_);
}

// The position in this list is the colour index the core's tiles carry, so the order of the
// current colour set matters.
void GameManager::LoadTileColors() {
  tileColors.clear();
  for (int setting : ColorManager::CurrentColorSet())
    tileColors.push_back(ColorManager::Instance()->GetColorSetting(setting).tileColor);
}

void GameManager::OnEventJoystickColorChange() {
  LoadTileColors();
  // The avatar keeps its colour index, in the new colour: a run that starts
  // on the index the last one ended on does not set it again.
  if (player) {
    player->LoadColorSet();
    player->SetColor(_selectIndex);
  }
  if (leftJoystick) leftJoystick->PaintSectors();
  if (rightJoystick) rightJoystick->PaintSectors();
  SetBackground(_selectIndex);
}

float GameManager::hpValue() const { return static_cast<float>(core_.hp()) / static_cast<float>(runcore::kHpOne); }

void GameManager::SetHp(float value) {
  if (hp) hp->value(Clamp01(value));
}

// Turns the core's whole-number drain per tick into the share of a full bar lost per second,
// dividing only once at the end.
float GameManager::DrainRate(int score) {
  return static_cast<float>(RunCore::DrainPerTick(score) * static_cast<int>(runcore::kTicksPerSecond)) /
         static_cast<float>(runcore::kHpOne);
}

bool GameManager::IsWaiting() {
  if (BaseUI<ServerIndicatorPopup>::HasInstance() &&
      BaseUI<ServerIndicatorPopup>::Instance()->gameObject()->activeSelf())
    return true;
  return AdsManager::HasLiveInstance() && AdsManager::Instance()->isRewardedShowing();
}

// Taps are refused throughout a replay, and in a running run while a blocking wait is up. With no
// run on, a wait alone does not refuse them.
bool GameManager::AcceptsPlayerInput() const {
  if (replaying_) return false;
  return !(core_.running() && IsWaiting());
}

// The -1 stands for no running core, which has no front tile to ask about.
int GameManager::FrontColour() const { return core_.running() ? core_.front().colour : -1; }

bool GameManager::IsCoinTile(int index) const {
  for (int i = 0; i < core_.waitingCount(); ++i)
    if (core_.waiting(i).index == index) return core_.waiting(i).coin;
  return false;
}

// An empty result means there is no run or the tile is not waiting, which a plain false could not
// tell from a waiting tile without fever.
std::optional<bool> GameManager::WaitingTileFever(int index) const {
  if (core_.phase() == runcore::Phase::None) return std::nullopt;
  for (int i = 0; i < core_.waitingCount(); ++i)
    if (core_.waiting(i).index == index) return core_.waiting(i).fever;
  return std::nullopt;
}

void GameManager::SetFeverFill(bool isFever) {
  if (feverGauge) {
    RectTransform* fill = isFever ? feverFillRect : nonFeverFillRect;
    feverGauge->fillImage = fill ? fill->GetComponent<Image>() : nullptr;
    // The gauge's own value is written again after the swap so that the newly chosen image takes
    // on the current level, without notifying listeners.
    feverGauge->SetValueWithoutNotify(feverGauge->value());
  }
  Show(feverFillRect, isFever);
  Show(nonFeverFillRect, !isFever);
}

void GameManager::SetBackground(int colorIndex) {
  if (!player || player->colorSettings.empty()) return;
  // An index outside the colour settings falls back to entry 0, which exists because an empty list
  // has already returned.
  const size_t i = colorIndex >= 0 && colorIndex < static_cast<int>(player->colorSettings.size())
                       ? static_cast<size_t>(colorIndex)
                       : 0;
  const ColorSetting& s = player->colorSettings[i];
  if (bgEffect) {
    bgEffect->useColorOverLifetime = true;
    bgEffect->colorOverLifetime = s.particleColor;
  }
  if (bgGradient) bgGradient->effectGradient = s.gradientColor;
}

void GameManager::GameStart() { GameStart(NextSeed()); }

void GameManager::GameStart(uint64_t seed) {
  runcore::RunSetup setup;
  setup.seed = seed;
  setup.adFree = DataManager::Instance()->isAdRemove;
  // A run in the game is never cut short; a replay's limit is the server's.
  setup.tickLimit = runcore::kMaxEndTick;
  StartRun(setup);
}

// The core is told whether the run is live, so PlayReplay has to set replaying_ before calling
// this.
void GameManager::StartRun(const runcore::RunSetup& setup) {
  core_.Start(setup, !replaying_);
  // Cleared after the core's start, so that events left from the previous run or raised by the
  // start are not played on the new one.
  pending_.clear();
  adViews_.clear();
  tickCarry_ = 0;
  Sync();
  DataManager::Instance()->isleaderBoard = false;
  if (player) player->Init();
  SetFeverMode(false, FEVER_TIME);
  if (feverGauge) feverGauge->value(0);
  SetFeverFill(false);
  if (leftJoystick) leftJoystick->Init();
  if (rightJoystick) rightJoystick->Init();
  if (gameUI) gameUI->Init();
  SoundManager::Instance()->SetGameBGM();

  // Must precede AddTile: with no colours loaded, AddTileView adds nothing.
  LoadTileColors();

  SetBackground(2);
  TakeColour(START_SELECT_INDEX);
  // A start over a run still on puts its tiles away first.
  while (!queseTiles.empty()) {
    ObjectPoolManager::Instance()->Store(queseTiles.front()->gameObject());
    queseTiles.pop_front();
  }
  // Needs the emptied queue. AddTile starts counting at the queue's size, and AddTileView turns
  // away any index not above the last one, so leftover tiles would block the new column.
  AddTile();
  AdsManager::Instance()->SetBannerHide(true);

  if (!change_.done()) StopCoroutine(change_);
  change_ = StartCoroutine(ChangeToGame());
}

// The overlay is up on both sides of the swap from lobby to game, which happens between the two
// waits.
Routine GameManager::ChangeToGame() {
  SoundManager::Instance()->SetSound(eSoundType::UIChange);
  Show(ChangedUI, true);
  co_await YieldInstructionCache::WaitForSeconds(CHANGE_IN_SECONDS);
  Show(LobbyUI, false);
  Show(gameUI, true);
  co_await YieldInstructionCache::WaitForSeconds(CHANGE_OUT_SECONDS);
  Show(ChangedUI, false);
}

void GameManager::EndChangeToGame() {
  if (change_.done()) return;
  StopCoroutine(change_);
  FinishChangeToGame();
}

// Sets the state the transition ends in, so it is right wherever the coroutine was cut off.
void GameManager::FinishChangeToGame() {
  Show(LobbyUI, false);
  Show(gameUI, true);
  Show(ChangedUI, false);
}

void GameManager::Sync() {
  score = core_.score();
  feverScore = core_.feverScore();
  coin = core_.coins();
  playerIndex = core_.playerIndex();
  tileIndex = core_.tileIndex();
  isRevive = core_.isRevive();
  currentGameState = core_.state();
  // With no run there is nothing to show, and the hp bar and fever gauge keep what they had.
  if (core_.phase() == runcore::Phase::None) return;
  SetHp(hpValue());
  if (feverGauge) {
    float gauge = 0;
    // The gauge has two meanings. In fever it runs down with the time left, so 30 of 120 ticks
    // give 0.25; otherwise it fills with the fever score and stays full past FEVER_STEPS. A fever
    // with no duration gives 0 instead of dividing by it.
    if (core_.isFeverMode()) {
      if (core_.feverTicks() > 0)
        gauge = static_cast<float>(core_.feverTicksLeft()) / static_cast<float>(core_.feverTicks());
    } else {
      gauge = static_cast<float>(std::min(feverScore, FEVER_STEPS)) / static_cast<float>(FEVER_STEPS);
    }
    feverGauge->value(gauge);
  }
}

// Only queues. The core is still inside its own call at this point, and the view reacts once
// FlushCore runs after it.
void GameManager::OnFeverMode(bool isFever, int) {
  pending_.push_back({isFever ? CoreEvent::FeverOn : CoreEvent::FeverOff});
}

// Nothing is shown from here; the end of a run is acted on through the Decision event.
void GameManager::OnDeath(runcore::DeathCause) {}

void GameManager::OnDecision(bool continueOffered) { pending_.push_back({CoreEvent::Decision, continueOffered}); }

void GameManager::FlushCore() {
  Sync();
  // A handler may call the core again and so add to the list.
  for (size_t i = 0; i < pending_.size(); ++i) {
    // Copied, and read by position, so that an event added by a handler cannot invalidate it.
    const CoreEvent e = pending_[i];
    switch (e.kind) {
      case CoreEvent::FeverOn:
        if (feverGauge) feverGauge->value(1);
        SetFeverFill(true);
        SoundManager::Instance()->SetSound(eSoundType::FeverStart);
        SetFeverMode(true, FEVER_TIME);
        break;
      case CoreEvent::FeverOff:
        SetFeverFill(false);
        SetFeverMode(false, FEVER_TIME);
        break;
      case CoreEvent::Decision:
        // With no continue to come the run is final, and its record is kept before OpenContinue
        // submits the score or shows the result. Otherwise the record waits for DeclineContinue.
        if (!e.continueOffered) KeepLastRun();
        OpenContinue();
        break;
    }
  }
  pending_.clear();
}

// Takes copies of what describes the finished run, since the next start resets the core and clears
// adViews_. A replay keeps nothing, so watching one leaves the player's last run in place. If
// encoding fails, lastRecord_ is emptied so that an older run's bytes do not pass for this one's.
void GameManager::KeepLastRun() {
  if (replaying_) return;
  auto bytes = runcore::EncodeRecord(core_.record());
  if (!bytes) {
    Debug::LogError("GameManager: the run's record cannot be written: " + bytes.error().Message());
    lastRecord_.clear();
    return;
  }
  lastRecord_ = std::move(bytes.value());
  lastSetup_ = core_.setup();
  lastOutcome_ = core_.outcome();
  lastForced_ = core_.forced();
  lastAdViews_ = adViews_;
}

void GameManager::OnSelectIndex(int index) {
  if (!AcceptsPlayerInput()) return;
  TakeColour(index);
}

void GameManager::TakeColour(int index) {
  // The core is told before the early return. A new run may start on the index the avatar already
  // has, and the core must still hear of it.
  core_.Select(index);
  if (index == _selectIndex) return;
  _selectIndex = index;
  if (player) player->SetColor(index);
}

void GameManager::OnClickUp(int index) {
  if (!AcceptsPlayerInput()) return;
  TakeStep(index);
}

// Shared by the player and the replay, so it checks no input gate. The core judges the step first,
// and the view then follows its answer; a step the core does not take changes nothing on screen.
void GameManager::TakeStep(int index) {
  if (currentGameState == eGameState::GameEnd) return;
  // One step a tick: a second tap within a tick takes the next tick at
  // once, and the frames after it count that tick's time no more.
  if (core_.steppedThisTick() && core_.running() && !replaying_) {
    core_.Advance(1);
    // The tick taken ahead is borrowed from coming frames. A carry of 0.4 tick becomes -0.6, and a
    // frame lasting one tick then only brings it back to 0.4 and advances nothing.
    tickCarry_ -= 1.0 / runcore::kTicksPerSecond;
    // The extra tick can itself end the run, so its events are played and the state is checked
    // again before the step.
    FlushCore();
    if (currentGameState == eGameState::GameEnd) return;
  }
  const runcore::StepResult r = core_.Step(index);
  if (!r.taken()) return;
  AddTileView(r.added);
  TileObject* tile = nullptr;
  // The view is matched by index because the column may lack tiles that had no template; taking
  // the front one blindly would remove the wrong tile.
  if (!queseTiles.empty() && queseTiles.front()->tileIndex == r.stepped.index) {
    tile = queseTiles.front();
    queseTiles.pop_front();
  }
  if (tile) {
    tile->Clear();
    if (player) player->Up(tile->index);
    const float height = tile->gameObject()->position().y;
    if (player) Tweens::MoveY(player->gameObject(), height + PLAYER_OFFSET, MOVE_SECONDS);
    GameEventManager::Instance()->OnEventPlayerPos(height);
    tile->TileCheck(index);
  }
  // Comes before the coin event, which passes on the coin field that Sync has just updated.
  Sync();
  if (r.coinsGained > 0) GameEventManager::Instance()->OnEventGameCoinUpdate(coin);

  if (!r.correct) {
    // The avatar's death is set before the flush, which may open the continue popup or the result.
    if (player) player->SetDead();
    FlushCore();
    return;
  }
  if (heartGauge) heartGauge->SetHpUp();
  CheckFever();
  // Uses the fever flag of the tile stepped on, not the mode the run is in after the step.
  if (gameUI) gameUI->UpdateScore(r.stepped.fever);
  SetBackground(index);
  FlushCore();
}

// Relies on the queue matching the start of the core's waiting list: with 3 tiles shown and 5
// waiting, entries 3 and 4 are added.
void GameManager::AddTile() {
  for (int i = static_cast<int>(queseTiles.size()); i < core_.waitingCount(); ++i) AddTileView(core_.waiting(i));
}

void GameManager::AddTileView(const runcore::Tile& t) {
  if (tileColors.empty()) return;
  // Indices must rise along the column, so a tile that is already shown, or comes before the last
  // one, is skipped.
  if (!queseTiles.empty() && queseTiles.back()->tileIndex >= t.index) return;
  SceneObject* go =
      ObjectPoolManager::Instance()->Get(TILE_NAME, Vec3{0, static_cast<float>(t.index) * TILE_SPACING, 0}, 0);
  TileObject* tile = go ? go->GetComponent<TileObject>() : nullptr;
  // Without a tile template the column shows nothing; the run goes on.
  if (!tile) return;
  queseTiles.push_back(tile);
  // A colour beyond the palette is painted with its last entry: 5 in a palette of 4 uses entry 3.
  // The tile still keeps its real colour number.
  const size_t colour = std::min<size_t>(t.colour, tileColors.size() - 1);
  tile->Init(t.index, t.colour, tileColors[colour], player, t.coin);
}

int GameManager::KeyedColour() {
  struct KeyColour {
    KeyCode key;
    int index;
  };
  static constexpr KeyColour kKeys[] = {
      {KeyCode::Alpha1, 0}, {KeyCode::Alpha2, 1}, {KeyCode::Alpha3, 2},
      {KeyCode::Left, 0},   {KeyCode::Down, 1},   {KeyCode::Up, 2},
  };
  // One colour a frame: the first match in table order wins, so 1 and 3 pressed together give
  // colour 0.
  for (const KeyColour& k : kKeys)
    if (Input::GetKeyDown(k.key)) return k.index;
  return -1;
}

void GameManager::SelectFromKeys(int index) {
  // Checked here as well as in OnSelectIndex, or the joysticks would mark a colour the run then
  // refuses.
  if (!AcceptsPlayerInput()) return;
  for (VariableJoystick* joystick : {leftJoystick, rightJoystick})
    if (joystick) joystick->ShowSelected(index);
  OnSelectIndex(index);
}

void GameManager::OnApplicationPause(bool pauseStatus) {
  if (!pauseStatus || currentGameState == eGameState::GameEnd) return;
  // A popup over the run (pause, continue, result, an ad's) keeps its own
  // state; only a run in play is paused.
  if (!UIManager::Instance()->CheckPopup() || AdsManager::Instance()->isRewardedShowing()) return;
  OnClickPause();
}

void GameManager::Update() {
  if (currentGameState != eGameState::GameEnd && AcceptsPlayerInput()) {
    // The colour keys come before the jump, so "2 then Space" in one frame
    // jumps with colour 1.
    if (const int keyed = KeyedColour(); keyed >= 0 && Time::timeScale() > 0) SelectFromKeys(keyed);
    if (Input::GetKeyDown(KeyCode::Space)) {
      if (gameUI) gameUI->OnClickUp();
    }
    // The driver's (and a debug build's) step with the front tile's colour:
    // recorded as the colour choice and the jump it amounts to.
    if (Input::GetKeyDown(KeyCode::F) && core_.running()) {
      OnSelectIndex(FrontColour());
      if (gameUI) gameUI->OnClickUp();
    }
  }
  // Time moves after the keys, so a press counts at the tick reached before this frame's time is
  // added.
  AdvanceRun();
}

// Turns frame time into whole ticks and carries the remainder over, so the run's speed does not
// depend on the frame rate.
void GameManager::AdvanceRun() {
  if (!core_.running()) {
    // Drops the leftover, so that time from before a stop does not count towards the next run.
    tickCarry_ = 0;
    return;
  }
  // A blocking wait is no game time: the run's clock stands still.
  if (IsWaiting()) return;
  tickCarry_ += static_cast<double>(Time::deltaTime());
  // (The carry is below 0 after ticks taken ahead for quick taps.)
  if (tickCarry_ <= 0) return;
  // The small allowance makes up for rounding: a product of 2.99999 counts as 3 ticks, not 2. The
  // carry may then end slightly below 0, which the test above lets pass.
  const auto ticks = static_cast<uint32_t>(std::floor(tickCarry_ * runcore::kTicksPerSecond + 1e-4));
  if (ticks == 0) return;
  tickCarry_ -= static_cast<double>(ticks) / runcore::kTicksPerSecond;
  const uint32_t target = core_.tick() + ticks;
  if (replaying_) {
    FeedReplay(target);
  } else {
    core_.AdvanceTo(target);
    FlushCore();
  }
}

void GameManager::CheckFever() {
  // During fever the gauge shows the time left, set by Sync, and the step count must not overwrite
  // it.
  if (!feverGauge || core_.isFeverMode()) return;
  feverGauge->value(static_cast<float>(std::min(core_.feverScore(), FEVER_STEPS)) / static_cast<float>(FEVER_STEPS));
}

void GameManager::SetItemFever() { SetItemFever(runcore::ItemFeverKind::Ticket); }

bool GameManager::SetItemFever(runcore::ItemFeverKind kind) {
  if (core_.UseItemFever(kind) != runcore::Refusal::None) return false;
  FlushCore();
  return true;
}

// Open only before the first step, with no item fever used and no fever on. UseItemFever still has
// the last word.
bool GameManager::CanUseItemFever() const {
  return core_.phase() == runcore::Phase::Ready && core_.playerIndex() == 0 &&
         core_.itemFever() == runcore::ItemFeverKind::None && !core_.isFeverMode();
}

void GameManager::SetFeverMode(bool isFever, float) {
  for (SceneObject* o : objNonFever) Show(o, !isFever);
  for (SceneObject* o : objFever) Show(o, isFever);
  // The objects are set on each call, but the event goes out only on a change, so a reset outside
  // fever sends none.
  if (isFever != isFeverMode) {
    isFeverMode = isFever;
    GameEventManager::Instance()->OnEventFeverMode(playerIndex, isFeverMode);
  }
}

void GameManager::GameOver() {
  core_.ForceDeath();
  FlushCore();
}

void GameManager::OpenContinue() {
  // A death during the lobby-to-run transition must not leave the overlay up.
  if (!change_.done()) FinishChangeToGame();
  // Set from the core by the Sync that opened this flush. True means the continue is used up, so
  // the run goes straight to its result.
  if (isRevive) {
    if (replaying_) {
      ShowReplayResult();
    } else {
      DataManager* dm = DataManager::Instance();
      if (score > dm->score)
        ServerManager::Instance()->SetScore(score);
      else
        ResultPopup::Instance()->SetResult(score, dm->rank);
    }
    if (player) Show(player, false);
  } else {
    ContinuePopup::Instance()->Open();
  }
  // Also ends the lobby transition, which is why that was brought to its final state first.
  StopAllRoutines();
}

void GameManager::SetRevive() { SetRevive(runcore::ContinueKind::Coins); }

// The core decides; a refusal returns false before the view is touched, and AdSuccess relies on
// that to record no view.
bool GameManager::SetRevive(runcore::ContinueKind kind) {
  if (core_.Continue(kind) != runcore::Refusal::None) return false;
  if (feverGauge) feverGauge->value(0);
  SetFeverFill(false);
  FlushCore();
  // Placed after the flush so that a fever event still in the list cannot leave the fever look on.
  SetFeverMode(false, FEVER_TIME);
  if (player) player->SetRevive();
  return true;
}

bool GameManager::DeclineContinue() {
  if (core_.Decline() != runcore::Refusal::None) return false;
  // Kept once the core has taken the refusal, so the record covers it. A second call is refused
  // above and does not write the record again.
  KeepLastRun();
  FlushCore();
  return true;
}

void GameManager::OnReset() {
  if (player) {
    // A jump still in progress would go on moving the avatar away from the reset position.
    Tweens::Kill(player->gameObject());
    player->gameObject()->position(RESET_POSITION);
  }
  // Follows the avatar's move, so the camera snaps to the new place and not the old one.
  if (auto* follow = Engine::Get().FindObjectOfType<CameraFollow>()) follow->SnapToTarget();
  // An abandoned run ends here; its record is not kept (nothing is paid).
  core_.Stop();
  // Events left over or raised by the stop are dropped, since playing them could open a popup over
  // the lobby.
  pending_.clear();
  Sync();
  feverScore = 0;
  score = 0;
  SetFeverMode(false, FEVER_TIME);
  Show(player, false);
  Show(gameUI, false);
  Show(LobbyUI, true);
  if (LobbyUI) LobbyUI->SetTimer();
  // Set after Sync, which would otherwise overwrite it with the core's state.
  currentGameState = eGameState::GameEnd;
  SoundManager::Instance()->SetLobbyBGM();
  while (!queseTiles.empty()) {
    TileObject* tile = queseTiles.front();
    queseTiles.pop_front();
    ObjectPoolManager::Instance()->Store(tile->gameObject());
  }
  AdsManager::Instance()->SetBannerHide(false);
  if (replaying_) {
    replaying_ = false;
    replay_ = {};
    Time::timeScale(1);
  }
}

void GameManager::OnClickPause() {
  if (currentGameState == eGameState::GameEnd) return;
  PausePopup::Instance()->Open();
}

// Decodes the record and plays it through without the scene before changing anything, so a bad one
// returns false with its reason in why and the lobby stays as it was.
bool GameManager::PlayReplay(const runcore::RunSetup& setup, std::span<const uint8_t> bytes, int speed,
                             std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (speed != 1 && speed != 4) return fail("a replay plays at speed 1 or 4, not " + std::to_string(speed));
  if (core_.running() || replaying_) return fail("a run is on");
  auto record = runcore::DecodeRecord(bytes);
  if (!record) return fail("the record does not decode: " + record.error().Message());
  auto outcome = runcore::Replay(setup, record.value());
  if (!outcome) return fail("the record does not replay: " + outcome.error().Message());
  replaying_ = true;
  replaySpeed_ = speed;
  replay_ = std::move(record.value());
  replayNext_ = 0;
  replayResultShown_ = false;
  StartRun(setup);
  // The speed works through the frame time AdvanceRun reads: at speed 4, a frame of 0.01 s counts
  // as 0.04 s of the run.
  Time::timeScale(static_cast<float>(speed));
  return true;
}

// Stops at each recorded tick on the way to the target. With inputs at 42 and 49 and a target of
// 50, the core goes to 42, takes the first, goes to 49, takes the second, then goes to 50. Inputs
// sharing a tick are applied in recorded order.
void GameManager::FeedReplay(uint32_t target) {
  while (replaying_ && replayNext_ < replay_.inputs.size() && replay_.inputs[replayNext_].tick <= target) {
    // A copy, because OnReset empties replay_ and would leave a reference dangling.
    const runcore::RunInput in = replay_.inputs[replayNext_++];
    core_.AdvanceTo(in.tick);
    FlushCore();
    // Playing the events may have ended the replay or the run, and the input then has nothing to
    // act on.
    if (!replaying_ || !core_.running()) return;
    ApplyReplayInput(in);
  }
  if (!replaying_) return;
  core_.AdvanceTo(std::min(target, replay_.endTick));
  FlushCore();
  // A record that stops before its run ends (left through the pause popup)
  // ends its replay at its end tick.
  if (replaying_ && core_.running() && replayNext_ >= replay_.inputs.size() && core_.tick() >= replay_.endTick)
    ShowReplayResult();
}

// Calls the ungated methods, since OnSelectIndex and OnClickUp refuse everything during a replay,
// and shows on the controls what the player's own touch would have shown.
void GameManager::ApplyReplayInput(const runcore::RunInput& in) {
  using K = runcore::InputKind;
  switch (in.kind) {
    case K::Select:
      for (VariableJoystick* joystick : {leftJoystick, rightJoystick})
        if (joystick) joystick->ShowSelected(in.colour);
      TakeColour(in.colour);
      break;
    case K::Step:
      if (gameUI) gameUI->ShowStepTaken();
      TakeStep(in.colour);
      break;
    case K::FeverTicket:
    case K::FeverAd:
      if (gameUI) gameUI->ShowFeverUsed();
      SetItemFever(in.kind == K::FeverAd ? runcore::ItemFeverKind::Ad : runcore::ItemFeverKind::Ticket);
      break;
    case K::ContinueCoins:
    case K::ContinueAd:
      ContinuePopup::Instance()->ReplayContinue(in.kind == K::ContinueAd ? runcore::ContinueKind::Ad
                                                                          : runcore::ContinueKind::Coins);
      break;
    case K::Decline:
      // The popup's Close declines in the core and leads to the replay's result.
      ContinuePopup::Instance()->Close();
      break;
  }
}

void GameManager::ShowReplayResult() {
  // Several paths can arrive here for one replay, such as a declined continue and the record's
  // end; the flag, cleared by PlayReplay, lets the result open once.
  if (!replaying_ || replayResultShown_) return;
  replayResultShown_ = true;
  if (player) Show(player, false);
  ResultPopup::Instance()->ShowReplayResult(score, coin);
}

namespace {
// The backend front outlives the reload and stays signed in, but the new
// scene's lobby (its menu, balances and badges) and its ad service wait for
// the sign-in's event: once the scene is up, the front signs in again.
Routine SignInAgainAfterLoad() {
  co_await NextFrame();
  if (ServerManager::HasLiveInstance()) ServerManager::Instance()->Login();
}
}  // namespace

void GameManager::OnClickRestart() {
  SceneManager::LoadScene(0);
  // Runs on ServerManager because that outlives the load, while a coroutine of this object would
  // end with its scene.
  if (ServerManager::HasLiveInstance()) ServerManager::Instance()->StartCoroutine(SignInAgainAfterLoad());
}

}  // namespace chroma
