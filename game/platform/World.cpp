/*
 * Runs the moving world-space pieces: colour lookup along gradient keys, particles that are
 * emitted, moved and aged out, triggers handed to callbacks, and a camera's view and its following
 * of a target. The particle system's Update passes the frame time to Simulate, so a direct call to
 * Simulate advances it by any chosen step. CameraFollow changes only the height of its own object.
 */
#include "game/platform/World.h"

#include <algorithm>
#include <cmath>

#include "game/platform/Engine.h"
#include "game/platform/Time.h"

namespace chroma {

// The first key at or past t ends the segment to blend, so keys must be in ascending time order.
// With keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way.
Color Gradient::Evaluate(float t) const {
  if (keys.empty()) return Color::White();
  t = Clamp01(t);
  if (t <= keys.front().time) return keys.front().color;
  for (size_t i = 1; i < keys.size(); ++i) {
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    if (t <= b.time) {
      const float span = b.time - a.time;
      return span <= 0 ? b.color : Color::Lerp(a.color, b.color, (t - a.time) / span);
    }
  }
  return keys.back().color;
}

// ---- particles ----

namespace {
// A small deterministic generator per system, so replays draw the same
// particles without touching the game's random streams.
float NextUnit(unsigned& state) {
  state = state * 1664525u + 1013904223u;
  // Takes 24 bits, which a float holds exactly, so the result can be 0 but never 1.
  return static_cast<float>((state >> 8) & 0xffffff) / static_cast<float>(0x1000000);
}
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  // A second call while playing changes nothing. After a Stop the random state carries on instead
  // of starting over.
  if (playing_) return;
  playing_ = true;
  elapsed_ = 0;
  emitAccumulator_ = 0;
  Vec3 origin = gameObject() ? gameObject()->position() : Vec3{};
  for (int i = 0; i < burstCount; ++i) {
    Particle p;
    // Angles centre on 90 degrees, straight up: a spread of 60 gives 60 to 120.
    const float angle = (90.0f + (NextUnit(rng_) - 0.5f) * spread) * kDegToRad;
    const float radius = shapeRadius * NextUnit(rng_);
    p.position = origin + Vec3{std::cos(angle) * radius, std::sin(angle) * radius, 0};
    p.velocity = Vec3{std::cos(angle) * startSpeed, std::sin(angle) * startSpeed, 0};
    p.lifetime = startLifetime;
    p.size = startSize;
    p.startColor = startColor;
    particles_.push_back(p);
  }
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  // Live particles keep moving and ageing after Stop. This runs before emission, so a new particle
  // ends the step at age 0.
  for (auto& p : particles_) {
    p.age += dt;
    p.position = p.position + p.velocity * dt;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (!playing_) return;
  elapsed_ += dt;
  if (!looping && elapsed_ >= duration) {
    playing_ = false;
    return;
  }
  emitAccumulator_ += rateOverTime * dt;
  const Vec3 origin = gameObject() ? gameObject()->position() : Vec3{};
  // Bounded so that a long frame cannot flood the system.
  int toEmit = std::min(static_cast<int>(emitAccumulator_), 256);
  // Keeps only the fraction: at 10 per second and steps of 0.016 s, the seventh step reaches 1.12,
  // emits one and leaves 0.12. Whole particles above the 256 bound are dropped, not owed to later
  // steps.
  emitAccumulator_ -= static_cast<float>(static_cast<int>(emitAccumulator_));
  for (int i = 0; i < toEmit; ++i) {
    Particle p;
    const float angle = (90.0f + (NextUnit(rng_) - 0.5f) * spread) * kDegToRad;
    const float radius = shapeRadius * NextUnit(rng_);
    p.position = origin + Vec3{std::cos(angle) * radius, std::sin(angle) * radius, 0};
    p.velocity = Vec3{std::cos(angle) * startSpeed, std::sin(angle) * startSpeed, 0};
    p.lifetime = startLifetime;
    p.size = startSize;
    p.startColor = startColor;
    particles_.push_back(p);
  }
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

// ---- animator ----

void Animator::SetTrigger(const std::string& name) {
  fired_.push_back(name);
  // Set before the callback runs, so the callback can read it or fire another trigger that
  // replaces it.
  last_ = name;
  auto it = onTrigger.find(name);
  if (it != onTrigger.end() && it->second) it->second(*this);
}

void Animator::ResetTrigger(const std::string& name) {
  if (last_ == name) last_.clear();
}

void Animator::Rebind() {
  last_.clear();
  if (onReset) onReset(*this);
}

// ---- camera ----

Camera* Camera::main() {
  for (Camera* c : Engine::Get().FindObjectsOfType<Camera>())
    if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
  for (Camera* c : Engine::Get().FindObjectsOfType<Camera>())
    if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

float Camera::HalfHeight(float aspect) const {
  const float halfH = orthographicSize > 0 ? orthographicSize : 1;
  // Keeps the half width at halfH * referenceAspect: size 5 with reference 0.5625 gives 6.25 at
  // aspect 0.45, and 2.8125 across either way.
  if (referenceAspect > 0 && aspect > 0 && aspect < referenceAspect) return halfH * referenceAspect / aspect;
  return halfH;
}

Vec2 Camera::WorldToViewport(Vec3 world, float aspect) const {
  const Vec3 eye = gameObject() ? gameObject()->position() : Vec3{};
  const float halfH = HalfHeight(aspect);
  const float halfW = halfH * (aspect > 0 ? aspect : 1);
  return {0.5f + (world.x - eye.x) / (2 * halfW), 0.5f + (world.y - eye.y) / (2 * halfH)};
}

// Jumps at once, ignoring smoothTime and upwardsOnly, so it can also move down.
void CameraFollow::SnapToTarget() {
  SceneObject* t = target.get();
  if (!t || !gameObject()) return;
  Vec3 pos = gameObject()->position();
  pos.y = t->position().y + offsetY;
  gameObject()->position(pos);
}

void CameraFollow::LateUpdate() {
  SceneObject* t = target.get();
  if (!t) return;
  Vec3 pos = gameObject()->position();
  const float wanted = t->position().y + offsetY;
  if (upwardsOnly && wanted <= pos.y) return;
  const float dt = Time::deltaTime();
  if (smoothTime <= 0 || dt <= 0) {
    // With smoothing on, a zero time step leaves the height alone.
    if (dt > 0 || smoothTime <= 0) pos.y = wanted;
  } else {
    // Exponential approach: after smoothTime most of the gap is closed.
    const float k = 1.0f - std::exp(-dt * 4.0f / smoothTime);
    pos.y += (wanted - pos.y) * k;
    // The exponential step only nears its goal, so the last 1e-4 is closed here.
    if (std::fabs(wanted - pos.y) < 1e-4f) pos.y = wanted;
  }
  gameObject()->position(pos);
}

}  // namespace chroma
