/*
 * Dresses and colours the avatar and flashes the heart gauge. Init loads the colour set and the
 * chosen body, face and trail, and SetColor then paints them. The index that SetColor stores is
 * the one SetDead uses later, while Up only borrows a colour for the glow. HeartGauge is separate:
 * it runs one short coroutine at a time that swaps its gradient and puts it back.
 */
#include "game/run/PlayerObject.h"

#include "game/data/DataManager.h"
#include "game/framework/ReducedMotion.h"
#include "game/framework/SoundManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/data/ColorManager.h"
#include "game/run/GameManager.h"

namespace chroma {

// An index outside the loaded set yields ColorManager's setting 0, which need not belong to the
// run's set. The reference may point into colorSettings, so it must not be kept across
// LoadColorSet.
const ColorSetting& PlayerObject::Setting(int i) const {
  if (i >= 0 && i < static_cast<int>(colorSettings.size())) return colorSettings[static_cast<size_t>(i)];
  return ColorManager::Instance()->GetColorSetting(0);
}

void PlayerObject::Init() {
  if (!tailEffectRenderer && tailEffect) tailEffectRenderer = tailEffect->GetComponent<ParticleSystemRenderer>();

  LoadColorSet();

  DataManager* dm = DataManager::Instance();
  if (auto body = dm->currentBody()) {
    if (spriteBody) spriteBody->sprite = body->sprite;
    if (spriteOutLine) spriteOutLine->sprite = body->sprite;
  }
  if (auto face = dm->currentFace()) {
    if (spriteFace) spriteFace->sprite = face->sprite;
  }
  if (auto effect = dm->currentEffect()) {
    if (tailEffectRenderer) tailEffectRenderer->material->mainTexture = effect->texture;
  }

  if (spriteDead) spriteDead->gameObject()->SetActive(false);
  if (particleDead) particleDead->gameObject()->SetActive(false);
  if (animator) animator->Rebind();
  // Other screens switch the avatar off, as the result popup does, so a new run has to switch it
  // on again.
  gameObject()->SetActive(true);
}

// Replaces only the stored settings. What is already painted keeps its old colour until SetColor
// runs again.
void PlayerObject::LoadColorSet() {
  colorSettings.clear();
  for (int setting : ColorManager::CurrentColorSet())
    colorSettings.push_back(ColorManager::Instance()->GetColorSetting(setting));
}

void PlayerObject::SetColor(int index_) {
  index = index_;
  const ColorSetting& s = Setting(index);
  if (spriteFace) spriteFace->color = s.playerFaceColor;
  if (spriteBody) {
    spriteBody->material->SetColor("_Color", s.playerColor);
    spriteBody->material->SetColor("_GlowColor", s.playerColor);
  }
  if (tailEffectRenderer) {
    tailEffectRenderer->material->SetColor("_GlowColor", s.playerColor);
    tailEffectRenderer->material->SetColor("_Color", s.playerColor);
  }
  if (!spriteGlowEffects.empty() && spriteGlowEffects.front()) spriteGlowEffects.front()->glowColor = s.playerColor;
}

// Leaves index and the body colour alone, so a later SetDead still uses the colour from the last
// SetColor.
void PlayerObject::Up(int index_) {
  if (!spriteGlowEffects.empty() && spriteGlowEffects.front())
    spriteGlowEffects.front()->glowColor = Setting(index_).playerColor;
  if (animator) animator->SetTrigger("Up");
  if (tailEffect) tailEffect->Play();
}

void PlayerObject::SetDead() {
  if (animator) animator->SetTrigger("Dead");
  const ColorSetting& s = Setting(index);
  if (spriteDead) {
    spriteDead->material->SetColor("_Color", s.playerColor);
    spriteDead->material->SetColor("_GlowColor", s.playerColor);
  }
  if (particleDead) particleDead->startColor = s.playerColor;
  SoundManager::Instance()->SetSound(eSoundType::Dead);
}

void PlayerObject::SetRevive() {
  if (animator) animator->Rebind();
  Tweens::LocalMoveY(gameObject(), REVIVE_DROP, REVIVE_DURATION).From(true);
}

void HeartGauge::SetHpUp() {
  // An older flash left running would end the new one early: with flashes begun at 0 and 0.03 s,
  // the first would restore the normal gradient at 0.05 s instead of 0.08 s.
  if (!flash_.done()) StopCoroutine(flash_);
  // A hidden heart (a step during the lobby-to-run transition) has nothing
  // to flash: it just keeps its normal look.
  // With reduced motion the heart does not flash at the tap rate of a fever.
  const bool calm = ReducedMotion::On() && GameManager::Instance()->isFeverMode;
  if (calm || !gameObject()->activeInHierarchy()) {
    // The flash stopped above may have left the up gradient on, so the normal one is written back
    // even though no new flash starts.
    if (gradient) gradient->effectGradient = heartGradient;
    return;
  }
  flash_ = StartCoroutine(Flash());
}

Routine HeartGauge::Flash() {
  if (gradient) gradient->effectGradient = upGradient;
  co_await YieldInstructionCache::WaitForSeconds(FLASH_SECONDS);
  if (gradient) gradient->effectGradient = heartGradient;
}

}  // namespace chroma
