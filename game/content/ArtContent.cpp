#include "game/content/Content.h"

namespace chroma::content {
void RegisterArt() {}
std::vector<std::shared_ptr<SpriteAtlas>> SpriteAtlases() { return {}; }
std::shared_ptr<Sprite> ArtSprite(const std::string&) { return nullptr; }
}  // namespace chroma::content
