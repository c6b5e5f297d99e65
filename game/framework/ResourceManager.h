#pragma once
// Asset loading by path with a cache that does not keep assets alive (weak
// references), copies of templates remembered by path, and sprite lookup by
// name across the scene's sprite atlases.
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/framework/Singleton.h"
#include "game/platform/Assets.h"

namespace chroma {

class ResourceManager : public MonoSingleton<ResourceManager> {
 public:
  std::map<std::string, std::weak_ptr<Asset>> tray;
  std::map<std::string, Handle<Component>> objTray;
  std::vector<std::shared_ptr<SpriteAtlas>> spriteAtlas;

  template <typename T>
  std::shared_ptr<T> LoadAsset(const std::string& stringPath) {
    auto it = tray.find(stringPath);
    if (it != tray.end()) {
      if (auto live = it->second.lock(); live && typeid(*live) == typeid(T)) return std::static_pointer_cast<T>(live);
    }
    std::shared_ptr<T> loaded = Resources::Load<T>(stringPath);
    tray[stringPath] = loaded;
    return loaded;
  }

  template <typename T>
  T* InstanceAsset(const std::string& strPath, SceneObject* parent = nullptr) {
    auto it = objTray.find(strPath);
    if (it != objTray.end()) {
      Component* stored = it->second.get();
      if (stored && typeid(*stored) == typeid(T)) return static_cast<T*>(stored);
    }
    auto tmpl = LoadAsset<Template>(strPath);
    if (!tmpl) return nullptr;
    SceneObject* copy = Engine::Get().Instantiate(*tmpl, parent);
    T* component = copy ? copy->GetComponent<T>() : nullptr;
    objTray[strPath] = Handle<Component>(component);
    return component;
  }

  std::shared_ptr<Sprite> GetSprite(const std::string& spriteName) const;
  void Clear();
};

}  // namespace chroma
