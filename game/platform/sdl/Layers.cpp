// Cached layers.
//
// The renderer does not call SDL as it walks the scene: the shared walk
// (draw::SceneDrawer) makes every draw a DrawCmd of the current layer (the
// camera's clear and the lowest world sorting order; each further world
// sorting order; each UI canvas in draw order; particles; the blur backdrop)
// and hands each layer over complete. A layer's fingerprint folds in every
// field of every draw: the texture's serial (so a re-uploaded sprite, a new
// label text or a new gradient counts as a change), the colour, the source
// and destination rectangles, the turn, and for triangle draws every vertex.
// Whatever changes in a layer's objects — transform, colour, sprite, text,
// shown flag, draw order — changes what it would draw, and so the
// fingerprint: the rule for redrawing needs no knowledge of the scene.
//
// A layer that draws the same for two frames in a row, and whose draws cost
// more than copying its bounding box would, is drawn once into a texture of
// that box and copied from then on. Layers that move every frame (the tiles
// during a climb, particles) are drawn directly, as before.
//
// Drawing into a transparent texture leaves premultiplied colour; SDL's
// software renderer has only straight-alpha blending, so the pixels are
// divided by their alpha once when the layer is made. The bottom layer starts
// with the opaque clear and is copied without blending.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {
namespace {

SDL_Rect Bounds(const DrawCmd& c, const draw::Layer& l) {
  float x0, y0, x1, y1;
  if (c.kind == DrawCmd::Geometry) {
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (int i = 0; i < c.vertexCount; ++i) {
      const draw::Vertex& p = l.verts[static_cast<size_t>(c.vertexStart + i)];
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  } else if (c.turned) {
    // The rectangle turned about its centre: its circumscribed square.
    float cx = c.dst.x + c.dst.w / 2, cy = c.dst.y + c.dst.h / 2;
    float rad = std::sqrt(c.dst.w * c.dst.w + c.dst.h * c.dst.h) / 2;
    x0 = cx - rad, x1 = cx + rad, y0 = cy - rad, y1 = cy + rad;
  } else {
    x0 = c.dst.x, y0 = c.dst.y, x1 = c.dst.x + c.dst.w, y1 = c.dst.y + c.dst.h;
  }
  int ix0 = static_cast<int>(std::floor(x0)) - 1, iy0 = static_cast<int>(std::floor(y0)) - 1;
  int ix1 = static_cast<int>(std::ceil(x1)) + 1, iy1 = static_cast<int>(std::ceil(y1)) + 1;
  return SDL_Rect{ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

double Area(const SDL_Rect& r) { return static_cast<double>(r.w) * static_cast<double>(r.h); }

// The fingerprint of a layer's draws, and whether every texture it draws is
// stamped (a layer with an unstamped texture is never cached).
uint64_t Fingerprint(const draw::Layer& layer, bool& cacheable) {
  return draw::Fingerprint(layer, [](draw::TextureRef t) { return TextureSerial(Sdl(t)); }, cacheable);
}

}  // namespace

void Renderer::Impl::Execute(const draw::Layer& l, int dx, int dy) {
  std::vector<SDL_Vertex> moved;
  for (const DrawCmd& c : l.cmds) {
    SDL_FRect dst{c.dst.x - static_cast<float>(dx), c.dst.y - static_cast<float>(dy), c.dst.w, c.dst.h};
    SDL_Texture* texture = Sdl(c.texture);
    const SDL_Rect src = ToSdl(c.src);
    switch (c.kind) {
      case DrawCmd::Clear:
        SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_RenderClear(r);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        break;
      case DrawCmd::Fill:
        SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderFillRectF(r, &dst);
        break;
      case DrawCmd::Copy:
        SDL_SetTextureColorMod(texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(texture, c.color.a);
        if (c.turned) {
          SDL_RenderCopyExF(r, texture, &src, &dst, c.angle, nullptr, c.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        } else if (SDL_Texture* s = Prescaled(c, dst)) {
          SDL_SetTextureColorMod(s, c.color.r, c.color.g, c.color.b);
          SDL_SetTextureAlphaMod(s, c.color.a);
          SDL_RenderCopyF(r, s, nullptr, &dst);
        } else {
          SDL_RenderCopyF(r, texture, &src, &dst);
        }
        break;
      case DrawCmd::Geometry: {
        const SDL_Vertex* v = ToSdl(&l.verts[static_cast<size_t>(c.vertexStart)]);
        if (dx != 0 || dy != 0) {
          moved.assign(v, v + c.vertexCount);
          for (SDL_Vertex& p : moved) {
            p.position.x -= static_cast<float>(dx);
            p.position.y -= static_cast<float>(dy);
          }
          v = moved.data();
        }
        SDL_RenderGeometry(r, texture, v, c.vertexCount, &l.indices[static_cast<size_t>(c.indexStart)], c.indexCount);
        break;
      }
    }
  }
}

void Renderer::Impl::DrawLayer(const draw::Layer& layer) {
  bool cacheable = true;
  const uint64_t hash = Fingerprint(layer, cacheable);
  if (!cacheable) frameUncacheable = true;
  frameHash = (frameHash ^ hash) * 1099511628211ull + static_cast<uint64_t>(layerIndex) + 1;
  if (static_cast<size_t>(layerIndex) >= cached.size()) cached.resize(static_cast<size_t>(layerIndex) + 1);
  CachedLayer& c = cached[static_cast<size_t>(layerIndex++)];
  c.lastUsed = frame;

  // What the layer covers and what drawing it costs, in pixels touched
  // (triangles are rasterised several times slower than rectangles are blitted).
  SDL_Rect screen{0, 0, outW, outH};
  SDL_Rect box{};
  double cost = 0;
  for (const DrawCmd& d : layer.cmds) {
    SDL_Rect b = Bounds(d, layer);
    SDL_Rect clipped{};
    if (!SDL_IntersectRect(&b, &screen, &clipped)) continue;
    box = Union(box, clipped);
    cost += Area(clipped) * (d.kind == DrawCmd::Geometry ? 4.0 : 1.0);
    if (drawLog) drawLog->push_back(DrawRecord{d.texture != nullptr, d.kind == DrawCmd::Geometry, clipped});
  }
  bool opaque = layer.cmds.front().kind == DrawCmd::Clear;

  auto drawCached = [&] {
    SDL_SetTextureColorMod(c.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(c.texture, 255);
    SDL_RenderCopy(r, c.texture, nullptr, &c.box);
    ++stats.cachedLayers;
  };
  if (cacheLayers && cacheable && c.texture && c.hash == hash) {
    drawCached();
    return;
  }
  if (c.hash == hash) {
    ++c.stableFrames;
  } else {
    c.hash = hash;
    c.stableFrames = 0;
  }
  if (c.texture) SDL_DestroyTexture(c.texture);
  c.texture = nullptr;

  bool worth = cacheLayers && cacheable && c.stableFrames >= 1 && box.w > 0 && box.h > 0 && cost > 1.25 * Area(box);
  if (worth && (scratchW < box.w || scratchH < box.h || !scratch)) {
    if (scratch) SDL_DestroyTexture(scratch);
    scratchW = std::max(scratchW, box.w);
    scratchH = std::max(scratchH, box.h);
    scratch = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, scratchW, scratchH);
    if (!scratch) scratchW = scratchH = 0;
  }
  if (worth && scratch) {
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, scratch);
    SDL_Rect view{0, 0, box.w, box.h};
    SDL_RenderSetViewport(r, &view);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    Execute(layer, box.x, box.y);
    std::vector<Uint32> px(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
    bool read = SDL_RenderReadPixels(r, &view, SDL_PIXELFORMAT_ARGB8888, px.data(), box.w * 4) == 0;
    SDL_SetRenderTarget(r, target);
    SDL_RenderSetViewport(r, nullptr);
    if (read && !opaque)
      for (Uint32& p : px) {
        Uint32 a = p >> 24;
        if (a == 0 || a == 255) continue;
        auto un = [a](Uint32 v) { return std::min<Uint32>(255, (v * 255 + a / 2) / a); };
        p = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
      }
    if (read) c.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, box.w, box.h);
    if (c.texture) {
      SDL_UpdateTexture(c.texture, nullptr, px.data(), box.w * 4);
      SDL_SetTextureBlendMode(c.texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      c.box = box;
      c.opaque = opaque;
      ++stats.textureUploads;
      drawCached();
      return;
    }
  }
  Execute(layer, 0, 0);
}

// Pre-scaled copies. SDL's software renderer blits a copy of the source's
// size directly, but scales any other copy into a temporary surface first,
// every time. A copy drawn at the same size in three frames (a tile or its
// halo while the camera follows the avatar) gets a texture of that size,
// scaled once the way the renderer would scale it, and is copied 1:1 from
// then on; the colour and alpha modulation still apply at the copy. Sizes
// that change every frame (a tile popping in) are never pre-scaled. A copy
// unused for half a second is let go.
SDL_Texture* Renderer::Impl::Prescaled(const DrawCmd& c, const SDL_FRect& dst) {
  if (!prescale || !scalingCostsACopy) return nullptr;
  // The software renderer truncates the destination to whole pixels.
  int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || (w == c.src.w && h == c.src.h)) return nullptr;
  SDL_Texture* source = Sdl(c.texture);
  const SDL_Rect src = ToSdl(c.src);
  uint64_t serial = TextureSerial(source);
  if (serial == 0) return nullptr;
  ScaledCopy& s = scaled[std::make_tuple(serial, c.src.x, c.src.y, c.src.w, c.src.h, w, h)];
  if (s.lastUsed != frame) {
    s.lastUsed = frame;
    ++s.frames;
  }
  if (!s.texture && s.frames >= 3) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    SDL_GetTextureBlendMode(source, &blend);
    SDL_GetTextureScaleMode(source, &mode);
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_Rect view{};
    SDL_RenderGetViewport(r, &view);
    SDL_SetRenderTarget(r, t);
    SDL_RenderSetViewport(r, nullptr);
    // The source's pixels as they are, scaled: no blending, no modulation.
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(source, 255, 255, 255);
    SDL_SetTextureAlphaMod(source, 255);
    SDL_RenderCopy(r, source, &src, nullptr);
    SDL_SetTextureBlendMode(source, blend);
    SDL_SetRenderTarget(r, target);
    SDL_RenderSetViewport(r, &view);
    SDL_SetTextureBlendMode(t, blend);
    SDL_SetTextureScaleMode(t, mode);
    s.texture = t;
    ++stats.textureUploads;
  }
  if (s.texture) ++stats.prescaledCopies;
  return s.texture;
}

void Renderer::Impl::EvictScaled(bool all) {
  for (auto it = scaled.begin(); it != scaled.end();) {
    if (all || frame - it->second.lastUsed > 30) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = scaled.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::SetPrescaling(bool on) {
  impl_->prescale = on;
  if (!on) impl_->EvictScaled(true);
}

void Renderer::SetLayerCaching(bool on) {
  impl_->cacheLayers = on;
  if (!on) impl_->FreeLayers();
}

void Renderer::Impl::FreeLayers() {
  for (CachedLayer& c : cached)
    if (c.texture) SDL_DestroyTexture(c.texture);
  cached.clear();
  if (scratch) SDL_DestroyTexture(scratch);
  scratch = nullptr;
  scratchW = scratchH = 0;
  if (blurTexture) SDL_DestroyTexture(blurTexture);
  blurTexture = nullptr;
  blurKey = 0;
}

}  // namespace chroma::sdl
