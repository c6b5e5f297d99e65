#pragma once
// The two singleton bases of the game.
//
// Singleton<T>: a plain object created on first access, living until the
// process ends. MonoSingleton<T>: a component on a scene object; its slot is a
// liveness handle, so after the object's scene is unloaded the next access
// looks again in the loaded scenes and, finding nothing, creates an object
// named after the type with a fresh component.
#include <memory>
#include <typeinfo>

#include "game/platform/Engine.h"
#include "game/platform/SceneObject.h"

namespace chroma {

template <typename T>
class Singleton {
 public:
  static T* Instance() {
    if (!s_instance) s_instance.reset(new T());
    return s_instance.get();
  }
  static bool IsCreated() { return s_instance != nullptr; }
  // Tests only: a fresh object for the next access.
  static void ResetForTests() { s_instance.reset(); }

 protected:
  Singleton() = default;
  static inline std::unique_ptr<T> s_instance;
};

template <typename T>
class MonoSingleton : public Component {
 public:
  static T* Instance() {
    if (T* live = _instance.get()) return live;
    if (T* found = Engine::Get().FindObjectOfType<T>()) {
      _instance = Handle<T>(found);
      return found;
    }
    SceneObject* obj = SceneObject::Create(SimpleTypeName(typeid(T)));
    T* created = obj->AddComponent<T>();
    if (!_instance.get()) _instance = Handle<T>(created);
    return _instance.get();
  }
  // True when the slot holds a live object (no lookup, no creation).
  static bool HasLiveInstance() { return _instance.get() != nullptr; }

 protected:
  // The persistent-singleton idiom, for the first lines of a creation step:
  // a later copy destroys its own object and answers false; the first copy
  // is kept across scene loads and answers true.
  bool KeepAsPersistentSingleton() {
    if (Instance() != static_cast<T*>(this)) {
      SceneObject::Destroy(gameObject());
      return false;
    }
    SceneObject::DontDestroyOnLoad(gameObject());
    return true;
  }

  static inline Handle<T> _instance;
};

}  // namespace chroma
