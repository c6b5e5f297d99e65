#pragma once
// One tile of the column, as the run core made it: a colour of the run's
// colour set, maybe a coin, recoloured while fever is in force. Taken from
// the pool and prepared by Init, shown being stepped on by TileCheck (the
// core judges the step and pays the coin), then Clear plays its leaving
// animation, whose end (TweenComplete) stores the object back in the pool.
#include <array>

#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/Tween.h"
#include "game/platform/World.h"

namespace chroma {

class PlayerObject;

class TileObject : public Component {
 public:
  SpriteRenderer* spriteRenderer = nullptr;
  SpriteRenderer* spriteSpot = nullptr;
  SpriteRenderer* sprtieCoin = nullptr;
  SpriteRenderer* spriteFx = nullptr;
  TweenAnimation* tween = nullptr;
  ParticleSystem* tilePaticle = nullptr;
  Animator* coinAnim = nullptr;
  SpriteRenderer* spriteChange = nullptr;
  // Colour-blind mode: the colour's symbol near each end of the tile, clear
  // of the landing spot; hidden on fever tiles (any colour goes) and while
  // the tile leaves.
  std::array<SpriteRenderer*, 2> spriteSymbols{nullptr, nullptr};
  bool isCoin = false;
  int index = 0;
  PlayerObject* player = nullptr;
  bool isInit = false;
  Color originalColor;
  int tileIndex = 0;

  bool isFeverTile() const { return _isFeverTile; }
  void isFeverTile(bool value) { _isFeverTile = value; }

  // Body height and the width formula's constants.
  static constexpr float TILE_HEIGHT = 0.8f;
  // During a fever every tap is a right step in the same colour at the same
  // place, so the step flashes would flash at the tap rate: a step flash
  // shows only when the last one started at least this long ago (game
  // time), so that no second holds more than two, under the three-a-second
  // limit for flashing. Outside a fever every step flashes.
  static constexpr float FEVER_FLASH_GAP = 0.55f;
  // True (and the gap starts again) when a fever step may flash now.
  static bool TakeFeverFlash();

  // `coin`: the core's coin of the tile; without it, the coin of the run's
  // waiting tile at `tileIndex` (none when it does not wait).
  void Init(int tileIndex, int index, Color color, PlayerObject* player, bool coin);
  void Init(int tileIndex, int index, Color color, PlayerObject* player);
  // A step with colour `index` lands: the particles and the sound of the
  // step; true when the colour is right for this tile. Pays nothing.
  bool TileCheck(int index);
  void Clear();
  void TweenComplete();
  void OnEventFeverMode(int playIndex, bool isFever);
  void FeverTile();
  int GetIndex() const { return index; }
  // The colour-setting index behind this tile's colour, and whether its
  // symbol is shown (for the state line and tests).
  int colorSettingIndex() const { return colorSetting_; }
  bool symbolShown() const;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Width of a tile standing `tileHeight` when the avatar is at `playerHeight`.
  static float Width(float tileHeight, float playerHeight);

 private:
  void UpdateSize();
  void Paint(Color color);
  void ShowSymbols(bool on);
  int colorSetting_ = 0;
  bool _isFeverTile = false;
  static inline float lastFeverFlash_ = -1.0e9f;
};

// The colour with 1 added to its alpha (red, green and blue unchanged).
constexpr Color Opaque(Color c) { return {c.r, c.g, c.b, c.a + 1}; }

}  // namespace chroma
