/*
 * Drives values over time in two independent ways. The helpers capture a current value into a
 * shared state, hand it to the runner on the target object and return a handle that can still
 * alter that state; the runner's update steps it and drops it once killed. TweenAnimation shares
 * just the easing function with them: it keeps its own clock and works each pose out from a
 * captured rest state, so a pose depends on progress and settings, not on the previous frame. Both
 * mark themselves finished before completion callbacks run.
 */
#include "game/platform/Tween.h"

#include <algorithm>
#include <cmath>

#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"

namespace chroma {

float EaseValue(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      // The halves meet at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives 1 - 0.5 * 0.5 / 2 =
      // 0.875.
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      // Overshoots before settling: t = 0.5 already gives about 1.09, so setters must accept
      // values beyond the end.
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    }
  }
  return t;
}

namespace detail {

// Works from origin, not from the current value, so repeated calls do not pile up offsets. With
// origin 2, value -0.9 and both flags set, the tween runs from 1.1 to 2.
void TweenState::Recompute() {
  const Vec3 target = relative ? origin + value : value;
  if (from) {
    start = target;
    end = origin;
    // Written now, not on the first step, so the old value does not show during a delay.
    if (set) set(start);
  } else {
    start = origin;
    end = target;
  }
}

bool TweenState::Step(float dt) {
  if (killed) return true;
  elapsed += dt;
  const float t = elapsed - delay;
  if (t < 0) return false;
  // A zero duration counts as finished once the delay has passed, which also avoids dividing by
  // zero.
  const float p = duration > 0 ? std::min(1.0f, t / duration) : 1.0f;
  const float e = EaseValue(ease, p);
  // The last step writes end itself, so rounding cannot leave the value slightly off.
  if (set) set(p >= 1 ? end : start + (end - start) * e);
  if (p < 1) return false;
  // Set before the callback, so a Kill from inside it returns at once instead of completing twice.
  killed = true;
  if (onComplete) {
    // The copy keeps the running function alive if the callback replaces onComplete through a
    // handle.
    auto fn = onComplete;
    fn();
  }
  return true;
}

}  // namespace detail

TweenHandle& TweenHandle::From(bool isRelative) {
  if (auto s = s_.lock()) {
    s->from = true;
    // Overwrites an earlier SetRelative: SetRelative().From() ends up absolute,
    // From().SetRelative() relative.
    s->relative = isRelative;
    s->Recompute();
  }
  return *this;
}
TweenHandle& TweenHandle::SetRelative(bool isRelative) {
  if (auto s = s_.lock()) {
    s->relative = isRelative;
    s->Recompute();
  }
  return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto s = s_.lock()) s->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto s = s_.lock()) s->delay = std::max(0.0f, seconds);
  return *this;
}
TweenHandle& TweenHandle::SetUpdate(bool unscaledTime) {
  if (auto s = s_.lock()) s->unscaled = unscaledTime;
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (auto s = s_.lock()) s->onComplete = std::move(fn);
  return *this;
}
void TweenHandle::Kill(bool complete) {
  auto s = s_.lock();
  if (!s || s->killed) return;
  if (complete) {
    s->elapsed = s->delay + s->duration;
    s->Step(0);
  }
  s->killed = true;
}
bool TweenHandle::IsActive() const {
  auto s = s_.lock();
  return s && !s->killed;
}

TweenHandle TweenRunner::Add(std::shared_ptr<detail::TweenState> state) {
  tweens_.push_back(state);
  return TweenHandle(state);
}

void TweenRunner::Update() {
  // Callbacks may add tweens: walk the ones present at the start only.
  const size_t n = tweens_.size();
  // The second bound matters when a callback shrinks the list, for example through KillAll.
  for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
    // Holding a reference keeps the state alive while its callback runs, even if the list is
    // cleared meanwhile.
    auto s = tweens_[i];
    if (!s->killed) s->Step(s->unscaled ? Time::unscaledDeltaTime() : Time::deltaTime());
  }
  // Killing through a handle just sets a flag; the entry stays listed until a sweep like this one,
  // after the walk, so indices hold during it.
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->killed; }),
                tweens_.end());
}

