#pragma once
// The avatar: wears the chosen body, face and trail, takes the colours of the
// run's colour set, glows on every step and plays its death effect.
#include <vector>

#include "game/platform/SceneObject.h"
#include "game/platform/Tween.h"
#include "game/platform/World.h"
#include "game/data/ColorSetting.h"

namespace chroma {

class PlayerObject : public Component {
 public:
  SpriteRenderer* spriteBody = nullptr;
  SpriteRenderer* spriteOutLine = nullptr;
  SpriteRenderer* spriteFace = nullptr;
  Animator* animator = nullptr;
  std::vector<SpriteGlowEffect*> spriteGlowEffects;
  BloomEffect* bloom = nullptr;
  ParticleSystem* tailEffect = nullptr;
  ParticleSystemRenderer* tailEffectRenderer = nullptr;
  SpriteRenderer* spriteDead = nullptr;
  ParticleSystem* particleDead = nullptr;
  int index = 0;
  std::vector<ColorSetting> colorSettings;

  static constexpr float REVIVE_DROP = -0.9f;
  static constexpr float REVIVE_DURATION = 0.2f;

  void Init();
  // Takes the profile's colour set again (run start, and a change of the
  // set): the avatar's colour index keeps its place in the new set.
  void LoadColorSet();
  void SetColor(int index);
  void Up(int index);
  void SetDead();
  void SetRevive();

 private:
  // Entry i of the colour set (the first one for an index it lacks).
  const ColorSetting& Setting(int i) const;
};

// The heart beside the HP gauge: flashes to its up gradient for 0.05 s when
// HP rises.
class HeartGauge : public Component {
 public:
  GradientEffect* gradient = nullptr;
  Gradient heartGradient;
  Gradient upGradient;

  static constexpr float FLASH_SECONDS = 0.05f;

  void SetHpUp();
  bool isFlashing() const { return !flash_.done(); }

 private:
  Routine Flash();
  Coroutine flash_;
};

}  // namespace chroma
