/*
 * Shows one tile through its life in the pool: Init resets what the last use left, Update refits
 * the width to the avatar's height, TileCheck answers a step, and Clear starts the leaving
 * animation that ends in TweenComplete. Fever reaches the tile through an event it stays
 * subscribed to even while stored, so isInit tells a waiting tile from a leaving or pooled one.
 * The tile's own colour is kept in originalColor, to be painted back when fever ends. The time of
 * the last fever flash is shared by all tiles.
 */
#include "game/run/TileObject.h"

#include "game/framework/GameEventManager.h"
#include "game/framework/ReducedMotion.h"
#include "game/framework/SoundManager.h"
#include "game/platform/Time.h"
#include "game/data/ColorManager.h"
#include "game/run/GameManager.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PlayerObject.h"

namespace chroma {

namespace {
void Show(Component* c, bool on) {
  if (c && c->gameObject()) c->gameObject()->SetActive(on);
}
// Hides and shows again, so the object's shown-once effects run anew.
void Restart(Component* c) {
  Show(c, false);
  Show(c, true);
}
}  // namespace

void TileObject::Awake() { GameEventManager::Instance()->EventFeverMode.Subscribe(this, &TileObject::OnEventFeverMode); }

void TileObject::OnDestroy() {
  GameEventManager::Instance()->EventFeverMode.Unsubscribe(this, &TileObject::OnEventFeverMode);
}

// The width is 3 for a tile 1.8 above the avatar and loses 0.2 for each unit higher: a tile at 4
// with the avatar at 0 gets 3 - 2.2 * 0.2 = 2.56.
float TileObject::Width(float tileHeight, float playerHeight) {
  return 3.0f + (tileHeight - playerHeight - 1.8f) * -0.2f;
}

void TileObject::UpdateSize() {
  if (!spriteRenderer) return;
  // Without an avatar the tile is measured from height 0.
  const float playerHeight = (player && player->gameObject()) ? player->gameObject()->position().y : 0.0f;
  spriteRenderer->size = Vec2{Width(gameObject()->position().y, playerHeight), TILE_HEIGHT};
  if (spriteChange) spriteChange->size = spriteRenderer->size;
  // Fractions of the width from the tile's centre: at width 3 the symbols stand at -1.02 and 1.02,
  // and they move inwards as the tile narrows.
  const float ends[2] = {-0.34f, 0.34f};
  for (size_t i = 0; i < spriteSymbols.size(); ++i)
    if (spriteSymbols[i]) spriteSymbols[i]->gameObject()->transform().localPosition.x = ends[i] * spriteRenderer->size.x;
}

// Body material (glow off), particles, coin, flash and spot in one colour.
void TileObject::Paint(Color color) {
  if (spriteRenderer) {
    // Clear turns the glow on, so a reused tile has to lose it here.
    spriteRenderer->material->DisableKeyword("GLOW_ON");
    spriteRenderer->material->SetColor("_Color", color);
    spriteRenderer->material->SetColor("_GlowColor", Opaque(color));
  }
  if (tilePaticle) tilePaticle->startColor = Opaque(color);
  if (sprtieCoin) sprtieCoin->color = Opaque(color);
  if (spriteFx) spriteFx->color = Opaque(color);
  if (spriteSpot) spriteSpot->color = Opaque(color);
}

// Reads colorSetting_, so Init sets that first. A setting without a symbol picture leaves the
// symbols hidden even when the mode is on.
void TileObject::ShowSymbols(bool on) {
  const bool shown = on && ColorManager::showSymbols();
  const ColorSetting& setting = ColorManager::Instance()->GetColorSetting(colorSetting_);
  for (SpriteRenderer* s : spriteSymbols) {
    if (!s) continue;
    if (shown) {
      s->sprite = setting.symbol;
      s->color = setting.symbolColor;
    }
    Show(s, shown && s->sprite != nullptr);
  }
}

bool TileObject::symbolShown() const {
  for (SpriteRenderer* s : spriteSymbols)
    if (s && s->gameObject()->activeSelf()) return true;
  return false;
}

void TileObject::Init(int tileIndex_, int index_, Color color, PlayerObject* player_) {
  // Looks the coin up by tile index for callers that do not know it.
  Init(tileIndex_, index_, color, player_, GameManager::Instance()->IsCoinTile(tileIndex_));
}

void TileObject::Init(int tileIndex_, int index_, Color color, PlayerObject* player_, bool coin) {
  isInit = true;
  index = index_;
  player = player_;
  originalColor = color;
  tileIndex = tileIndex_;
  {
    const std::vector<int> set = ColorManager::CurrentColorSet();
    // Turns the run's colour index into a colour setting: with the set {4, 1, 7}, index 2 gives
    // setting 7. An index outside the set falls back to setting 0.
    colorSetting_ = index >= 0 && index < static_cast<int>(set.size()) ? set[static_cast<size_t>(index)] : 0;
  }
  ShowSymbols(true);

  Show(spriteSpot, true);
  Show(sprtieCoin, true);
  Show(spriteFx, false);
  Show(coinAnim, false);
  // The leaving animation of the last use has moved the tween on; it goes back to its start.
  if (tween) tween->Rewind();
  isFeverTile(false);
  Show(spriteChange, false);

  Paint(color);

  isCoin = coin;
  Show(sprtieCoin, isCoin);

  UpdateSize();
  Show(spriteChange, false);

  // Comes after the normal set-up, so a tile made during fever looks like a fever tile but still
  // holds its own colour for later.
  if (GameManager::Instance()->isFeverMode) {
    FeverTile();
    isFeverTile(true);
  }
}

void TileObject::Update() { UpdateSize(); }

bool TileObject::TileCheck(int index_) {
  GameManager* gm = GameManager::Instance();
  if (tilePaticle) {
    if (gm->isFeverMode && !ReducedMotion::On())
      tilePaticle->Play();
    else
      tilePaticle->Stop();
  }
  // A fever tile skips the colour test. On an ordinary tile a wrong colour returns false without a
  // sound.
  if (!isFeverTile()) {
    if (index_ != index) return false;
    if (!isCoin) {
      SoundManager::Instance()->SetSound(eSoundType::Tile);
      return true;
    }
  } else if (!isCoin) {
    SoundManager::Instance()->SetSound(eSoundType::Fever);
    return true;
  }
  // Reached only by coin tiles, fever or not: the coin sound takes the place of the step sound.
  SoundManager::Instance()->SetSound(eSoundType::Coin);
  return true;
}

// A refused call leaves the stored time alone, so the gap runs from the last flash shown: after
// one at 10.0, a step at 10.3 is refused and one at 10.6 flashes.
bool TileObject::TakeFeverFlash() {
  const float now = Time::time();
  // A clock that went back is a new engine: the last flash belongs to it no more.
  if (now >= lastFeverFlash_ && now - lastFeverFlash_ < FEVER_FLASH_GAP) return false;
  lastFeverFlash_ = now;
  return true;
}

void TileObject::Clear() {
  // From here on a fever start no longer repaints the tile, and a fever end no longer brings its
  // symbols back.
  isInit = false;
  if (tween) tween->Play();
  const bool fever = GameManager::Instance()->isFeverMode;
  const bool reduced = ReducedMotion::On();
  if (tilePaticle) {
    if (fever && !reduced)
      tilePaticle->Play();
    else
      tilePaticle->Stop();
  }
  if (isCoin && coinAnim) {
    Show(coinAnim, true);
    coinAnim->Rebind();
    coinAnim->SetTrigger("Pickup");
  }
  // The order of the tests matters: TakeFeverFlash starts a new gap, so it is asked only when its
  // answer decides the flash.
  Show(spriteFx, !fever || (!reduced && TakeFeverFlash()));
  if (spriteRenderer) {
    spriteRenderer->color = Opaque(spriteRenderer->color);
    spriteRenderer->material->EnableKeyword("GLOW_ON");
  }
  Show(spriteSpot, false);
  Show(sprtieCoin, false);
  ShowSymbols(false);
}

void TileObject::TweenComplete() { ObjectPoolManager::Instance()->Store(gameObject()); }

void TileObject::FeverTile() {
  Paint(ColorManager::Instance()->feverColor);
  ShowSymbols(false);
}

// At a fever start only waiting tiles change. At its end the tiles still due to be fever tiles are
// left as they are and the rest get their own colour back.
void TileObject::OnEventFeverMode(int playIndex, bool isFever) {
  if (isInit && isFever) {
    isFeverTile(true);
    Restart(spriteChange);
    FeverTile();
  }
  if (isFever) return;
  // A waiting tile shows what the core says of it; the others follow the
  // same rule: the tiles of the next four steps stay fever tiles.
  const std::optional<bool> fever = isInit ? GameManager::Instance()->WaitingTileFever(tileIndex) : std::nullopt;
  // For a tile that does not wait, playIndex 10 keeps tiles up to 13 in fever, and 14 onwards
  // change back.
  if (fever ? *fever : tileIndex <= playIndex + 3) return;
  // Must read the flag before it is cleared below: only a tile that was in fever shows the change
  // effect.
  if (isFeverTile()) Restart(spriteChange);
  Paint(originalColor);
  isFeverTile(false);
  ShowSymbols(isInit);
}

}  // namespace chroma