void TweenRunner::KillAll(bool complete) {
  // Completion callbacks may add tweens to the list; walking a copy leaves those new ones running.
  auto copy = tweens_;
  for (auto& s : copy) TweenHandle(s).Kill(complete);
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->killed; }),
                tweens_.end());
}

int TweenRunner::activeCount() const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return !s->killed; }));
}

namespace Tweens {
namespace {
TweenRunner* RunnerOf(SceneObject* obj) {
  auto* r = obj->GetComponent<TweenRunner>();
  return r ? r : obj->AddComponent<TweenRunner>();
}
TweenHandle Make(SceneObject* obj, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 value,
                 float duration) {
  // The empty handle returned here accepts all the chained calls and ignores them.
  if (!obj) return {};
  auto s = std::make_shared<detail::TweenState>();
  s->get = std::move(get);
  s->set = std::move(set);
  // Read once, before any step, so later outside changes to the value do not shift the tween's
  // path.
  s->origin = s->get();
  s->value = value;
  s->duration = std::max(0.0f, duration);
  s->Recompute();
  return RunnerOf(obj)->Add(std::move(s));
}
}  // namespace

TweenHandle Move(SceneObject* obj, Vec3 end, float duration) {
  Handle<SceneObject> h(obj);
  return Make(
      obj, [h] { return h ? h->position() : Vec3{}; },
      [h](Vec3 v) {
        if (h) h->position(v);
      },
      end, duration);
}

TweenHandle MoveY(SceneObject* obj, float endY, float duration) {
  Handle<SceneObject> h(obj);
  return Make(
      obj, [h] { return Vec3{h ? h->position().y : 0, 0, 0}; },
      [h](Vec3 v) {
        if (!h) return;
        // Re-reads the position on each step and replaces y alone, so x and z can be moved by
        // something else meanwhile. The scalar travels in the x slot of the Vec3.
        Vec3 p = h->position();
        p.y = v.x;
        h->position(p);
      },
      Vec3{endY, 0, 0}, duration);
}

TweenHandle LocalMove(SceneObject* obj, Vec3 end, float duration) {
  Handle<SceneObject> h(obj);
  return Make(
      obj, [h] { return h ? h->transform().localPosition : Vec3{}; },
      [h](Vec3 v) {
        if (h) h->transform().localPosition = v;
      },
      end, duration);
}

TweenHandle LocalMoveY(SceneObject* obj, float endY, float duration) {
  Handle<SceneObject> h(obj);
  return Make(
      obj, [h] { return Vec3{h ? h->transform().localPosition.y : 0, 0, 0}; },
      [h](Vec3 v) {
        if (h) h->transform().localPosition.y = v.x;
      },
      Vec3{endY, 0, 0}, duration);
}

TweenHandle Float(SceneObject* owner, std::function<float()> get, std::function<void(float)> set, float end,
                  float duration) {
  return Make(
      owner, [get] { return Vec3{get ? get() : 0, 0, 0}; },
      [set](Vec3 v) {
        if (set) set(v.x);
      },
      Vec3{end, 0, 0}, duration);
}

void Kill(SceneObject* obj, bool complete) {
  if (!obj) return;
  // Reaches helper tweens only; a TweenAnimation on the same object carries on.
  if (auto* r = obj->GetComponent<TweenRunner>()) r->KillAll(complete);
}

int ActiveCount(const SceneObject* obj) {
  if (!obj) return 0;
  auto* r = obj->GetComponent<TweenRunner>();
  return r ? r->activeCount() : 0;
}
}  // namespace Tweens

// ---- authored animations ----

void TweenAnimation::Awake() {
  Capture();
  if (autoPlay) Play();
}

