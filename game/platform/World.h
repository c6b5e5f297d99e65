#pragma once
// World-space pieces: sprites with materials, particle systems, animators,
// gradient effects and the camera. World units: one unit = 100 texture
// pixels at the default pixels-per-unit; y up.
//
// The renderer reads these after the frame's updates: the camera's view, then
// every shown SpriteRenderer and ParticleSystem (by sortingOrder, then tree
// order), then the UI canvases by draw order.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Event.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"

namespace chroma {

// Named colour properties ("_Color", "_GlowColor") and shader keywords
// ("GLOW_ON"). Renderers share a material unless a copy is made.
class Material {
 public:
  explicit Material(std::string name = "Sprite") : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void SetColor(const std::string& property, Color c) { colors_[property] = c; }
  Color GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::White() : it->second;
  }
  bool HasColor(const std::string& property) const { return colors_.count(property) > 0; }
  void EnableKeyword(const std::string& k) { keywords_.insert(k); }
  void DisableKeyword(const std::string& k) { keywords_.erase(k); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) > 0; }
  // The texture drawn instead of the renderer's own (trail particles).
  std::shared_ptr<Texture> mainTexture;

 private:
  std::string name_;
  std::map<std::string, Color> colors_;
  std::set<std::string> keywords_;
};

class SpriteRenderer : public Component {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::White();
  std::shared_ptr<Material> material = std::make_shared<Material>();
  int sortingOrder = 0;
  bool flipX = false;
  // Size in world units when set (x, y > 0); otherwise from the sprite.
  Vec2 size{0, 0};
};

// Colour over a normalised time [0, 1], as piecewise-linear keys.
struct Gradient {
  struct Key {
    float time;
    Color color;
  };
  std::vector<Key> keys;
  Color Evaluate(float t) const;
};

// A simple particle system: emits from its object's position, particles move
// with a velocity, fade by colour over lifetime, and are simulated in scaled
// time by the engine's update.
class ParticleSystem : public Component {
 public:
  struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0, lifetime = 1, size = 0.1f;
    Color startColor;
  };
  // Settings.
  Color startColor = Color::White();
  float startLifetime = 1.0f;
  float startSpeed = 1.0f;
  float startSize = 0.1f;
  float rateOverTime = 10.0f;  // particles per second while playing
  int burstCount = 0;          // emitted at once on Play
  float spread = 360.0f;       // degrees around "up"
  float shapeRadius = 0.0f;
  bool looping = true;
  float duration = 1.0f;  // emission time when not looping
  bool playOnAwake = false;
  bool useColorOverLifetime = false;
  Gradient colorOverLifetime;
  bool worldSpace = true;
  bool ui = false;  // drawn with the UI (HUD particles) instead of the world
  std::shared_ptr<Texture> texture;

  void Play();
  void Stop(bool clear = false);
  void Clear() { particles_.clear(); }
  bool isPlaying() const { return playing_; }
  const std::vector<Particle>& particles() const { return particles_; }
  void Simulate(float dt);
  void Awake() override;
  void Update() override;

 private:
  std::vector<Particle> particles_;
  bool playing_ = false;
  float emitAccumulator_ = 0, elapsed_ = 0;
  unsigned rng_ = 12345u;
};

// Triggers move an authored state machine; the game only needs named
// triggers and a reset to the default state. Content supplies the reaction of
// each trigger (a callback that, for example, starts a tween or a routine).
class Animator : public Component {
 public:
  std::map<std::string, std::function<void(Animator&)>> onTrigger;
  std::function<void(Animator&)> onReset;
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  // Back to the default state (Rebind).
  void Rebind();
  const std::vector<std::string>& firedTriggers() const { return fired_; }
  const std::string& lastTrigger() const { return last_; }

 private:
  std::vector<std::string> fired_;
  std::string last_;
};

// Background gradient of a UI graphic or a sprite: top and bottom colours
// (or a full gradient), read by the renderer.
class GradientEffect : public Component {
 public:
  Gradient effectGradient;
  bool vertical = true;
};

// Glow around a sprite (drawn by the renderer behind its SpriteRenderer).
class SpriteGlowEffect : public Component {
 public:
  Color glowColor = Color::White();
  float glowBrightness = 1.5f;
  int outlineWidth = 6;  // texture pixels
};

// Screen bloom settings of a camera or an object; the game does not change them.
class BloomEffect : public Component {
 public:
  float intensity = 1.0f;
  float threshold = 0.8f;
};

// How a particle system on the same object is drawn: its material's colours
// and main texture replace the system's own texture.
class ParticleSystemRenderer : public Component {
 public:
  std::shared_ptr<Material> material = std::make_shared<Material>("Particle");
};

// Orthographic camera; the renderer maps its view to the window.
class Camera : public Component {
 public:
  float orthographicSize = 5.0f;  // half the view height in world units
  // A view narrower than this width / height (a tall phone) keeps the width
  // this aspect shows and sees more height instead (0: the height is fixed).
  float referenceAspect = 0;
  Color backgroundColor = Color::Hex(0x1b1d2a);
  // Half the view height in world units for a view of `aspect`.
  float HalfHeight(float aspect) const;
  static Camera* main();
  // World point to a normalised viewport point (0..1, y up).
  Vec2 WorldToViewport(Vec3 world, float aspect) const;
};

// Moves its object so that a target stays at a fixed screen height; it
// follows the target upwards only.
class CameraFollow : public Component {
 public:
  Handle<SceneObject> target;
  float offsetY = 2.0f;
  float smoothTime = 0.15f;
  bool upwardsOnly = true;
  void LateUpdate() override;
  void SnapToTarget();
};

}  // namespace chroma
