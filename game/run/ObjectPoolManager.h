#pragma once
// Keeps released scene objects by template name and hands them out again, so
// the column's tiles are never destroyed during play. A key is PREFABS_PATH
// followed by the template name; the oldest stored object goes out first.
#include <deque>
#include <map>
#include <string>

#include "game/framework/Singleton.h"
#include "game/platform/Handle.h"
#include "game/platform/Math.h"

namespace chroma {

class ObjectPoolManager : public MonoSingleton<ObjectPoolManager> {
 public:
  SceneObject* parent = nullptr;
  const std::string PREFABS_PATH = "Prefabs/";
  std::map<std::string, std::deque<Handle<SceneObject>>> pool;

  // A stored object (activated, moved) or a fresh copy of the template
  // "Prefabs/<prefabName>" named prefabName; null when there is no template.
  // rotation: degrees about the screen normal.
  SceneObject* Get(const std::string& prefabName, Vec3 position, float rotation = 0);
  SceneObject* Store(SceneObject* go);

  // Objects waiting under a name.
  int StoredCount(const std::string& prefabName) const;
};

}  // namespace chroma
