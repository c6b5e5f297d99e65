/*
 * Maintains the object tree and turns changes in it into lifecycle work for the engine. Each
 * object is owned by its parent's child list or, for a root, by its scene's root list, so a move
 * takes the owning pointer out of one list and pushes it into another. Code that can change
 * visibility compares activeInHierarchy before and after, and calls ActivateTree or DeactivateTree
 * only on a real change. Deferred destruction and pending Start calls are queued in the engine as
 * handles.
 */
#include "game/platform/SceneObject.h"

#include <cmath>
#include <cxxabi.h>

#include "game/platform/EngineImpl.h"
#include "game/platform/Log.h"

namespace chroma {

namespace {
Engine::Impl& E() { return Engine::Get().impl(); }

// Gives the root list that holds a parentless object; null for a child, or for a detached root
// that has no scene yet.
std::vector<std::unique_ptr<SceneObject>>* OwnerList(SceneObject* o) {
  if (o->parent()) return nullptr;
  return o->scene() ? &o->scene()->rootsOwned() : nullptr;
}
}  // namespace

std::string SimpleTypeName(const std::type_info& info) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string full = (status == 0 && demangled) ? demangled : info.name();
  std::free(demangled);
  // Drop template arguments and namespaces: "chroma::GameManager" -> "GameManager".
  if (auto lt = full.find('<'); lt != std::string::npos) full = full.substr(0, lt);
  // Template arguments must already be gone here: in "ns::Box<ns::Item>" the last "::" lies inside
  // the brackets, and cutting there would leave "Item>" instead of "Box".
  if (auto colon = full.rfind("::"); colon != std::string::npos) full = full.substr(colon + 2);
  return full;
}

// ---- Component ----

const std::string& Component::name() const {
  static const std::string empty;
  return owner_ ? owner_->name() : empty;
}

