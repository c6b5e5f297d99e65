#pragma once
// The packed resource store. Assets are loaded by path through registered
// loaders: templates (builders of scene-object trees, the engine's prefabs),
// text assets, textures, sprites and sprite atlases, audio clips. The store
// keeps what it loaded until UnloadUnusedAssets drops every asset that only
// the store still holds; a weak reference elsewhere then reads as expired.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Math.h"

namespace chroma {

class SceneObject;

class Asset {
 public:
  explicit Asset(std::string name) : name_(std::move(name)) {}
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::string text) : Asset(std::move(name)), text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// RGBA8 pixels, row 0 at the top. Generated textures fill themselves on first
// use of their pixels, so a headless run that never draws never paints.
class Texture : public Asset {
 public:
  using Painter = std::function<void(Texture&)>;
  Texture(std::string name, int width, int height, Painter painter = {});
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint32_t>& pixels();  // 0xAARRGGBB
  std::vector<uint32_t>& mutablePixels();
  void SetPixel(int x, int y, Color c);
  float AlphaAt(int x, int y);  // 0..1; 0 outside
  uint64_t version() const { return version_; }  // changes when pixels change

 private:
  void EnsurePainted();
  int width_, height_;
  Painter painter_;
  bool painted_ = false;
  uint64_t version_ = 1;
  std::vector<uint32_t> pixels_;
};

class Sprite : public Asset {
 public:
  Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect = {}, Vec2 pivot = {0.5f, 0.5f},
         float pixelsPerUnit = 100.0f);
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  Rect rect() const { return rect_; }  // in texture pixels, y down from the top
  Vec2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Alpha of the sprite at normalised coordinates (0,0 lower left .. 1,1).
  float AlphaAtNormalized(Vec2 uv) const;

 private:
  std::shared_ptr<Texture> texture_;
  Rect rect_;
  Vec2 pivot_;
  float pixelsPerUnit_;
};

class SpriteAtlas : public Asset {
 public:
  explicit SpriteAtlas(std::string name) : Asset(std::move(name)) {}
  void Add(std::shared_ptr<Sprite> sprite);
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  int spriteCount() const { return static_cast<int>(sprites_.size()); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites_;
};

// A template: builds a fresh detached tree in its stored state each time it is
// copied into the scene.
class Template : public Asset {
 public:
  using Builder = std::function<std::unique_ptr<SceneObject>()>;
  Template(std::string name, Builder builder) : Asset(std::move(name)), builder_(std::move(builder)) {}
  std::unique_ptr<SceneObject> Build() const;

 private:
  Builder builder_;
};

class Resources {
 public:
  using Loader = std::function<std::shared_ptr<Asset>()>;
  // A loader for one exact path.
  static void Register(std::string path, Loader loader);
  static void RegisterTemplate(std::string path, Template::Builder builder);
  // A loader for every path below a prefix ("Player_fx/"): gets the rest.
  static void RegisterPrefix(std::string prefix, std::function<std::shared_ptr<Asset>(std::string_view rest)> loader);
  // Text files below a folder: path "FilteringSheet" finds FilteringSheet.csv/.txt/.json.
  static void AddTextFolder(std::string folder);
  static void ClearRegistry();

  // Loads (or returns the loaded) asset; empty when nothing is at the path or
  // the asset is not a T.
  template <typename T>
  static std::shared_ptr<T> Load(std::string_view path) {
    return std::dynamic_pointer_cast<T>(LoadAny(path));
  }
  static std::shared_ptr<Asset> LoadAny(std::string_view path);
  static bool Exists(std::string_view path);
  // Drops every loaded asset nobody else holds.
  static void UnloadUnusedAssets();
  static int loadCount();  // loads that ran a loader (not served from the store)
};

}  // namespace chroma
