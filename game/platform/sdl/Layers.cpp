// Cached layers.
//
// The renderer does not call SDL as it walks the scene: every draw becomes a
// DrawCmd of the current layer (the camera's clear and the lowest world
// sorting order; each further world sorting order; each UI canvas in draw
// order; particles; the blur backdrop). A layer's fingerprint folds in every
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
#include <vector>

#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {
namespace {

void Mix(uint64_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}
template <typename T>
void MixValue(uint64_t& h, const T& v) {
  Mix(h, &v, sizeof v);
}

SDL_Rect Bounds(const DrawCmd& c, const LayerDraws& l) {
  float x0, y0, x1, y1;
  if (c.kind == DrawCmd::Geometry) {
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (int i = 0; i < c.vertexCount; ++i) {
      const SDL_FPoint& p = l.verts[static_cast<size_t>(c.vertexStart + i)].position;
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

// The smallest box holding every pixel whose alpha is not 0 (empty when
// there is none).
SDL_Rect AlphaBox(const std::vector<Uint32>& px, int w, int h);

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

}  // namespace

void Renderer::Impl::Emit(DrawCmd cmd) {
  uint64_t& h = layer.hash;
  MixValue(h, cmd.kind);
  if (cmd.texture) {
    uint64_t serial = TextureSerial(cmd.texture);
    if (serial == 0) layer.cacheable = false;
    MixValue(h, serial);
  }
  MixValue(h, cmd.color);
  if (cmd.kind == DrawCmd::Geometry) {
    Mix(h, &layer.verts[static_cast<size_t>(cmd.vertexStart)], sizeof(SDL_Vertex) * static_cast<size_t>(cmd.vertexCount));
    Mix(h, &layer.indices[static_cast<size_t>(cmd.indexStart)], sizeof(int) * static_cast<size_t>(cmd.indexCount));
  } else {
    MixValue(h, cmd.dst);
    if (cmd.kind == DrawCmd::Copy) {
      MixValue(h, cmd.src);
      MixValue(h, cmd.turned);
      MixValue(h, cmd.flip);
      MixValue(h, cmd.angle);
    }
  }
  layer.cmds.push_back(cmd);
}

void Renderer::Impl::Execute(const LayerDraws& l, int dx, int dy) {
  std::vector<SDL_Vertex> moved;
  for (const DrawCmd& c : l.cmds) {
    SDL_FRect dst{c.dst.x - static_cast<float>(dx), c.dst.y - static_cast<float>(dy), c.dst.w, c.dst.h};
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
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        if (c.turned) {
          SDL_RenderCopyExF(r, c.texture, &c.src, &dst, c.angle, nullptr, c.flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        } else if (const ScaledCopy* s = Prescaled(c, dst)) {
          // Only its visible box, at the whole pixels the software renderer
          // puts a 1:1 copy on (it truncates the destination).
          const SDL_Rect& v = s->visible;
          if (v.w <= 0 || v.h <= 0) break;
          SDL_SetTextureColorMod(s->texture, c.color.r, c.color.g, c.color.b);
          SDL_SetTextureAlphaMod(s->texture, c.color.a);
          const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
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
        } else {
          SDL_RenderCopyF(r, c.texture, &c.src, &dst);
        }
        break;
      case DrawCmd::Geometry: {
        const SDL_Vertex* v = &l.verts[static_cast<size_t>(c.vertexStart)];
        if (dx != 0 || dy != 0) {
          moved.assign(v, v + c.vertexCount);
          for (SDL_Vertex& p : moved) {
            p.position.x -= static_cast<float>(dx);
            p.position.y -= static_cast<float>(dy);
          }
          v = moved.data();
        }
        SDL_RenderGeometry(r, c.texture, v, c.vertexCount, &l.indices[static_cast<size_t>(c.indexStart)], c.indexCount);
        break;
      }
    }
  }
}

void Renderer::Impl::CopyPart(SDL_Texture* t, const SDL_Rect& part, int x, int y) {
  if (part.w <= 0 || part.h <= 0) return;
  SDL_FRect at{static_cast<float>(x + part.x), static_cast<float>(y + part.y), static_cast<float>(part.w),
               static_cast<float>(part.h)};
  SDL_RenderCopyF(r, t, &part, &at);
}

void Renderer::Impl::EndLayer() {
  if (layer.cmds.empty()) {
    layer.Clear();
    return;
  }
  if (!layer.cacheable) frameUncacheable = true;
  if (recording && recordFrame == frame) Record(layer);
  frameHash = (frameHash ^ layer.hash) * 1099511628211ull + static_cast<uint64_t>(layerIndex) + 1;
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
  }
  bool opaque = layer.cmds.front().kind == DrawCmd::Clear;

  auto drawCached = [&] {
    SDL_SetTextureColorMod(c.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(c.texture, 255);
    SDL_RenderCopy(r, c.texture, nullptr, &c.box);
    ++stats.cachedLayers;
  };
  if (cacheLayers && layer.cacheable && c.texture && c.hash == layer.hash) {
    drawCached();
    layer.Clear();
    return;
  }
  if (c.hash == layer.hash) {
    ++c.stableFrames;
  } else {
    c.hash = layer.hash;
    c.stableFrames = 0;
  }
  if (c.texture) SDL_DestroyTexture(c.texture);
  c.texture = nullptr;

  bool worth = cacheLayers && layer.cacheable && c.stableFrames >= 1 && box.w > 0 && box.h > 0 && cost > 1.25 * Area(box);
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
      layer.Clear();
      return;
    }
  }
  Execute(layer, 0, 0);
  layer.Clear();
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
  // The software renderer truncates the destination to whole pixels.
  int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || (w == c.src.w && h == c.src.h)) return nullptr;
  uint64_t serial = TextureSerial(c.texture);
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
    SDL_GetTextureBlendMode(c.texture, &blend);
    SDL_GetTextureScaleMode(c.texture, &mode);
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_Rect view{};
    SDL_RenderGetViewport(r, &view);
    SDL_SetRenderTarget(r, t);
    SDL_RenderSetViewport(r, nullptr);
    // The source's pixels as they are, scaled: no blending, no modulation.
    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(c.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(c.texture, 255);
    SDL_RenderCopy(r, c.texture, &c.src, nullptr);
    SDL_SetTextureBlendMode(c.texture, blend);
    // A blended or added pixel of alpha 0 leaves the target as it is: a
    // halo's soft margin, a tile's rounded corners need not be copied.
    s.visible = SDL_Rect{0, 0, w, h};
    if (blend == SDL_BLENDMODE_BLEND || blend == SDL_BLENDMODE_ADD) {
      std::vector<Uint32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
      if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) == 0) {
        s.visible = AlphaBox(px, w, h);
        if (blend == SDL_BLENDMODE_BLEND) s.opaque = OpaqueBox(px, w, s.visible);
      }
    }
    SDL_SetRenderTarget(r, target);
    SDL_RenderSetViewport(r, &view);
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
  out->width = impl_->outW;
  out->height = impl_->outH;
  impl_->recording = out;
  impl_->recordFrame = impl_->frame;
}

