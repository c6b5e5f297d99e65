/*
 * Holds lazily painted textures, sprites and atlases, and a path-keyed store that finds, builds
 * and caches assets. LoadAny answers from the cache first, then from an exact registration, then
 * from prefixes in registration order, and last from the text folders. Registrations and loaded
 * assets live in one static Store, whose references keep an asset alive until it is unloaded as
 * unused or the registry is cleared.
 */
#include "game/platform/Assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "game/platform/Log.h"
#include "game/platform/SceneObject.h"

namespace chroma {

Texture::Texture(std::string name, int width, int height, Painter painter)
    : Asset(std::move(name)), width_(width), height_(height), painter_(std::move(painter)) {}

void Texture::EnsurePainted() {
  if (painted_) return;
  // Set before painting, so that a painter calling SetPixel or mutablePixels does not start the
  // painting again.
  painted_ = true;
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
  if (painter_) painter_(*this);
}

const std::vector<uint32_t>& Texture::pixels() {
  EnsurePainted();
  return pixels_;
}

std::vector<uint32_t>& Texture::mutablePixels() {
  EnsurePainted();
  // Counted at the call, not at the write: a reference kept for later writes does not raise the
  // version again.
  ++version_;
  return pixels_;
}

void Texture::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (!painted_) {
    painted_ = true;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
  }
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128. Alpha goes into the top byte, where
  // AlphaAt reads it.
  auto to8 = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
      (to8(c.a) << 24) | (to8(c.r) << 16) | (to8(c.g) << 8) | to8(c.b);
  ++version_;
}

float Texture::AlphaAt(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  EnsurePainted();
  return static_cast<float>(pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] >> 24) /
         255.0f;
}

Sprite::Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot, float pixelsPerUnit)
    : Asset(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {
  if (texture_ && rect_.width <= 0) rect_ = Rect(0, 0, static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
}

float Sprite::AlphaAtNormalized(Vec2 uv) const {
  if (!texture_) return 1;
  int w = std::max(1, static_cast<int>(rect_.width)), h = std::max(1, static_cast<int>(rect_.height));
  int px = static_cast<int>(rect_.x) + std::min(static_cast<int>(Clamp01(uv.x) * static_cast<float>(w)), w - 1);
  // uv.y counts upwards and rows downwards: with h = 10, uv.y = 0.25 gives row 7. uv.y = 0 would
  // give row 10, one past the end, hence the limit h - 1.
  int py = static_cast<int>(rect_.y) + std::min(static_cast<int>((1 - Clamp01(uv.y)) * static_cast<float>(h)), h - 1);
  return texture_->AlphaAt(px, py);
}

void SpriteAtlas::Add(std::shared_ptr<Sprite> sprite) {
  if (sprite) sprites_[sprite->name()] = std::move(sprite);
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second;
}

std::vector<std::string> SpriteAtlas::names() const {
  std::vector<std::string> out;
  for (auto& [n, s] : sprites_) out.push_back(n);
  return out;
}

std::unique_ptr<SceneObject> Template::Build() const {
  if (!builder_) return nullptr;
  return builder_();
}

// ---- the store ----

namespace {
struct Store {
  std::map<std::string, Resources::Loader, std::less<>> exact;
  std::vector<std::pair<std::string, std::function<std::shared_ptr<Asset>(std::string_view)>>> prefixes;
  std::vector<std::string> textFolders;
  std::map<std::string, std::shared_ptr<Asset>, std::less<>> loaded;
  int loads = 0;
};
Store& S() {
  static Store s;
  return s;
}

std::shared_ptr<Asset> LoadText(std::string_view path) {
  for (auto& folder : S().textFolders) {
    // The path is tried as given first, then with each ending; one folder is searched with all
    // endings before the next.
    for (const char* ext : {"", ".csv", ".txt", ".json", ".tsv"}) {
      std::string file = folder + "/" + std::string(path) + ext;
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::ostringstream ss;
      ss << in.rdbuf();
      std::string name(path);
      if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
      return std::make_shared<TextAsset>(name, ss.str());
    }
  }
  return nullptr;
}
}  // namespace

// Replaces an earlier loader of the path; an asset already loaded from it is still served from the
// cache.
void Resources::Register(std::string path, Loader loader) { S().exact[std::move(path)] = std::move(loader); }

void Resources::RegisterTemplate(std::string path, Template::Builder builder) {
  std::string name = path;
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  Register(std::move(path), [name, builder = std::move(builder)]() -> std::shared_ptr<Asset> {
    return std::make_shared<Template>(name, builder);
  });
}

void Resources::RegisterPrefix(std::string prefix, std::function<std::shared_ptr<Asset>(std::string_view)> loader) {
  for (auto& [p, l] : S().prefixes)
    if (p == prefix) {
      l = std::move(loader);
      return;
    }
  S().prefixes.emplace_back(std::move(prefix), std::move(loader));
}

void Resources::AddTextFolder(std::string folder) {
  for (auto& f : S().textFolders)
    if (f == folder) return;
  S().textFolders.push_back(std::move(folder));
}

void Resources::ClearRegistry() {
  S().exact.clear();
  S().prefixes.clear();
  S().textFolders.clear();
  S().loaded.clear();
}

std::shared_ptr<Asset> Resources::LoadAny(std::string_view path) {
  auto& s = S();
  if (auto it = s.loaded.find(path); it != s.loaded.end()) return it->second;
  std::shared_ptr<Asset> asset;
  if (auto it = s.exact.find(path); it != s.exact.end()) {
    // An exact loader's answer is final: when it returns null, neither prefixes nor text folders
    // are tried.
    asset = it->second();
  } else {
    for (auto& [prefix, loader] : s.prefixes)
      if (path.substr(0, prefix.size()) == prefix) {
        // The loader gets the rest of the path: prefix "UI/" and path "UI/Shop" pass "Shop". A
        // null lets later prefixes try.
        asset = loader(path.substr(prefix.size()));
        if (asset) break;
      }
    if (!asset) asset = LoadText(path);
  }
  // A failure is not cached, so the next call searches again.
  if (!asset) return nullptr;
  ++s.loads;
  s.loaded.emplace(std::string(path), asset);
  return asset;
}

bool Resources::Exists(std::string_view path) {
  auto& s = S();
  // A registered path counts as existing without running its loader, which may still return null.
  if (s.loaded.count(std::string(path)) || s.exact.count(std::string(path))) return true;
  return LoadAny(path) != nullptr;
}

void Resources::UnloadUnusedAssets() {
  auto& m = S().loaded;
  for (auto it = m.begin(); it != m.end();) {
    // A count of 1 is the store's own reference. An asset held only by another unused one goes in
    // this pass if its holder's path sorts first, otherwise in a later call.
    if (it->second.use_count() == 1)
      it = m.erase(it);
    else
      ++it;
  }
}

int Resources::loadCount() { return S().loads; }

}  // namespace chroma