bool Component::isActiveAndEnabled() const {
  return alive() && !destroyed_ && enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::enabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // While the owner is hidden or Awake has not run, only the flag changes and no callback fires.
  if (!owner_ || !owner_->activeInHierarchy() || !awoken_ || destroyed_) return;
  if (value && !enabledCalled_) {
    // Set before the callback, so a switch flipped again inside OnEnable sees the current state
    // and the calls stay paired.
    enabledCalled_ = true;
    OnEnable();
    if (!started_) E().pendingStart.push_back(Handle<Component>(this));
  } else if (!value && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

Coroutine Component::StartCoroutine(Routine routine) {
  if (!routine) return {};
  // On this early return the by-value Routine still owns its frame and destroys it unrun.
  if (!owner_ || !owner_->activeInHierarchy() || destroyed_) {
    Debug::LogError("Coroutine couldn't be started because the object '" + name() + "' is inactive");
    return {};
  }
  auto state = std::make_shared<RoutineState>();
  state->handle = routine.release();
  // The promise must know its state before Resume, because the routine runs to its first wait
  // inside that call and the wait is recorded in this state.
  state->handle.promise().state = state.get();
  state->owner = this;
  state->ownerAlive = aliveToken();
  E().routines.push_back(state);
  E().Resume(state);
  return Coroutine(state);
}

void Component::StopCoroutine(const Coroutine& c) {
  // A component can stop only routines it started itself; a handle from another owner is ignored.
  if (c.state() && c.state()->owner == this) E().StopRoutine(c.state());
}

void Component::StopAllCoroutines() { E().StopRoutinesOf(this); }

// ---- SceneObject ----

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

// Frees children before components, and marks the components destroyed first so GetComponent on
// this object skips them meanwhile. No OnDestroy runs here; DestroyNow does that beforehand.
SceneObject::~SceneObject() {
  MarkDead();
  for (auto& c : components_) c->destroyed_ = true;
  children_.clear();
  components_.clear();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
  return Attach(std::make_unique<SceneObject>(std::move(name)), parent);
}

std::unique_ptr<SceneObject> SceneObject::CreateDetached(std::string name) {
  return std::make_unique<SceneObject>(std::move(name));
}

bool SceneObject::activeInHierarchy() const {
  if (!scene_ || !scene_->isLoaded()) return false;
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void SceneObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  if (!value) {
    // Visibility has to be read before the flag is cleared, since afterwards it would be false in
    // any case.
    bool was = activeInHierarchy();
    activeSelf_ = false;
    if (was) E().DeactivateTree(this);
  } else {
    activeSelf_ = true;
    if (activeInHierarchy()) E().ActivateTree(this);
  }
}

namespace {
Vec2 Rotate(Vec2 v, float degrees) {
  if (degrees == 0) return v;
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

// Climbs from the parent to the root, applying scale, then rotation, then offset at each level.
// With local (1, 0) under a parent at (10, 0), scale 2 and rotated 90 degrees, scaling gives (2,
// 0), rotation (0, 2) and the offset (10, 2).
Vec3 SceneObject::position() const {
  Vec3 p = transform_.localPosition;
  for (const SceneObject* o = parent_; o; o = o->parent_) {
    const Transform& t = o->transform_;
    Vec2 scaled{p.x * t.localScale.x, p.y * t.localScale.y};
    Vec2 r = Rotate(scaled, t.localRotation);
    p = Vec3{r.x + t.localPosition.x, r.y + t.localPosition.y, p.z * t.localScale.z + t.localPosition.z};
  }
  return p;
}

void SceneObject::position(Vec3 world) {
  if (!parent_) {
    transform_.localPosition = world;
    return;
  }
  // Invert the parent chain one level at a time, from the top.
  std::vector<const SceneObject*> chain;
  for (const SceneObject* o = parent_; o; o = o->parent_) chain.push_back(o);
  Vec3 p = world;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform& t = (*it)->transform_;
    Vec2 d{p.x - t.localPosition.x, p.y - t.localPosition.y};
    Vec2 r = Rotate(d, -t.localRotation);
    // Undoes the steps in reverse order: (10, 2) less the offset is (0, 2), turned back (2, 0),
    // divided by scale 2 gives (1, 0). An axis with zero scale cannot be inverted and becomes 0.
    p = Vec3{t.localScale.x != 0 ? r.x / t.localScale.x : 0, t.localScale.y != 0 ? r.y / t.localScale.y : 0,
             t.localScale.z != 0 ? (p.z - t.localPosition.z) / t.localScale.z : 0};
  }
  transform_.localPosition = p;
}

float SceneObject::lossyScaleX() const {
  float s = 1;
  for (const SceneObject* o = this; o; o = o->parent_) s *= o->transform_.localScale.x;
  return s;
}

std::vector<SceneObject*> SceneObject::children() const {
  std::vector<SceneObject*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

SceneObject* SceneObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

// Returns 0 for an object in no list as well, so 0 alone does not prove it is a first sibling.
int SceneObject::GetSiblingIndex() const {
  const auto* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->rootsOwned() : nullptr);
  if (!list) return 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == this) return static_cast<int>(i);
  return 0;
}

void SceneObject::SetSiblingIndex(int index) {
  auto* list = parent_ ? &parent_->children_ : OwnerList(this);
  if (!list || list->empty()) return;
  int from = GetSiblingIndex();
  // The index is the final position, counted after removal: moving A to 2 in A, B, C, D gives B,
  // C, A, D. Out-of-range values clamp to the ends.
  index = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  if (from == index) return;
  auto self = std::move((*list)[static_cast<size_t>(from)]);
  list->erase(list->begin() + from);
  list->insert(list->begin() + index, std::move(self));
}

void SceneObject::SetAsLastSibling() {
  auto* list = parent_ ? &parent_->children_ : OwnerList(this);
  if (list) SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

// Hands the owning pointer to the caller, who must store it or the object dies. Returns null when
// no list holds the object. scene_ keeps its old value, so callers update it themselves.
std::unique_ptr<SceneObject> SceneObject::Detach() {
  auto* list = parent_ ? &parent_->children_ : OwnerList(this);
  std::unique_ptr<SceneObject> self;
  if (list) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->get() == this) {
        self = std::move(*it);
        list->erase(it);
        break;
      }
    }
  }
  parent_ = nullptr;
  return self;
}

void SceneObject::SetSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->SetSceneRecursive(s);
}

void SceneObject::SetParent(SceneObject* newParent) {
  if (newParent == parent_ && (newParent || scene_)) {
    SetAsLastSibling();
    return;
  }
  // The walk starts at newParent itself, so making an object its own parent is refused too. A
  // cycle would make every walk up the parents endless.
  for (SceneObject* p = newParent; p; p = p->parent_)
    if (p == this) {
      Debug::LogError("SetParent: an object cannot become a child of its own descendant");
      return;
    }
  bool was = activeInHierarchy();
  Scene* oldScene = scene_;
  auto self = Detach();
  if (!self) return;  // detached trees use Attach
  if (newParent) {
    parent_ = newParent;
    SetSceneRecursive(newParent->scene_);
    newParent->children_.push_back(std::move(self));
  } else {
    Scene* target = oldScene ? oldScene : E().TargetScene();
    SetSceneRecursive(target);
    target->rootsOwned().push_back(std::move(self));
  }
  // Moving between two shown parents leaves both values true, so no OnDisable or OnEnable fires.
  bool now = activeInHierarchy();
  if (was && !now) E().DeactivateTree(this);
  if (!was && now) E().ActivateTree(this);
}

