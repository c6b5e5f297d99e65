#pragma once
// Small animations of the screen templates.
#include <functional>

#include "game/platform/SceneObject.h"

namespace chroma::content::ui {

// Turns its object at a steady speed (the busy indicator's ring), in real
// time so it keeps turning while the game is paused.
class Spinner : public Component {
 public:
  float degreesPerSecond = -270;
  void Update() override;
};

// The intro title's entrance: the logo grows from `startScale` to full size
// over `growSeconds`; `cue` runs once per showing when `cueSeconds` have
// passed (the intro sound).
class IntroAnimation : public Component {
 public:
  float startScale = 0.6f;
  float growSeconds = 0.6f;
  float cueSeconds = 0.3f;
  std::function<void()> cue;
  void OnEnable() override;
  void Update() override;
  float elapsed() const { return elapsed_; }

 private:
  float elapsed_ = 0;
  bool cued_ = false;
};

}  // namespace chroma::content::ui
