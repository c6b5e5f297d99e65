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
//
// Renderer::RecordNextFrame keeps the layers of one frame as they are handed
// over, with their textures' pixels (the frame-cost benchmark replays them
// through bare SDL).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

}  // namespace

// The whole pixels a rectangle covers on the software renderer, from its
// edges: SDL's software renderer truncates a rectangle's corner and its size
// each on its own, so two rectangles sharing an edge at a fraction of a
// pixel (the pieces of a sliced panel) can leave a pixel between them.
// Edges that are shared land on the same pixel here.
SDL_Rect PixelsOf(const SDL_FRect& r) {
  const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
  const int x1 = static_cast<int>(std::floor(r.x + r.w)), y1 = static_cast<int>(std::floor(r.y + r.h));
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

namespace {

// The smallest box holding every pixel whose alpha is not 0 (empty when
// there is none).
SDL_Rect AlphaBox(const std::vector<Uint32>& px, int w, int h) {
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const Uint32* row = &px[static_cast<size_t>(y) * static_cast<size_t>(w)];
    for (int x = 0; x < w; ++x)
      if (row[x] >> 24) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  }
  if (x1 < 0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// An opaque box through the middle of `visible`: the run of opaque pixels
// across its middle row, grown up and down while the rows stay opaque over
// that run (the interior of a rounded tile). Empty when it would hold less
// than a quarter of the visible box.
SDL_Rect OpaqueBox(const std::vector<Uint32>& px, int w, const SDL_Rect& visible) {
  auto opaque = [&](int x, int y) { return (px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >> 24) == 255; };
  const int my = visible.y + visible.h / 2, mx = visible.x + visible.w / 2;
  if (visible.w <= 0 || visible.h <= 0 || !opaque(mx, my)) return SDL_Rect{0, 0, 0, 0};
  int x0 = mx, x1 = mx;
  while (x0 > visible.x && opaque(x0 - 1, my)) --x0;
  while (x1 + 1 < visible.x + visible.w && opaque(x1 + 1, my)) ++x1;
  auto rowOpaque = [&](int y) {
    for (int x = x0; x <= x1; ++x)
      if (!opaque(x, y)) return false;
    return true;
  };
  int y0 = my, y1 = my;
  while (y0 > visible.y && rowOpaque(y0 - 1)) --y0;
  while (y1 + 1 < visible.y + visible.h && rowOpaque(y1 + 1)) ++y1;
  SDL_Rect box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  if (4.0 * Area(box) < Area(visible)) return SDL_Rect{0, 0, 0, 0};
  return box;
}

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
        if (scalingCostsACopy) {
          const SDL_Rect px = PixelsOf(dst);
          if (px.w > 0 && px.h > 0) SDL_RenderFillRect(r, &px);
        } else {
          SDL_RenderFillRectF(r, &dst);
        }
        break;
      case DrawCmd::Copy:
        SDL_SetTextureColorMod(texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(texture, c.color.a);
        if (c.turned) {
          SDL_RenderCopyExF(r, texture, &src, &dst, c.angle, nullptr, c.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        } else if (const ScaledCopy* s = Prescaled(c, dst)) {
          // Only its visible box, at the whole pixels the copy covers.
          const SDL_Rect& v = s->visible;
          if (v.w <= 0 || v.h <= 0) break;
          SDL_SetTextureColorMod(s->texture, c.color.r, c.color.g, c.color.b);
          SDL_SetTextureAlphaMod(s->texture, c.color.a);
          const SDL_Rect at = PixelsOf(dst);
          const int x = at.x, y = at.y;
          const SDL_Rect& o = s->opaque;
          if (o.w > 0 && o.h > 0 && c.color.a == 255) {
            CopyPart(s->texture, {v.x, v.y, v.w, o.y - v.y}, x, y);
            CopyPart(s->texture, {v.x, o.y, o.x - v.x, o.h}, x, y);
            CopyPart(s->texture, {o.x + o.w, o.y, v.x + v.w - o.x - o.w, o.h}, x, y);
            CopyPart(s->texture, {v.x, o.y + o.h, v.w, v.y + v.h - o.y - o.h}, x, y);
            SDL_SetTextureBlendMode(s->texture, SDL_BLENDMODE_NONE);
            CopyPart(s->texture, o, x, y);
            SDL_SetTextureBlendMode(s->texture, SDL_BLENDMODE_BLEND);
          } else {
            CopyPart(s->texture, v, x, y);
          }
        } else if (scalingCostsACopy) {
          const SDL_Rect px = PixelsOf(dst);
          if (px.w > 0 && px.h > 0) SDL_RenderCopy(r, texture, &src, &px);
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

// `part` of `source` (all of it when null) drawn over the whole of the target
// texture `into` with its pixels as they are: no blending, no colour or
// alpha modulation. With `px`, the result is read back into it (ARGB8888,
// `into`'s size; false when that fails). The renderer's target and viewport
// and the source's modes are left as they were.
bool Renderer::Impl::CopyAsItIs(SDL_Texture* source, const SDL_Rect* part, SDL_Texture* into, std::vector<Uint32>* px) {
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
  SDL_GetTextureBlendMode(source, &blend);
  SDL_GetTextureColorMod(source, &cr, &cg, &cb);
  SDL_GetTextureAlphaMod(source, &ca);
  SDL_Texture* target = SDL_GetRenderTarget(r);
  SDL_Rect view{};
  SDL_RenderGetViewport(r, &view);
  SDL_SetRenderTarget(r, into);
  SDL_RenderSetViewport(r, nullptr);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(source, 255, 255, 255);
  SDL_SetTextureAlphaMod(source, 255);
  SDL_RenderCopy(r, source, part, nullptr);
  bool read = true;
  if (px) {
    int w = 0, h = 0;
    SDL_QueryTexture(into, nullptr, nullptr, &w, &h);
    px->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    read = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px->data(), w * 4) == 0;
  }
  SDL_SetTextureBlendMode(source, blend);
  SDL_SetTextureColorMod(source, cr, cg, cb);
  SDL_SetTextureAlphaMod(source, ca);
  SDL_SetRenderTarget(r, target);
  SDL_RenderSetViewport(r, &view);
  return read;
}

void Renderer::Impl::CopyPart(SDL_Texture* t, const SDL_Rect& part, int x, int y) {
  if (part.w <= 0 || part.h <= 0) return;
  SDL_FRect at{static_cast<float>(x + part.x), static_cast<float>(y + part.y), static_cast<float>(part.w),
               static_cast<float>(part.h)};
  SDL_RenderCopyF(r, t, &part, &at);
}

void Renderer::Impl::DrawLayer(const draw::Layer& layer) {
  if (recording && recordFrame == frame) Record(layer);
  bool cacheable = true;
  const uint64_t hash = Fingerprint(layer, cacheable);
  if (!cacheable) frameUncacheable = true;
  frameHash = (frameHash ^ hash) * 1099511628211ull + static_cast<uint64_t>(layerIndex) + 1;
  if (static_cast<size_t>(layerIndex) >= cached.size()) cached.resize(static_cast<size_t>(layerIndex) + 1);
  CachedLayer& c = cached[static_cast<size_t>(layerIndex++)];
  c.lastUsed = frame;

  // What the layer covers and what drawing it costs, in pixels touched
  // (triangles are rasterised several times slower than rectangles are blitted).
  SDL_Rect screen{0, 0, mapping.box.w, mapping.box.h};
  SDL_Rect box{};
  double cost = 0;
  for (const DrawCmd& d : layer.cmds) {
    SDL_Rect b = Bounds(d, layer);
    SDL_Rect clipped{};
    if (!SDL_IntersectRect(&b, &screen, &clipped)) continue;
    box = Union(box, clipped);
    cost += Area(clipped) * (d.kind == DrawCmd::Geometry ? 4.0 : 1.0);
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
    // Back on the output: draw into the picture's box again, not over the
    // whole output (which would put the rest of the frame at its corner).
    UsePictureViewport();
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
const Renderer::Impl::ScaledCopy* Renderer::Impl::Prescaled(const DrawCmd& c, const SDL_FRect& dst) {
  if (!prescale || !scalingCostsACopy) return nullptr;
  // The whole pixels the copy covers (PixelsOf).
  const SDL_Rect at = PixelsOf(dst);
  int w = at.w, h = at.h;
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
    // A blended or added pixel of alpha 0 leaves the target as it is: a
    // halo's soft margin, a tile's rounded corners need not be copied.
    const bool seeThrough = blend == SDL_BLENDMODE_BLEND || blend == SDL_BLENDMODE_ADD;
    std::vector<Uint32> px;
    s.visible = SDL_Rect{0, 0, w, h};
    if (CopyAsItIs(source, &src, t, seeThrough ? &px : nullptr) && seeThrough) {
      s.visible = AlphaBox(px, w, h);
      if (blend == SDL_BLENDMODE_BLEND) s.opaque = OpaqueBox(px, w, s.visible);
    }
    SDL_SetTextureBlendMode(t, blend);
    SDL_SetTextureScaleMode(t, mode);
    s.texture = t;
    ++stats.textureUploads;
  }
  if (!s.texture) return nullptr;
  ++stats.prescaledCopies;
  return &s;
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

void Renderer::RecordNextFrame(DrawRecording* out) {
  *out = DrawRecording{};
  out->width = impl_->mapping.box.w;
  out->height = impl_->mapping.box.h;
  impl_->recording = out;
  impl_->recordFrame = impl_->frame;
}

// A layer's draws appended to the recording as the walk handed them over,
// their texture handles turned into the recording's textures the way Execute
// turns them into SDL's.
void Renderer::Impl::Record(const draw::Layer& l) {
  DrawRecording& rec = *recording;
  rec.width = mapping.box.w;
  rec.height = mapping.box.h;
  const int vertexBase = static_cast<int>(rec.vertices.size()), indexBase = static_cast<int>(rec.indices.size());
  rec.vertices.insert(rec.vertices.end(), l.verts.begin(), l.verts.end());
  rec.indices.insert(rec.indices.end(), l.indices.begin(), l.indices.end());
  for (const DrawCmd& c : l.cmds) {
    DrawRecording::Draw d;
    static_cast<DrawCmd&>(d) = c;
    d.texture = nullptr;
    d.textureIndex = c.texture ? RecordTexture(Sdl(c.texture)) : -1;
    d.vertexStart += vertexBase;
    d.indexStart += indexBase;
    rec.draws.push_back(d);
  }
}

// A texture's pixels, read back by a 1:1 copy into a target (the software
// renderer's static textures cannot be locked).
int Renderer::Impl::RecordTexture(SDL_Texture* t) {
  DrawRecording& rec = *recording;
  uint64_t serial = TextureSerial(t);
  for (size_t i = 0; i < rec.textures.size(); ++i)
    if (serial != 0 && rec.textures[i].serial == serial) return static_cast<int>(i);
  DrawRecording::Texture out;
  out.serial = serial;
  SDL_QueryTexture(t, &out.format, nullptr, &out.width, &out.height);
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  SDL_ScaleMode mode = SDL_ScaleModeNearest;
  SDL_GetTextureBlendMode(t, &blend);
  SDL_GetTextureScaleMode(t, &mode);
  out.blendMode = static_cast<int>(blend);
  out.scaleMode = static_cast<int>(mode);
  if (SDL_Texture* tmp = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, out.width, out.height)) {
    CopyAsItIs(t, nullptr, tmp, &out.argb);
    SDL_DestroyTexture(tmp);
  }
  out.argb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  rec.textures.push_back(std::move(out));
  return static_cast<int>(rec.textures.size() - 1);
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