void TweenAnimation::Capture() {
  // Runs once: a later capture would take a half-animated pose for the rest state.
  if (captured_ || !gameObject()) return;
  captured_ = true;
  const Transform& t = gameObject()->transform();
  restPosition_ = t.localPosition;
  restScale_ = t.localScale;
  restRotation_ = t.localRotation;
  if (auto* sr = GetComponent<SpriteRenderer>())
    restAlpha_ = sr->color.a;
  else if (auto* g = GetComponent<Graphic>())
    restAlpha_ = g->color.a;
}

void TweenAnimation::Apply(float progress) {
  Capture();
  SceneObject* o = gameObject();
  if (!o) return;
  float e = EaseValue(easeType, progress);
  // Swaps the direction after easing. With rest y 10 and a relative end of 5, progress 0 gives 15
  // and progress 1 gives 10.
  if (isFrom) e = 1 - e;
  Transform& t = o->transform();
  switch (animationType) {
    case Kind::LocalMove: {
      const Vec3 end = isRelative ? restPosition_ + endValue : endValue;
      t.localPosition = restPosition_ + (end - restPosition_) * e;
      break;
    }
    case Kind::Scale: {
      const Vec3 end = isRelative ? restScale_ + endValue : endValue;
      t.localScale = restScale_ + (end - restScale_) * e;
      break;
    }
    case Kind::Rotate: {
      const float end = isRelative ? restRotation_ + endValue.x : endValue.x;
      t.localRotation = restRotation_ + (end - restRotation_) * e;
      break;
    }
    case Kind::Fade: {
      // The target alpha is endValue.x as it stands; isRelative has no effect on fades.
      const float a = restAlpha_ + (endValue.x - restAlpha_) * e;
      if (auto* sr = GetComponent<SpriteRenderer>())
        sr->color.a = a;
      else if (auto* g = GetComponent<Graphic>())
        g->color.a = a;
      break;
    }
    case Kind::Custom:
      if (onStep) onStep(e);
      break;
  }
}

void TweenAnimation::Play() {
  if (complete_) return;  // a finished animation plays again after Rewind or Restart
  playing_ = true;
  // Shows the first pose at once, even before a delay; resuming after Pause keeps the elapsed time
  // and skips this.
  if (elapsed_ == 0) Apply(0);
}

void TweenAnimation::Restart() {
  elapsed_ = 0;
  complete_ = false;
  playing_ = true;
  Apply(0);
}

void TweenAnimation::Rewind() {
  elapsed_ = 0;
  complete_ = false;
  playing_ = false;
  Apply(0);
}

void TweenAnimation::Complete() {
  if (complete_) return;
  const int total = loops < 0 ? 1 : std::max(1, loops);
  elapsed_ = delay + duration * static_cast<float>(total);
  // An even number of yoyo passes ends where it began: with loops = 2 the second pass runs back to
  // progress 0. Endless animations are completed as a single pass.
  const bool yoyoBack = loopType == LoopType::Yoyo && total % 2 == 0;
  Apply(yoyoBack ? 0.0f : 1.0f);
  playing_ = false;
  complete_ = true;
  ++completions_;
  // Invoked last, so a listener can call Restart without its state being overwritten afterwards.
  onComplete.Invoke();
}

void TweenAnimation::Update() {
  if (!playing_) return;
  elapsed_ += ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  const float t = elapsed_ - delay;
  if (t < 0) return;
  const float d = duration > 0 ? duration : 1e-6f;
  const float cycles = t / d;
  // Zero loops count as one. The delay was subtracted once, so it does not repeat between loops.
  if (loops >= 0 && cycles >= static_cast<float>(std::max(1, loops))) {
    Complete();
    return;
  }
  const int cycle = static_cast<int>(cycles);
  float p = cycles - static_cast<float>(cycle);
  // With duration 0.4 and t = 0.5, cycles is 1.25: the second pass is a quarter done and runs
  // backwards, so p becomes 0.75.
  if (loopType == LoopType::Yoyo && cycle % 2 == 1) p = 1 - p;
  Apply(p);
}

}  // namespace chroma
