#pragma once
// Scene objects and components.
//
// A SceneObject has a name, a tag, its own shown flag, a parent, ordered
// children (owned), a transform and components (owned). It is shown in the
// hierarchy when it and all its parents are shown and it belongs to a loaded
// scene. Components get, in order: Awake (the creation step, when their object
// is first shown in a scene), OnEnable, Start (before their first Update),
// Update / LateUpdate each frame while shown and enabled, OnDisable, OnDestroy.
//
// Destruction is deferred to the end of the frame. Lifecycle dispatch walks a
// snapshot of the tree, so adding, moving or destroying objects from inside a
// callback never invalidates a walk; children() hands out a copy for the same
// reason.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "game/platform/Handle.h"
#include "game/platform/Math.h"
#include "game/platform/Routine.h"

namespace chroma {

class SceneObject;
class Scene;

struct Transform {
  Vec3 localPosition;
  float localRotation = 0;  // degrees about z
  Vec3 localScale{1, 1, 1};
};

class Component : public Object {
 public:
  ~Component() override = default;

  SceneObject* gameObject() const { return owner_; }
  const std::string& name() const;

  // Behaviour switch: a disabled component gets no Update, OnEnable/OnDisable
  // follow the switch while its object is shown.
  bool enabled() const { return enabled_; }
  void enabled(bool value);
  bool isActiveAndEnabled() const;

  // Timed step sequences owned by this component.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& c);
  void StopAllCoroutines();
  void StopAllRoutines() { StopAllCoroutines(); }

  template <typename T>
  T* GetComponent() const;

  // Lifecycle steps; the default does nothing. The three per-frame ones
  // also mark the component as one without that step, and the engine stops
  // calling it there: an override must not call these.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() { noUpdate_ = true; }
  virtual void LateUpdate() { noLateUpdate_ = true; }
  virtual void FixedUpdate() { noFixedUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // The app goes to the background (true) or comes back (false): a desktop
  // window losing or regaining the focus. Engine::SetApplicationPause calls
  // it on every enabled component of a shown object.
  virtual void OnApplicationPause(bool /*pauseStatus*/) {}

  // Used by the engine.
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  bool enabledCalled() const { return enabledCalled_; }

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyed_ = false;
  // Set by the default per-frame steps (above).
  bool noUpdate_ = false;
  bool noLateUpdate_ = false;
  bool noFixedUpdate_ = false;
};

class SceneObject : public Object {
 public:
  explicit SceneObject(std::string name = "GameObject");
  ~SceneObject() override;

  // Creates an object in the active scene (or under parent). It takes part in
  // the lifecycle at once.
  static SceneObject* Create(std::string name, SceneObject* parent = nullptr);
  // Creates a detached object for a template builder; components added to it
  // wake only when the tree is attached (Engine::Instantiate / Attach).
  static std::unique_ptr<SceneObject> CreateDetached(std::string name);

  const std::string& name() const { return name_; }
  void name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void tag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }

  // Own shown flag, and shown in the hierarchy.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Vec3 position() const;  // world position
  void position(Vec3 world);
  float lossyScaleX() const;

  // Hierarchy.
  SceneObject* parent() const { return parent_; }
  Scene* scene() const { return scene_; }
  std::vector<SceneObject*> children() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  SceneObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Moves this object under a new parent (nullptr: a root of its scene), at the
  // end of the child list. Keeps the local transform.
  void SetParent(SceneObject* newParent);
  // Attaches a detached tree as the last child (or root of the active scene
  // when parent is null) and runs its lifecycle. Returns the raw object.
  static SceneObject* Attach(std::unique_ptr<SceneObject> tree, SceneObject* parent);
  // Child by path "A/B/C" (names of descendants, relative to this object).
  SceneObject* Find(std::string_view path) const;
  // Path from the scene root, "Root/Child/Leaf".
  std::string Path() const;

  // Components.
  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AddComponentImpl(std::move(c));
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (auto* t = GetComponent<T>(); t && (includeInactive || activeInHierarchy())) return t;
    for (auto& ch : children_)
      if (includeInactive || ch->activeSelf_)
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  std::vector<Component*> components() const;

  // Destruction at the end of the frame (object, or a single component).
  static void Destroy(SceneObject* obj);
  static void Destroy(Component* c);
  bool pendingDestroy() const { return pendingDestroy_; }

  // Keep across scene loads.
  static void DontDestroyOnLoad(SceneObject* obj);

  // Engine internals.
  void DestroyNow();
  const std::vector<std::unique_ptr<SceneObject>>& childrenOwned() const { return children_; }
  std::vector<std::unique_ptr<Component>>& componentsOwned() { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->CollectInChildren<T>(out, includeInactive);
  }
  void AddComponentImpl(std::unique_ptr<Component> c);
  std::unique_ptr<SceneObject> Detach();
  void SetSceneRecursive(Scene* s);

  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool pendingDestroy_ = false;
  Transform transform_;
  SceneObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <typename T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

// The simple name of a type ("GameManager"), from its compiler name.
std::string SimpleTypeName(const std::type_info& info);

}  // namespace chroma
