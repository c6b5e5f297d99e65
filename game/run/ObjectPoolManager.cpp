/*
 * Recycles scene objects through one queue per template. Get takes the oldest live object from the
 * queue or builds a new one, and Store hides an object and queues it again. The object's name
 * links the two: Get names what it builds after the template, and Store derives the key from that
 * name, so a renamed object would land in another queue.
 */
#include "game/run/ObjectPoolManager.h"

#include "game/framework/ResourceManager.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"

namespace chroma {

SceneObject* ObjectPoolManager::Get(const std::string& prefabName, Vec3 position, float rotation) {
  const std::string key = PREFABS_PATH + prefabName;
  auto it = pool.find(key);
  if (it != pool.end()) {
    auto& list = it->second;
    // Entries whose objects went with their scene are dropped on the way.
    while (!list.empty()) {
      // A queue of a dead handle, A and B drops the dead one, returns A and keeps B.
      SceneObject* go = list.front().get();
      list.pop_front();
      if (!go) continue;
      go->SetActive(true);
      go->position(position);
      go->transform().localRotation = rotation;
      return go;
    }
  }
  auto tmpl = ResourceManager::Instance()->LoadAsset<Template>(key);
  if (!tmpl) {
    Debug::LogError("ObjectPoolManager: no template at " + key);
    return nullptr;
  }
  // Built detached and placed before it joins the scene, so its creation
  // step already sees its position.
  std::unique_ptr<SceneObject> tree = tmpl->Build();
  if (!tree) return nullptr;
  tree->name(prefabName);
  tree->transform().localPosition = position;
  tree->transform().localRotation = rotation;
  SceneObject* go = SceneObject::Attach(std::move(tree), parent);
  // Under a parent the local position set above counts from that parent, so the requested position
  // is applied again.
  if (parent) go->position(position);
  return go;
}

SceneObject* ObjectPoolManager::Store(SceneObject* go) {
  if (!go) return go;
  const std::string key = PREFABS_PATH + go->name();
  auto it = pool.find(key);
  if (it != pool.end()) {
    if (parent && go->parent() != parent) go->SetParent(parent);
    it->second.push_back(Handle<SceneObject>(go));
  } else {
    pool[key].push_back(Handle<SceneObject>(go));
  }
  go->SetActive(false);
  return go;
}

int ObjectPoolManager::StoredCount(const std::string& prefabName) const {
  auto it = pool.find(PREFABS_PATH + prefabName);
  if (it == pool.end()) return 0;
  int n = 0;
  // Handles of destroyed objects stay queued until Get pops them, so the queue's size could be too
  // high.
  for (const auto& h : it->second)
    if (h) ++n;
  return n;
}

}  // namespace chroma