SceneObject* SceneObject::Attach(std::unique_ptr<SceneObject> tree, SceneObject* parent) {
  if (!tree) return nullptr;
  SceneObject* raw = tree.get();
  if (parent) {
    raw->parent_ = parent;
    raw->SetSceneRecursive(parent->scene_);
    parent->children_.push_back(std::move(tree));
  } else {
    Scene* target = E().TargetScene();
    raw->parent_ = nullptr;
    raw->SetSceneRecursive(target);
    target->rootsOwned().push_back(std::move(tree));
  }
  // Activation comes last, so Awake already sees the final parent, scene and sibling position.
  if (raw->activeInHierarchy()) E().ActivateTree(raw);
  return raw;
}

// Descends one name per step, taking the first match among siblings and skipping those awaiting
// destruction. An empty path yields this object; a missing name yields null.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty() && cur) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name_ == part && !c->pendingDestroy_) {
        next = c.get();
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(cur);
}

std::string SceneObject::Path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void SceneObject::AddComponentImpl(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  if (activeInHierarchy()) {
    raw->awoken_ = true;
    raw->Awake();
    // Awake may have disabled, hidden or destroyed things, so the conditions are tested again.
    // enabledCalled_ prevents a second OnEnable when Awake itself switched the component off and
    // on.
    if (raw->alive() && !raw->destroyed_ && raw->enabled_ && activeInHierarchy() && !raw->enabledCalled_) {
      raw->enabledCalled_ = true;
      raw->OnEnable();
    }
    E().pendingStart.push_back(Handle<Component>(raw));
  }
}

std::vector<Component*> SceneObject::components() const {
  std::vector<Component*> out;
  for (auto& c : components_)
    if (!c->destroyed_) out.push_back(c.get());
  return out;
}

// Only marks and queues. The flag makes repeated calls harmless and hides the object from Find,
// while children() still lists it.
void SceneObject::Destroy(SceneObject* obj) {
  if (!obj || !obj->alive() || obj->pendingDestroy_) return;
  obj->pendingDestroy_ = true;
  E().pendingDestroy.push_back(Handle<SceneObject>(obj));
}

void SceneObject::Destroy(Component* c) {
  if (!c || !c->alive() || c->destroyed_) return;
  // destroyed_ is not set yet, so GetComponent keeps finding the component until the queue is
  // processed.
  E().pendingDestroyComponents.push_back(Handle<Component>(c));
}

void SceneObject::DontDestroyOnLoad(SceneObject* obj) {
  if (!obj) return;
  // Only roots sit in a scene's list, so the whole tree containing obj moves to the kept scene,
  // not just obj. A detached tree is left as it was.
  SceneObject* root = obj;
  while (root->parent_) root = root->parent_;
  auto& impl = E();
  if (root->scene_ == impl.keepScene.get()) return;
  auto self = root->Detach();
  if (!self) return;
  root->SetSceneRecursive(impl.keepScene.get());
  impl.keepScene->rootsOwned().push_back(std::move(self));
}

void SceneObject::DestroyNow() {
  auto& impl = E();
  std::vector<SceneObject*> all;
  CollectSubtree(this, all, false);
  // Disable what is shown, then run every destruction step, then free.
  if (activeInHierarchy()) impl.DeactivateTree(this);
  for (SceneObject* o : all) {
    for (auto& c : o->components_) impl.StopRoutinesOf(c.get());
  }
  for (SceneObject* o : all) {
    // Works on a copy, so components added from OnDestroy do not disturb the loop.
    auto comps = o->components();
    for (Component* c : comps) {
      if (!c->alive() || c->destroyed_) continue;
      // Set before the callback, so the component is no longer found by GetComponent and cannot be
      // torn down twice. One that never woke gets no OnDestroy.
      c->destroyed_ = true;
      if (c->awoken_) c->OnDestroy();
    }
  }
  for (SceneObject* o : all) o->pendingDestroy_ = true;
  // Detach needs scene_ to find a root's list, so scene_ is cleared only afterwards. The reset
  // then frees this object and its subtree; no member may be touched after it.
  auto self = Detach();
  scene_ = nullptr;
  self.reset();
}

}  // namespace chroma
