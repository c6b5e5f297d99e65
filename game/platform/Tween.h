#pragma once
// Tweens on the engine clock.
//
// Helpers (Tweens::Move, LocalMove, MoveY, LocalMoveY, Float) start a tween
// of an object's position at once; the returned handle refines it:
//
//   Tweens::LocalMoveY(avatar, -0.9f, 0.2f).From(true);   // placed 0.9 lower now, rises back
//   Tweens::MoveY(avatar, 3.5f, 0.05f);                     // to y 3.5 in 0.05 s
//
// A helper tween lives in a TweenRunner component on its object, so it
// advances only while the object is shown (in scaled time unless asked
// otherwise) and dies with the object. Start values are read when the tween
// is created.
//
// TweenAnimation is an authored tween kept on an object by the content: a
// local move, scale, fade or rotation (or a custom step) between the object's
// authored rest state and an end value, played, restarted and rewound by the
// game, with a completion callback.
#include <functional>
#include <memory>
#include <vector>

#include "game/platform/Event.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"

namespace chroma {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack };
float EaseValue(Ease ease, float t);

namespace detail {
struct TweenState {
  std::function<Vec3()> get;
  std::function<void(Vec3)> set;
  Vec3 origin;  // the value when the tween was made
  Vec3 value;   // the helper's argument (end, or offset when relative)
  Vec3 start, end;
  float duration = 0, delay = 0, elapsed = 0;
  Ease ease = Ease::OutQuad;
  bool relative = false, from = false;
  bool unscaled = false;
  bool killed = false;
  std::function<void()> onComplete;
  void Recompute();
  // Advances by dt; true when finished.
  bool Step(float dt);
};
}  // namespace detail

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<detail::TweenState> s) : s_(std::move(s)) {}

  // Runs from the given value back to the current one; the value is applied
  // at once. Relative: the from-value is the current value plus the argument.
  TweenHandle& From(bool isRelative = false);
  // The argument is an offset from the current value.
  TweenHandle& SetRelative(bool isRelative = true);
  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetDelay(float seconds);
  // Real time instead of scaled game time.
  TweenHandle& SetUpdate(bool unscaledTime);
  TweenHandle& OnComplete(std::function<void()> fn);
  // Stops the tween; with complete, jumps to the end and calls its callback.
  void Kill(bool complete = false);
  bool IsActive() const;

 private:
  std::weak_ptr<detail::TweenState> s_;
};

// Holds and advances the helper tweens of its object.
class TweenRunner : public Component {
 public:
  TweenHandle Add(std::shared_ptr<detail::TweenState> state);
  void Update() override;
  void OnDestroy() override { tweens_.clear(); }
  void KillAll(bool complete = false);
  int activeCount() const;

 private:
  std::vector<std::shared_ptr<detail::TweenState>> tweens_;
};

namespace Tweens {
TweenHandle Move(SceneObject* obj, Vec3 end, float duration);
TweenHandle MoveY(SceneObject* obj, float endY, float duration);
TweenHandle LocalMove(SceneObject* obj, Vec3 end, float duration);
TweenHandle LocalMoveY(SceneObject* obj, float endY, float duration);
// A float owned by `owner` (killed with it).
TweenHandle Float(SceneObject* owner, std::function<float()> get, std::function<void(float)> set, float end,
                  float duration);
void Kill(SceneObject* obj, bool complete = false);
int ActiveCount(const SceneObject* obj);
}  // namespace Tweens

class TweenAnimation : public Component {
 public:
  enum class Kind { LocalMove, Scale, Fade, Rotate, Custom };
  enum class LoopType { Restart, Yoyo };

  Kind animationType = Kind::LocalMove;
  Vec3 endValue{0, 0, 0};  // Fade: x is the alpha; Rotate: x is degrees
  bool isRelative = true;
  bool isFrom = false;
  float duration = 0.3f;
  float delay = 0;
  int loops = 1;  // -1: endless
  LoopType loopType = LoopType::Restart;
  Ease easeType = Ease::OutQuad;
  bool autoPlay = false;
  bool ignoreTimeScale = false;
  // Custom kind: called with the eased progress 0..1.
  std::function<void(float)> onStep;
  // Called once each time the animation reaches its end.
  Event<> onComplete;

  void Play();
  void Restart();
  void Rewind();
  void Pause() { playing_ = false; }
  // Jumps to the end (and reports completion when it was not there yet).
  void Complete();
  bool isPlaying() const { return playing_; }
  bool isComplete() const { return complete_; }
  float elapsed() const { return elapsed_; }
  int completions() const { return completions_; }

  void Awake() override;
  void Update() override;

 private:
  void Capture();
  void Apply(float progress);
  bool captured_ = false;
  bool playing_ = false;
  bool complete_ = false;
  float elapsed_ = 0;
  int completions_ = 0;
  Vec3 restPosition_, restScale_;
  float restRotation_ = 0, restAlpha_ = 1;
};

}  // namespace chroma
