/*
 * Drives a run as a small state machine: GameStart() sets GameReady, the first step sets GameIng,
 * and a wrong colour or empty HP sets GameEnd. A step takes the front tile of the queue and adds
 * one at the back. HP lives in its slider, and the time a fever has left in the fever gauge. After
 * a death a delayed routine opens the continue popup, or files the score if the run was already
 * revived; SetRevive() returns to GameReady, and OnReset() clears the run for the lobby.
 */
#include "game/run/GameManager.h"

#include <algorithm>
#include <chrono>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/Show.h"
#include "game/framework/SoundManager.h"
#include "game/framework/UIManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Input.h"
#include "game/platform/Random.h"
#include "game/platform/Time.h"
#include "game/platform/Tween.h"
#include "game/data/ColorManager.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameUI.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PausePopup.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "game/run/VariableJoystick.h"
#include "game/run/LobbyView.h"

namespace chroma {

namespace {
unsigned SeedFromSettings() {
  const unsigned s = GameSettings::Get().seed;
  // A seed of 0 takes the clock instead, so only a nonzero seed can be replayed.
  if (s != 0) return s;
  return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}
}  // namespace

std::mt19937& GameManager::Random() {
  static std::mt19937 rng(SeedFromSettings());
  return rng;
}

float GameManager::Random01() { return RandomUnit(Random()); }

void GameManager::Reseed(unsigned seed) { Random().seed(seed); }

void GameManager::Awake() {
  // Restarts the sequence for each new manager, as the generator is a static that outlives it.
  // GameStart() does not reseed, so a second run goes on from where the first left off.
  Reseed(SeedFromSettings());
  GameEventManager::Instance()->EventJoystickColorChange.Subscribe(this, &GameManager::OnEventJoystickColorChange);
}

void GameManager::OnDestroy() {
  GameEventManager::Instance()->EventJoystickColorChange.Unsubscribe(this, &GameManager::OnEventJoystickColorChange);
}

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
    // Set on the player directly, since OnSelectIndex() returns early when the index has not
    // changed.
    player->SetColor(_selectIndex);
  }
  if (leftJoystick) leftJoystick->PaintSectors();
  if (rightJoystick) rightJoystick->PaintSectors();
  SetBackground(_selectIndex);
}

float GameManager::hpValue() const { return hp ? hp->value() : 0.0f; }

void GameManager::SetHp(float value) {
  if (hp) hp->value(Clamp01(value));
}

float GameManager::DrainRate(int score) {
  if (score < 100) return 0.1f;
  // Integer division raises the rate in steps: 149 still gives 0.1, 150 gives 0.12, and from 850
  // on the 0.4 cap holds.
  const int q = (score - 100) / 50;
  return std::clamp(0.1f + static_cast<float>(q) * 0.02f, 0.1f, 0.4f);
}

void GameManager::SetFeverFill(bool isFever) {
  if (feverGauge) {
    RectTransform* fill = isFever ? feverFillRect : nonFeverFillRect;
    feverGauge->fillImage = fill ? fill->GetComponent<Image>() : nullptr;
    feverGauge->SetValueWithoutNotify(feverGauge->value());
  }
  Show(feverFillRect, isFever);
  Show(nonFeverFillRect, !isFever);
}

