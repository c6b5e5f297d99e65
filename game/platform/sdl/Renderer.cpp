// The SDL renderer: the shared scene walk (game/platform/draw) turns the
// scene graph into layers of fills, copies and textured triangles with
// per-vertex colours; this file owns the SDL textures they name and submits
// each layer with SDL's copy, fill and SDL_RenderGeometry calls (Layers.cpp),
// which gives rotation, tints, gradients, slicing and radial fills one code
// path on both the hardware and the software renderer.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/World.h"
#include "game/platform/draw/Pixels.h"
#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

Renderer::Impl::~Impl() {
  FreeLayers();
  EvictScaled(true);
  for (auto& [k, g] : gradients) SDL_DestroyTexture(g.first);
  texts.reset();
  textures.reset();
  if (ownsRenderer && r) SDL_DestroyRenderer(r);
  if (surface) SDL_FreeSurface(surface);
}

bool Renderer::Impl::Init(std::string* error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  scalingCostsACopy = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  textures = std::make_unique<TextureCache>(r);
  texts = std::make_unique<TextCache>(r, options.fontRegular, options.fontBold);
  if (!texts->ok()) {
    if (error) *error = texts->error();
    return false;
  }
  drawer = std::make_unique<draw::SceneDrawer>(*this);
  drawer->textGradient = options.textGradient;
  return true;
}

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height, const RendererOptions& options,
                                                    std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "offscreen renderer: size must be positive";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!impl->surface) {
    if (error) *error = std::string("offscreen surface: ") + SDL_GetError();
    return nullptr;
  }
  impl->r = SDL_CreateSoftwareRenderer(impl->surface);
  if (!impl->r) {
    if (error) *error = std::string("software renderer: ") + SDL_GetError();
    return nullptr;
  }
  impl->ownsRenderer = true;
  impl->outW = width;
  impl->outH = height;
  if (!impl->Init(error)) return nullptr;
  return std::make_unique<Renderer>(std::move(impl));
}

int Renderer::width() const { return impl_->outW; }
int Renderer::height() const { return impl_->outH; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
bool Renderer::frameChanged() const { return impl_->frameChanged; }
void Renderer::ClearCaches() {
  impl_->FreeLayers();
  impl_->EvictScaled(true);
  for (auto& [k, g] : impl_->gradients) SDL_DestroyTexture(g.first);
  impl_->gradients.clear();
  impl_->textures->Clear();
  impl_->texts->Clear();
}

SDL_Rect LetterboxRect(int w, int h, float aspect) { return ToSdl(draw::LetterboxBox(w, h, aspect)); }

Vec2 WindowToBox(Vec2 p, int windowW, int windowH, int drawableW, int drawableH, const SDL_Rect& box) {
  const float sx = static_cast<float>(drawableW) / static_cast<float>(std::max(1, windowW));
  const float sy = static_cast<float>(drawableH) / static_cast<float>(std::max(1, windowH));
  return {p.x * sx - static_cast<float>(box.x), p.y * sy - static_cast<float>(box.y)};
}

int Renderer::originX() const { return impl_->boxX; }
int Renderer::originY() const { return impl_->boxY; }

void Renderer::Render() {
  Impl& m = *impl_;
  if (!m.surface) {
    // A window of any shape: the portrait picture in a box, bars around it.
    int fullW = 0, fullH = 0;
    SDL_GetRendererOutputSize(m.r, &fullW, &fullH);
    const SDL_Rect box = LetterboxRect(fullW, fullH, m.options.portraitAspect);
    m.letterboxed = box.w != fullW || box.h != fullH;
    SDL_RenderSetViewport(m.r, m.letterboxed ? &box : nullptr);
    m.boxX = box.x;
    m.boxY = box.y;
    m.outW = box.w;
    m.outH = box.h;
  }
  Engine::Get().screenWidth = m.outW;
  Engine::Get().screenHeight = m.outH;
  m.stats = RenderStats{};
  m.Draw();
  // Layers this frame did not reach (a popup closed) give their textures back.
  for (size_t i = static_cast<size_t>(m.layerIndex); i < m.cached.size(); ++i)
    if (m.cached[i].texture) SDL_DestroyTexture(m.cached[i].texture);
  m.cached.resize(static_cast<size_t>(m.layerIndex));
  ++m.frame;
  m.EvictScaled(false);
  m.textures->EndFrame(m.frame);
  m.texts->EndFrame(m.frame);
  // Gradients that have not been drawn for ten seconds.
  for (auto it = m.gradients.begin(); it != m.gradients.end();) {
    if (m.frame - it->second.second > 600) {
      SDL_DestroyTexture(it->second.first);
      it = m.gradients.erase(it);
    } else {
      ++it;
    }
  }
}

Color Renderer::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= impl_->outW || y >= impl_->outH) return Color::Clear();
  Uint32 p = 0;
  SDL_Rect rc{x, y, 1, 1};
  if (SDL_RenderReadPixels(impl_->r, &rc, SDL_PIXELFORMAT_ARGB8888, &p, 4) != 0) return Color::Clear();
  return {static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
          static_cast<float>(p & 0xff) / 255.0f, static_cast<float>(p >> 24) / 255.0f};
}

