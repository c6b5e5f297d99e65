/*
 * Finds sprites by asking the atlases in list order, where the first match wins, and prunes cache
 * entries whose assets are gone.
 */
#include "game/framework/ResourceManager.h"

namespace chroma {

std::shared_ptr<Sprite> ResourceManager::GetSprite(const std::string& spriteName) const {
  if (!alive()) return nullptr;
  for (const auto& atlas : spriteAtlas)
    if (atlas)
      if (auto s = atlas->GetSprite(spriteName)) return s;
  return nullptr;
}

void ResourceManager::Clear() {
  for (auto it = tray.begin(); it != tray.end();) {
    // erase hands back the next iterator; advancing the erased one would be undefined.
    if (it->second.expired())
      it = tray.erase(it);
    else
      ++it;
  }
}

}  // namespace chroma