void Renderer::Impl::Record(const LayerDraws& l) {
  DrawRecording& rec = *recording;
  rec.width = outW;
  rec.height = outH;
  for (const DrawCmd& c : l.cmds) {
    DrawRecording::Draw d;
    d.kind = static_cast<DrawRecording::Draw::Kind>(c.kind);
    d.texture = c.texture ? RecordTexture(c.texture) : -1;
    d.r = c.color.r, d.g = c.color.g, d.b = c.color.b, d.a = c.color.a;
    d.src[0] = c.src.x, d.src[1] = c.src.y, d.src[2] = c.src.w, d.src[3] = c.src.h;
    d.dst[0] = c.dst.x, d.dst[1] = c.dst.y, d.dst[2] = c.dst.w, d.dst[3] = c.dst.h;
    d.angle = c.angle;
    d.turned = c.turned;
    d.flip = c.flip;
    if (c.kind == DrawCmd::Geometry) {
      d.vertexStart = static_cast<int>(rec.vertices.size());
      d.vertexCount = c.vertexCount;
      d.indexStart = static_cast<int>(rec.indices.size());
      d.indexCount = c.indexCount;
      for (int i = 0; i < c.vertexCount; ++i) {
        const SDL_Vertex& v = l.verts[static_cast<size_t>(c.vertexStart + i)];
        rec.vertices.push_back({v.position.x, v.position.y, v.color.r, v.color.g, v.color.b, v.color.a, v.tex_coord.x,
                                v.tex_coord.y});
      }
      rec.indices.insert(rec.indices.end(), l.indices.begin() + c.indexStart,
                         l.indices.begin() + c.indexStart + c.indexCount);
    }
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
  out.argb.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  if (SDL_Texture* tmp = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, out.width, out.height)) {
    Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
    SDL_GetTextureColorMod(t, &cr, &cg, &cb);
    SDL_GetTextureAlphaMod(t, &ca);
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_Rect view{};
    SDL_RenderGetViewport(r, &view);
    SDL_SetRenderTarget(r, tmp);
    SDL_RenderSetViewport(r, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.argb.data(), out.width * 4);
    SDL_SetTextureBlendMode(t, blend);
    SDL_SetTextureColorMod(t, cr, cg, cb);
    SDL_SetTextureAlphaMod(t, ca);
    SDL_SetRenderTarget(r, target);
    SDL_RenderSetViewport(r, &view);
    SDL_DestroyTexture(tmp);
  }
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
