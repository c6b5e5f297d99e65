/*
 * Keeps GPU copies of the engine's textures, one for each mip level drawn, plus additive glow
 * pictures and remembered plain-white answers. Get and Glow follow the same path: look up by
 * address, check that the entry still belongs to this texture and version, otherwise build the
 * pixels and upload them. EndFrame supplies the frame number used to stamp entries and
 * periodically sweeps out old ones. The returned textures stay owned by the cache, so callers must
 * not destroy them or keep them across frames.
 */
#include <algorithm>
#include <cmath>

#include "game/platform/draw/Pixels.h"
#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {

SDL_Texture* TextureCache::Upload(const std::vector<uint32_t>& px, int w, int h, RenderStats& stats) {
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  StampTexture(t);
  // The pitch is in bytes, four for each ARGB pixel, so px has to hold w * h tightly packed
  // values.
  SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  ++stats.textureUploads;
  return t;
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<Texture>& tex, float destPixels, RenderStats& stats) {
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return nullptr;
  // The level depends on the size on screen, so one texture drawn at different sizes can own
  // several entries.
  int level = draw::MipLevelFor(tex->width(), tex->height(), destPixels);
  auto key = std::make_pair(tex.get(), level);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    // The key is a bare address, which a new texture may reuse after the old one dies. Locking the
    // weak owner tells the two apart, and the version catches changed pixels.
    if (it->second.owner.lock() == tex && it->second.version == tex->version()) {
      it->second.lastUsed = frame_;
      return it->second.texture;
    }
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    entries_.erase(it);
  }
  int w = 0, h = 0;
  std::vector<uint32_t> px = draw::MipPixels(*tex, level, w, h);
  Entry e;
  e.owner = tex;
  e.version = tex->version();
  e.width = w;
  e.height = h;
  e.lastUsed = frame_;
  e.texture = Upload(px, w, h, stats);
  entries_[key] = e;
  return e.texture;
}

SDL_Texture* TextureCache::Glow(const std::shared_ptr<Texture>& tex, Rect region, RenderStats& stats) {
  if (!tex) return nullptr;
  auto key = std::make_tuple(tex.get(), static_cast<int>(region.x), static_cast<int>(region.y), static_cast<int>(region.width),
                             static_cast<int>(region.height));
  auto it = glows_.find(key);
  if (it != glows_.end()) {
    if (it->second.owner.lock() == tex && it->second.version == tex->version()) {
      it->second.lastUsed = frame_;
      return it->second.texture;
    }
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    glows_.erase(it);
  }
  int gw = 0, gh = 0;
  std::vector<uint32_t> px = draw::GlowPixels(*tex, region, gw, gh);
  Entry e;
  e.owner = tex;
  e.version = tex->version();
  e.width = gw;
  e.height = gh;
  e.lastUsed = frame_;
  e.texture = Upload(px, gw, gh, stats);
  // Replaces the alpha blending set by Upload, so a glow brightens what lies beneath it.
  if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_ADD);
  glows_[key] = e;
  return e.texture;
}

bool TextureCache::IsPlainWhite(const std::shared_ptr<Texture>& tex) {
  if (!tex) return false;
  auto it = plain_.find(tex.get());
  // The answer holds for one version of the pixels; a changed texture is examined again.
  if (it != plain_.end() && it->second.first == tex->version()) return it->second.second;
  bool plain = draw::IsPlainWhite(*tex);
  plain_[tex.get()] = {tex->version(), plain};
  return plain;
}

void TextureCache::EndFrame(long long frame) {
  frame_ = frame;
  // Drop uploads of textures nobody holds any more, and levels unused for a while.
  auto sweep = [&](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      // With sweeps every 60 frames, an entry last used in frame 30 stays at 600 (570 frames) and
      // goes at 660 (630 frames).
      if (it->second.owner.expired() || frame - it->second.lastUsed > 600) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = map.erase(it);
      } else {
        ++it;
      }
    }
  };
  if (frame % 60 == 0) {
    sweep(entries_);
    sweep(glows_);
    // Plain-white answers of textures that may be gone (the address may be reused).
    plain_.clear();
  }
}

void TextureCache::Clear() {
  for (auto& [k, e] : entries_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  for (auto& [k, e] : glows_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  entries_.clear();
  glows_.clear();
  plain_.clear();
}

}  // namespace chroma::sdl
