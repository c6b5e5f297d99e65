/*
 * Drives two per-frame transform animations: an endless rotation, and a scale-in that OnEnable
 * rewinds so each showing replays it with its cue.
 */
#include "game/content/ui/ScreenEffects.h"

#include <algorithm>

#include "game/platform/Time.h"

namespace chroma::content::ui {

void Spinner::Update() {
  float& z = gameObject()->transform().localRotation;
  z += degreesPerSecond * Time::unscaledDeltaTime();
  // fmod keeps the sign, so -365 becomes -5, the same orientation, and the angle stays small.
  if (z > 360 || z < -360) z = std::fmod(z, 360.0f);
}

void IntroAnimation::OnEnable() {
  elapsed_ = 0;
  cued_ = false;
  gameObject()->transform().localScale = Vec3{startScale, startScale, 1};
}

void IntroAnimation::Update() {
  elapsed_ += Time::deltaTime();
  const float t = growSeconds > 0 ? std::min(1.0f, elapsed_ / growSeconds) : 1.0f;
  // Ease out: fast at first, settling at full size.
  const float eased = 1 - (1 - t) * (1 - t);
  // With the defaults, at 0.3 s t is 0.5, eased 0.75 and the scale 0.9.
  const float s = startScale + (1 - startScale) * eased;
  gameObject()->transform().localScale = Vec3{s, s, 1};
  if (!cued_ && elapsed_ >= cueSeconds) {
    cued_ = true;
    if (cue) cue();
  }
}

}  // namespace chroma::content::ui