// An index outside the colour settings falls back to the first one; without a player or settings
// the background stays as it is.
void GameManager::SetBackground(int colorIndex) {
  if (!player || player->colorSettings.empty()) return;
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

void GameManager::GameStart() {
  currentGameState = eGameState::GameReady;
  DataManager::Instance()->isleaderBoard = false;
  if (player) player->Init();
  isRevive = false;
  playerIndex = 0;
  tileIndex = 0;
  score = 0;
  feverScore = 0;
  SetFeverMode(false, FEVER_TIME);
  SetHp(START_HP);
  coin = 0;
  if (feverGauge) feverGauge->value(0);
  SetFeverFill(false);
  if (leftJoystick) leftJoystick->Init();
  if (rightJoystick) rightJoystick->Init();
  if (gameUI) gameUI->Init();
  SoundManager::Instance()->SetGameBGM();

  // Has to come before the AddTile() loop below, which adds nothing while tileColors is empty.
  LoadTileColors();

  SetBackground(2);
  OnSelectIndex(START_SELECT_INDEX);
  for (int i = 0; i < START_TILES; ++i) AddTile();
  AdsManager::Instance()->SetBannerHide(true);

  if (!change_.done()) StopCoroutine(change_);
  change_ = StartCoroutine(ChangeToGame());
}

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

void GameManager::FinishChangeToGame() {
  Show(LobbyUI, false);
  Show(gameUI, true);
  Show(ChangedUI, false);
}

void GameManager::OnSelectIndex(int index) {
  if (index == _selectIndex) return;
  _selectIndex = index;
  if (player) player->SetColor(index);
}

void GameManager::OnClickUp(int index) {
  if (currentGameState == eGameState::GameEnd) return;
  // The first step starts the clock: from GameIng on, Update() drains HP and a waiting
  // SetFeverTime() drains its gauge.
  if (currentGameState == eGameState::GameReady) currentGameState = eGameState::GameIng;
  if (queseTiles.empty()) return;

  // Added before the front one is taken, so the queue keeps its length: 10, 11, then 10 again.
  // With no tile to be had it shrinks by one.
  AddTile();
  TileObject* tile = queseTiles.front();
  queseTiles.pop_front();
  tile->Clear();

  if (player) player->Up(tile->index);
  const float height = tile->gameObject()->position().y;
  if (player) Tweens::MoveY(player->gameObject(), height + PLAYER_OFFSET, MOVE_SECONDS);
  GameEventManager::Instance()->OnEventPlayerPos(height);
  playerIndex += 1;

  // Judged after the move, so a wrong step still climbs to the tile and counts in playerIndex, but
  // earns no score or HP.
  if (!tile->TileCheck(index)) {
    if (player) player->SetDead();
    GameOver();
    return;
  }

  SetHp(hpValue() + STEP_HP);
  if (heartGauge) heartGauge->SetHpUp();
  score += 1;
  if (!tile->isFeverTile()) feverScore += 1;
  CheckFever();
  if (gameUI) gameUI->UpdateScore(tile->isFeverTile());
  SetBackground(index);
}

void GameManager::AddTile() {
  if (tileColors.empty()) return;
  // The colour is drawn before the pool is asked, so a failed Get() still uses up one random
  // number.
  const int colorIndex = RandomInt(Random(), 0, static_cast<int>(tileColors.size()) - 1);
  SceneObject* go =
      ObjectPoolManager::Instance()->Get(TILE_NAME, Vec3{0, static_cast<float>(tileIndex) * TILE_SPACING, 0}, 0);
  TileObject* tile = go ? go->GetComponent<TileObject>() : nullptr;
  if (!tile) {
    // Without a tile template the column cannot grow; the step still counts
    // against the tiles already waiting.
    return;
  }
  queseTiles.push_back(tile);
  tile->Init(tileIndex, colorIndex, tileColors[static_cast<size_t>(colorIndex)], player);
  // Advances only with a real tile, so heights stay 0.9 apart without gaps.
  tileIndex += 1;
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
  // The first match in the table wins, so with 1 and Up pressed in one frame colour 0 is picked.
  for (const KeyColour& k : kKeys)
    if (Input::GetKeyDown(k.key)) return k.index;
  return -1;
}

void GameManager::SelectFromKeys(int index) {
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
  if (currentGameState != eGameState::GameEnd) {
    // The colour keys come before the jump, so "2 then Space" in one frame
    // jumps with colour 1.
    if (const int keyed = KeyedColour(); keyed >= 0 && Time::timeScale() > 0) SelectFromKeys(keyed);
    if (Input::GetKeyDown(KeyCode::Space)) {
      if (gameUI) gameUI->OnClickUp();
    }
    if (Input::GetKeyDown(KeyCode::F) && !queseTiles.empty()) {
      OnSelectIndex(queseTiles.front()->GetIndex());
      if (gameUI) gameUI->OnClickUp();
    }
  }
  if (currentGameState == eGameState::GameIng) {
    // At score 150 the rate is 0.12, so full HP lasts about 8.3 s without a step.
    SetHp(hpValue() - Time::deltaTime() * DrainRate(score));
    if (hpValue() <= 0) GameOver();
  }
}

void GameManager::CheckFever() {
  // During a fever the gauge belongs to SetFeverTime(), so steps must not write it. Otherwise it
  // shows progress: 15 of 30 is 0.5.
  if (isFeverMode) return;
  if (feverScore < FEVER_STEPS) {
    if (feverGauge) feverGauge->value(static_cast<float>(feverScore) / static_cast<float>(FEVER_STEPS));
    return;
  }
  if (feverGauge) feverGauge->value(1);
  SetFeverFill(true);
  SoundManager::Instance()->SetSound(eSoundType::FeverStart);
  SetFeverMode(true, FEVER_TIME);
}

void GameManager::SetItemFever() {
  if (feverGauge) feverGauge->value(1);
  SetFeverFill(true);
  SoundManager::Instance()->SetSound(eSoundType::FeverStart);
  SetFeverMode(true, ITEM_FEVER_TIME);
}

void GameManager::SetFeverMode(bool isFever, float time) {
  for (SceneObject* o : objNonFever) Show(o, !isFever);
  for (SceneObject* o : objFever) Show(o, isFever);
  if (isFever) StartCoroutine(SetFeverTime(time));
  // Listeners hear of a change only, so the resets that pass false with no fever on send nothing.
  // The flag is set first, so they read the new state.
  if (isFever != isFeverMode) {
    isFeverMode = isFever;
    GameEventManager::Instance()->OnEventFeverMode(playerIndex, isFeverMode);
  }
}

Routine GameManager::SetFeverTime(float time) {
  // A fever granted before the first step keeps its full gauge until the run is in play.
  co_await WaitUntil([this] { return currentGameState == eGameState::GameIng; });
  while (feverGauge && feverGauge->value() > 0) {
    // Takes 1/time off per second: at 0.02 s a frame, a 5 s fever loses 0.004 each frame and ends
    // after about 250.
    feverGauge->value(feverGauge->value() - Time::deltaTime() / time);
    if (feverGauge->value() <= 0) break;
    co_await NextFrame();
  }
  // Without this the next step would find the 30 still reached and start another fever.
  feverScore = 0;
  SetFeverFill(false);
  SetFeverMode(false, FEVER_TIME);
}

void GameManager::GameOver() {
  // A wrong step and empty HP can both report the same death; only the first starts the delay.
  if (currentGameState == eGameState::GameEnd) return;
  currentGameState = eGameState::GameEnd;
  StartCoroutine(DelayOpenContinue());
}

Routine GameManager::DelayOpenContinue() {
  co_await YieldInstructionCache::WaitForSeconds(CONTINUE_DELAY);
  OpenContinue();
}

void GameManager::OpenContinue() {
  // A death during the lobby-to-run transition must not leave the overlay up.
  if (!change_.done()) FinishChangeToGame();
  // The continue is spent: this death skips the popup and makes the same comparison as
  // ContinuePopup::Close().
  if (isRevive) {
    DataManager* dm = DataManager::Instance();
    if (score > dm->score)
      ServerManager::Instance()->SetScore(score);
    else
      ResultPopup::Instance()->SetResult(score, dm->rank);
    if (player) Show(player, false);
  } else {
    ContinuePopup::Instance()->Open();
  }
  // Ends a fever timer still running, so it cannot carry over into a revived run. Last, because
  // DelayOpenContinue(), which calls this, is one of the routines stopped.
  StopAllRoutines();
}

void GameManager::SetRevive() {
  feverScore = 0;
  isRevive = true;
  if (feverGauge) feverGauge->value(0);
  SetFeverFill(false);
  SetFeverMode(false, FEVER_TIME);
  // GameReady holds HP still until the player's next step; score, coins and waiting tiles are
  // kept.
  currentGameState = eGameState::GameReady;
  SetHp(REVIVE_HP);
  if (player) player->SetRevive();
}

void GameManager::OnReset() {
  if (player) {
    // Killed first, or a step's tween still under way would pull the avatar off the reset
    // position.
    Tweens::Kill(player->gameObject());
    player->gameObject()->position(RESET_POSITION);
  }
  if (auto* follow = Engine::Get().FindObjectOfType<CameraFollow>()) follow->SnapToTarget();
  feverScore = 0;
  score = 0;
  SetFeverMode(false, FEVER_TIME);
  Show(player, false);
  Show(gameUI, false);
  Show(LobbyUI, true);
  if (LobbyUI) LobbyUI->SetTimer();
  // Also the lobby's state: steps, colour keys, HP drain and pausing are all off in it.
  currentGameState = eGameState::GameEnd;
  SoundManager::Instance()->SetLobbyBGM();
  while (!queseTiles.empty()) {
    TileObject* tile = queseTiles.front();
    queseTiles.pop_front();
    ObjectPoolManager::Instance()->Store(tile->gameObject());
  }
  AdsManager::Instance()->SetBannerHide(false);
}

void GameManager::OnClickPause() {
  if (currentGameState == eGameState::GameEnd) return;
  PausePopup::Instance()->Open();
}

namespace {
// The backend front outlives the reload and stays signed in, but the new
// scene's lobby (its menu, balances and badges) and its ad service wait for
// the sign-in's event: once the scene is up, the front signs in again.
Routine SignInAgainAfterLoad() {
  // One frame lets the new scene come up; the instance is checked again, as it may have gone in
  // between.
  co_await NextFrame();
  if (ServerManager::HasLiveInstance()) ServerManager::Instance()->Login();
}
}  // namespace

void GameManager::OnClickRestart() {
  SceneManager::LoadScene(0);
  // Run by the server manager, which outlives the reload; a routine of this object would belong to
  // the old scene.
  if (ServerManager::HasLiveInstance()) ServerManager::Instance()->StartCoroutine(SignInAgainAfterLoad());
}

}  // namespace chroma
