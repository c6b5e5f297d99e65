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
  drawer->onTextDrawn = [this](const draw::DrawnText& t) { drawnTexts.push_back(t); };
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
  if (!impl->Init(error)) return nullptr;
  impl->UpdateMapping();
  return std::make_unique<Renderer>(std::move(impl));
}

int Renderer::width() const { return impl_->mapping.box.w; }
int Renderer::height() const { return impl_->mapping.box.h; }
const draw::WindowMapping& Renderer::mapping() const { return impl_->mapping; }
void Renderer::OutputLost() { impl_->outputLost = true; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
const std::vector<draw::DrawnText>& Renderer::drawnTexts() const { return impl_->drawnTexts; }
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

int Renderer::originX() const { return impl_->mapping.box.x; }
int Renderer::originY() const { return impl_->mapping.box.y; }

void Renderer::Impl::UpdateMapping() {
  int dw = 0, dh = 0;
  SDL_GetRendererOutputSize(r, &dw, &dh);
  // A window's events come in points, which on a high-DPI screen are fewer
  // than the drawable's pixels; an offscreen surface's points are its pixels.
  int ww = dw, wh = dh;
  if (SDL_Window* window = surface ? nullptr : SDL_RenderGetWindow(r)) SDL_GetWindowSize(window, &ww, &wh);
  mapping = draw::WindowMapping::Fit(ww, wh, dw, dh, options.portraitAspect, options.tallestAspect);
}

void Renderer::Impl::ScreenIsPicture() const {
  Engine::Get().screenWidth = mapping.pictureW;
  Engine::Get().screenHeight = mapping.pictureH;
}

void Renderer::Impl::UsePictureViewport() {
  const SDL_Rect box = PictureBox();
  SDL_RenderSetViewport(r, &box);
}

bool Renderer::Impl::ReadOutput(SDL_Rect& area, std::vector<Uint32>& px) {
  const SDL_Rect output{0, 0, mapping.drawableW, mapping.drawableH};
  SDL_Rect clipped{};
  if (!SDL_IntersectRect(&area, &output, &clipped)) clipped = SDL_Rect{0, 0, 0, 0};
  area = clipped;
  px.assign(static_cast<size_t>(clipped.w) * static_cast<size_t>(clipped.h), 0);
  if (px.empty()) return false;
  // SDL reads the part of the rectangle inside the viewport, in the
  // output's coordinates: the viewport is the whole output for the read and
  // the picture's box again after it.
  SDL_RenderSetViewport(r, nullptr);
  const bool ok = SDL_RenderReadPixels(r, &clipped, SDL_PIXELFORMAT_ARGB8888, px.data(), clipped.w * 4) == 0;
  UsePictureViewport();
  return ok;
}

void Renderer::Render() {
  Impl& m = *impl_;
  m.UpdateMapping();
  m.ScreenIsPicture();
  m.stats = RenderStats{};
  if (m.mapping.empty()) {
    // Nothing to draw into (a window of no size): the first frame with a
    // picture again is a changed one.
    m.outputLost = true;
    m.frameChanged = false;
    return;
  }
  m.UsePictureViewport();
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
  const draw::IRect& box = impl_->mapping.box;
  if (x < 0 || y < 0 || x >= box.w || y >= box.h) return Color::Clear();
  std::vector<Uint32> px;
  SDL_Rect at{box.x + x, box.y + y, 1, 1};
  if (!impl_->ReadOutput(at, px)) return Color::Clear();
  const Uint32 p = px[0];
  return {static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
          static_cast<float>(p & 0xff) / 255.0f, static_cast<float>(p >> 24) / 255.0f};
}

bool WritePNG(const std::string& path, int width, int height, const std::vector<uint32_t>& argb, std::string* error) {
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    if (error) *error = "cannot save " + path + ": no picture";
    return false;
  }
  // The frame is opaque: keep PNG viewers from showing a transparent background.
  std::vector<uint32_t> px(argb.begin(), argb.begin() + static_cast<std::ptrdiff_t>(width) * height);
  for (uint32_t& p : px) p |= 0xff000000u;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  if (!ok && error) *error = std::string("cannot save ") + path + ": " + SDL_GetError();
  SDL_FreeSurface(s);
  return ok;
}

namespace {
// The pixels of `area` of the output as an opaque PNG.
bool SaveArea(Renderer::Impl& m, SDL_Rect area, const std::string& path, std::string* error) {
  std::vector<Uint32> px;
  if (!m.ReadOutput(area, px)) {  // area: now what was read
    if (error) *error = std::string("cannot read the picture back for ") + path + ": " + SDL_GetError();
    return false;
  }
  return WritePNG(path, area.w, area.h, px, error);
}
}  // namespace

bool Renderer::ReadOutput(std::vector<uint32_t>& argb) const {
  SDL_Rect all{0, 0, impl_->mapping.drawableW, impl_->mapping.drawableH};
  return impl_->ReadOutput(all, argb) && all.w == impl_->mapping.drawableW && all.h == impl_->mapping.drawableH;
}

bool Renderer::SavePNG(const std::string& path, std::string* error) const {
  return SaveArea(*impl_, impl_->PictureBox(), path, error);
}

bool Renderer::SaveOutputPNG(const std::string& path, std::string* error) const {
  return SaveArea(*impl_, SDL_Rect{0, 0, impl_->mapping.drawableW, impl_->mapping.drawableH}, path, error);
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

int Renderer::Impl::TextWidth(const std::string& line, int px, bool bold) { return texts->Width(line, px, bold); }

draw::FontMetrics Renderer::Impl::MetricsOf(int px, bool bold) { return texts->Metrics(px, bold); }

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
  const bool letterboxed = mapping.letterboxed();
  if (letterboxed) {
    // The bars around the box are cleared here, straight away; the walk
    // gives the box the sky as a fill, so the clear of the layers does not
    // paint the bars.
    SDL_RenderSetViewport(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    UsePictureViewport();
  }
  drawnTexts.clear();
  drawer->Draw(mapping.box.w, mapping.box.h, letterboxed);
  static_cast<draw::WalkStats&>(stats) = drawer->stats();
  frameChanged = outputLost || frameUncacheable || frameHash != lastFrameHash || !(mapping == drawnMapping);
  lastFrameHash = frameHash;
  drawnMapping = mapping;
  outputLost = false;
}

draw::TextureRef Renderer::Impl::Blur() {
  // Read back what is drawn so far and blur a quarter-size copy, which the
  // walk draws over the whole output. While every layer below is the same as
  // when the blur was made, the blurred copy is drawn again.
  uint64_t key = frameHash ^ (static_cast<uint64_t>(mapping.box.w) << 40) ^ static_cast<uint64_t>(mapping.box.h);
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
  // The picture drawn so far, read back from its box in the output.
  SDL_Rect box = PictureBox();
  std::vector<Uint32> full;
  if (!ReadOutput(box, full)) return nullptr;
  int sw = 0, sh = 0;
  std::vector<uint32_t> small = draw::BlurPixels(full, box.w, box.h, sw, sh);
  if (small.empty()) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, sw, sh);
  if (!t) return nullptr;
  StampTexture(t);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  SDL_UpdateTexture(t, nullptr, small.data(), sw * 4);
  return t;
}

}  // namespace chroma::sdl
