#include <algorithm>
#include <cmath>

#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {
namespace {

// Halves an ARGB image with a 2x2 box, averaging in premultiplied alpha so
// transparent pixels do not darken the edges.
std::vector<uint32_t> Halve(const std::vector<uint32_t>& src, int w, int h, int& ow, int& oh) {
  ow = std::max(1, w / 2);
  oh = std::max(1, h / 2);
  std::vector<uint32_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh));
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      int n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          uint32_t p = src[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
          float pa = static_cast<float>(p >> 24);
          a += pa;
          r += static_cast<float>((p >> 16) & 0xff) * pa;
          g += static_cast<float>((p >> 8) & 0xff) * pa;
          b += static_cast<float>(p & 0xff) * pa;
          ++n;
        }
      uint32_t A = static_cast<uint32_t>(a / static_cast<float>(n) + 0.5f);
      uint32_t R = a > 0 ? static_cast<uint32_t>(r / a + 0.5f) : 0;
      uint32_t G = a > 0 ? static_cast<uint32_t>(g / a + 0.5f) : 0;
      uint32_t B = a > 0 ? static_cast<uint32_t>(b / a + 0.5f) : 0;
      out[static_cast<size_t>(y) * static_cast<size_t>(ow) + static_cast<size_t>(x)] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  return out;
}

void BoxBlur(std::vector<float>& v, int w, int h, int radius) {
  if (radius < 1) return;
  std::vector<float> tmp(v.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      float acc = 0;
      for (int x = -radius; x <= radius; ++x) acc += v[static_cast<size_t>(y * w + std::clamp(x, 0, w - 1))];
      for (int x = 0; x < w; ++x) {
        tmp[static_cast<size_t>(y * w + x)] = acc / static_cast<float>(2 * radius + 1);
        acc += v[static_cast<size_t>(y * w + std::min(w - 1, x + radius + 1))] - v[static_cast<size_t>(y * w + std::max(0, x - radius))];
      }
    }
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int y = -radius; y <= radius; ++y) acc += tmp[static_cast<size_t>(std::clamp(y, 0, h - 1) * w + x)];
      for (int y = 0; y < h; ++y) {
        v[static_cast<size_t>(y * w + x)] = acc / static_cast<float>(2 * radius + 1);
        acc += tmp[static_cast<size_t>(std::min(h - 1, y + radius + 1) * w + x)] - tmp[static_cast<size_t>(std::max(0, y - radius) * w + x)];
      }
    }
  }
}
}  // namespace

SDL_Texture* TextureCache::Upload(const std::vector<uint32_t>& px, int w, int h, RenderStats& stats) {
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  StampTexture(t);
  SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  ++stats.textureUploads;
  return t;
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<Texture>& tex, float destPixels, RenderStats& stats) {
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return nullptr;
  int size = std::max(tex->width(), tex->height());
  int level = 0;
  while (level < 8 && static_cast<float>(size >> (level + 1)) >= destPixels && (size >> (level + 1)) >= 4) ++level;
  auto key = std::make_pair(tex.get(), level);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (it->second.owner.lock() == tex && it->second.version == tex->version()) {
      it->second.lastUsed = frame_;
      return it->second.texture;
    }
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    entries_.erase(it);
  }
  std::vector<uint32_t> px = tex->pixels();
  int w = tex->width(), h = tex->height();
  for (int l = 0; l < level; ++l) {
    int ow, oh;
    px = Halve(px, w, h, ow, oh);
    w = ow;
    h = oh;
  }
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
  // Sample the region's alpha into a small grid, pad it by half the region on
  // each side and blur it into a halo.
  const std::vector<uint32_t>& src = tex->pixels();
  float rw = std::max(1.0f, region.width), rh = std::max(1.0f, region.height);
  float scale = std::min(1.0f, 48.0f / std::max(rw, rh));
  int iw = std::max(2, static_cast<int>(rw * scale)), ih = std::max(2, static_cast<int>(rh * scale));
  int pad = std::max(iw, ih) / 2;
  int gw = iw + 2 * pad, gh = ih + 2 * pad;
  std::vector<float> a(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0.0f);
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      // Average the source pixels this cell covers.
      int x0 = static_cast<int>(region.x + static_cast<float>(x) / scale), x1 = static_cast<int>(region.x + static_cast<float>(x + 1) / scale);
      int y0 = static_cast<int>(region.y + static_cast<float>(y) / scale), y1 = static_cast<int>(region.y + static_cast<float>(y + 1) / scale);
      float sum = 0;
      int n = 0;
      for (int sy = y0; sy < std::max(y0 + 1, y1); ++sy)
        for (int sx = x0; sx < std::max(x0 + 1, x1); ++sx) {
          if (sx < 0 || sy < 0 || sx >= tex->width() || sy >= tex->height()) continue;
          sum += static_cast<float>(src[static_cast<size_t>(sy) * static_cast<size_t>(tex->width()) + static_cast<size_t>(sx)] >> 24);
          ++n;
        }
      a[static_cast<size_t>((y + pad) * gw + x + pad)] = n ? sum / static_cast<float>(n) / 255.0f : 0;
    }
  BoxBlur(a, gw, gh, std::max(1, std::max(iw, ih) / 10));
  std::vector<uint32_t> px(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    uint32_t A = static_cast<uint32_t>(std::clamp(a[i] * 1.6f, 0.0f, 1.0f) * 255.0f + 0.5f);
    px[i] = (A << 24) | 0x00ffffffu;
  }
  Entry e;
  e.owner = tex;
  e.version = tex->version();
  e.width = gw;
  e.height = gh;
  e.lastUsed = frame_;
  e.texture = Upload(px, gw, gh, stats);
  if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_ADD);
  glows_[key] = e;
  return e.texture;
}

bool TextureCache::IsPlainWhite(const std::shared_ptr<Texture>& tex) {
  if (!tex) return false;
  auto it = plain_.find(tex.get());
  if (it != plain_.end() && it->second.first == tex->version()) return it->second.second;
  bool plain = true;
  for (uint32_t p : tex->pixels())
    if (p != 0xffffffffu) {
      plain = false;
      break;
    }
  plain_[tex.get()] = {tex->version(), plain};
  return plain;
}

void TextureCache::EndFrame(long long frame) {
  frame_ = frame;
  // Drop uploads of textures nobody holds any more, and levels unused for a while.
  auto sweep = [&](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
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
