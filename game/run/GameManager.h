#pragma once
// One climbing run, from the lobby's start button to the reset back to the
// lobby: the run's numbers (score, HP, fever progress, run coins, step
// counters), the queue of waiting tiles, the state machine, the gauge and item
// fever timers, the lobby-to-run transition, the death and continue decision.
//
// Tile colours and coins are drawn from one generator seeded from
// GameSettings::seed, so a seed and a script replay the same run.
#include <deque>
#include <random>
#include <vector>

#include "game/framework/Singleton.h"
#include "game/platform/Math.h"
#include "game/platform/Routine.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "game/run/eGameState.h"

namespace chroma {

class GameUI;
class LobbyView;
class PlayerObject;
class TileObject;
class HeartGauge;
class VariableJoystick;

class GameManager : public MonoSingleton<GameManager> {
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
  void OnSelectIndex(int index);
  void OnClickUp(int index);
  void OnClickUp() { OnClickUp(_selectIndex); }
  void AddTile();
  void CheckFever();
  void SetFeverMode(bool isFever, float time);
  void SetItemFever();
  void GameOver();
  void OpenContinue();
  void SetRevive();
  void OnReset();
  void OnClickPause();
  void OnClickRestart();

  // HP drain per second at a score.
  static float DrainRate(int score);
  float hpValue() const;

  // The run's generator (tile colours and coins), seeded from the settings
  // when the manager is created; Reseed starts the sequence again.
  static std::mt19937& Random();
  static float Random01();
  static void Reseed(unsigned seed);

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

  // Ends a lobby-to-run transition still under way at once: the lobby off,
  // the HUD on, the overlay gone (nothing when none runs).
  void EndChangeToGame();

 private:
  Routine ChangeToGame();
  Routine SetFeverTime(float time);
  Routine DelayOpenContinue();
  void SetFeverFill(bool isFever);
  void SetBackground(int colorIndex);
  void LoadTileColors();
  void SetHp(float value);
  void FinishChangeToGame();

  int _selectIndex = 0;
  Coroutine change_;
};

}  // namespace chroma