bool Renderer::SavePNG(const std::string& path, std::string* error) const {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, impl_->outW, impl_->outH, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  bool ok = SDL_RenderReadPixels(impl_->r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
  if (ok) {
    // The frame is opaque: keep PNG viewers from showing a transparent background.
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int i = 0; i < impl_->outW * impl_->outH; ++i) px[i] |= 0xff000000u;
    ok = IMG_SavePNG(s, path.c_str()) == 0;
  }
  if (!ok && error) *error = std::string("cannot save ") + path + ": " + SDL_GetError();
  SDL_FreeSurface(s);
  return ok;
}


// ---- what the scene walk asks of its target ----

draw::TextureRef Renderer::Impl::TextureOf(const std::shared_ptr<Texture>& tex, float destPixels) {
  return textures->Get(tex, destPixels, stats);
}

draw::TextureRef Renderer::Impl::GlowOf(const std::shared_ptr<Texture>& tex, Rect region) {
  return textures->Glow(tex, region, stats);
}

bool Renderer::Impl::IsPlainWhite(const std::shared_ptr<Texture>& tex) { return textures->IsPlainWhite(tex); }

void Renderer::Impl::SizeOf(draw::TextureRef tex, int& width, int& height) {
  width = height = 0;
  SDL_QueryTexture(Sdl(tex), nullptr, nullptr, &width, &height);
}

draw::TextLine Renderer::Impl::TextOf(const std::string& text, int px, bool bold, int wrapPx, int align, int outlinePx) {
  const TextCache::Line* line = texts->Get(text, px, bold, wrapPx, align, outlinePx);
  if (!line || !line->texture) return {};
  return draw::TextLine{line->texture, line->width, line->height, line->lastLineWidth};
}

draw::TextureRef Renderer::Impl::GradientStrip(const Gradient& g, bool vertical) {
  std::string key = draw::GradientKey(g, vertical);
  auto it = gradients.find(key);
  if (it != gradients.end()) {
    it->second.second = frame;
    return it->second.first;
  }
  constexpr int n = 128;
  std::vector<uint32_t> px = draw::GradientPixels(g, n);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, vertical ? 1 : n, vertical ? n : 1);
  if (!t) return nullptr;
  StampTexture(t);
  SDL_UpdateTexture(t, nullptr, px.data(), (vertical ? 1 : n) * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  gradients[key] = {t, frame};
  ++stats.textureUploads;
  return t;
}

// ---- frame ----

void Renderer::Impl::Draw() {
  layerIndex = 0;
  frameHash = 0;
  frameUncacheable = false;
  if (letterboxed) {
    // The bars around the box are cleared here, straight away (a clear takes
    // the whole output whatever the viewport); the walk gives the box the sky
    // as a fill, so the clear of the layers does not paint the bars.
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  drawer->Draw(outW, outH, letterboxed);
  static_cast<draw::WalkStats&>(stats) = drawer->stats();
  frameChanged = frameUncacheable || frameHash != lastFrameHash;
  lastFrameHash = frameHash;
}

draw::TextureRef Renderer::Impl::Blur() {
  // Read back what is drawn so far and blur a quarter-size copy, which the
  // walk draws over the whole output. While every layer below is the same as
  // when the blur was made, the blurred copy is drawn again.
  uint64_t key = frameHash ^ (static_cast<uint64_t>(outW) << 40) ^ static_cast<uint64_t>(outH);
  bool reusable = cacheLayers && frameHash != 0 && blurTexture && key == blurKey;
  if (!reusable) {
    if (blurTexture) SDL_DestroyTexture(blurTexture);
    blurTexture = nullptr;
    blurKey = 0;
  }
  if (!blurTexture) {
    blurTexture = MakeBlur();
    if (!blurTexture) return nullptr;
    blurKey = key;
  }
  return blurTexture;
}

SDL_Texture* Renderer::Impl::MakeBlur() {
  int w = outW, h = outH;
  std::vector<Uint32> full(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, full.data(), w * 4) != 0) return nullptr;
  int sw = 0, sh = 0;
  std::vector<uint32_t> small = draw::BlurPixels(full, w, h, sw, sh);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, sw, sh);
  if (!t) return nullptr;
  StampTexture(t);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  SDL_UpdateTexture(t, nullptr, small.data(), sw * 4);
  return t;
}

}  // namespace chroma::sdl
