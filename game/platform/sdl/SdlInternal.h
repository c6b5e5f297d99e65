#pragma once
// Shared internals of the SDL front end (only this folder includes it).
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/World.h"
#include "game/platform/draw/SceneDraw.h"
#include "game/platform/sdl/FrontEnd.h"

namespace chroma::sdl {

// Textures uploaded from engine Textures, with box-filtered mip levels so
// that even the software renderer's nearest sampling stays smooth when art is
// drawn smaller than its size.
class TextureCache {
 public:
  struct Entry {
    std::weak_ptr<Texture> owner;
    SDL_Texture* texture = nullptr;
    uint64_t version = 0;
    int width = 0, height = 0;
    long long lastUsed = 0;
  };
  explicit TextureCache(SDL_Renderer* r) : r_(r) {}
  ~TextureCache() { Clear(); }
  // The texture at the mip level that best fits a draw of `destPixels` (the
  // larger on-screen side of the whole texture).
  SDL_Texture* Get(const std::shared_ptr<Texture>& tex, float destPixels, RenderStats& stats);
  // A blurred-alpha halo of a sprite's region, padded by half its size on each side.
  SDL_Texture* Glow(const std::shared_ptr<Texture>& tex, Rect region, RenderStats& stats);
  // Whether every pixel is opaque white (then a draw of it is a plain fill).
  bool IsPlainWhite(const std::shared_ptr<Texture>& tex);
  void EndFrame(long long frame);
  void Clear();

 private:
  std::map<const Texture*, std::pair<uint64_t, bool>> plain_;
  SDL_Texture* Upload(const std::vector<uint32_t>& px, int w, int h, RenderStats& stats);
  SDL_Renderer* r_;
  std::map<std::pair<const Texture*, int>, Entry> entries_;
  std::map<std::tuple<const Texture*, int, int, int, int>, Entry> glows_;
  long long frame_ = 0;
};

// Labels rendered by SDL_ttf, cached by their content and size.
class TextCache {
 public:
  struct Line {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    // The drawn width of the last line: a wrapped rendering is as wide as
    // its wrap, whatever the text, and a caret goes after the text.
    int lastLineWidth = 0;
    long long lastUsed = 0;
  };
  TextCache(SDL_Renderer* r, std::string regular, std::string bold);
  ~TextCache();
  bool ok() const { return regular_ != nullptr; }
  const std::string& error() const { return error_; }
  // A white rendering of the text, wrapped at wrapPx (0: only at newlines).
  const Line* Get(const std::string& text, int px, bool bold, int wrapPx, int align, int outlinePx);
  // The advance of one line at px pixels, and the face's metrics there.
  int Width(const std::string& text, int px, bool bold);
  draw::FontMetrics Metrics(int px, bool bold);
  void EndFrame(long long frame);
  void Clear();

 private:
  SDL_Renderer* r_;
  TTF_Font* regular_ = nullptr;
  TTF_Font* bold_ = nullptr;
  std::string error_;
  std::map<std::tuple<std::string, int, bool, int, int, int>, Line> lines_;
  std::map<std::tuple<std::string, int, bool>, int> widths_;
  long long frame_ = 0;
  // Sets a face's size only when it changes (a change empties SDL_ttf's
  // glyph cache).
  TTF_Font* Sized(bool bold, int px);
  int regularPx_ = 0, boldPx_ = 0;
};


}  // namespace chroma::sdl

namespace chroma::sdl {
// Every texture the front end creates carries a serial number of its own, so
// a cached layer can tell "the same texture" from "a new texture at a freed
// address". Zero: not stamped (a layer drawing it is never cached).
inline void StampTexture(SDL_Texture* t) {
  static uintptr_t next = 0;
  if (t) SDL_SetTextureUserData(t, reinterpret_cast<void*>(++next));
}
inline uint64_t TextureSerial(SDL_Texture* t) {
  return t ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(SDL_GetTextureUserData(t))) : 0;
}

// Colours of the draw lists as SDL takes them.
inline SDL_Color ToSdl(draw::Rgba8 c) { return {c.r, c.g, c.b, c.a}; }
inline SDL_Texture* Sdl(draw::TextureRef t) { return static_cast<SDL_Texture*>(t); }
inline SDL_Rect ToSdl(const draw::IRect& r) { return {r.x, r.y, r.w, r.h}; }
inline SDL_FRect ToSdl(const draw::FRect& r) { return {r.x, r.y, r.w, r.h}; }

// The draw lists' vertices are laid out as SDL's, so a layer's vertices go to
// SDL_RenderGeometry as they are.
static_assert(sizeof(draw::Vertex) == sizeof(SDL_Vertex));
static_assert(offsetof(draw::Vertex, x) == offsetof(SDL_Vertex, position));
static_assert(offsetof(draw::Vertex, color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(draw::Vertex, u) == offsetof(SDL_Vertex, tex_coord));
inline const SDL_Vertex* ToSdl(const draw::Vertex* v) { return reinterpret_cast<const SDL_Vertex*>(v); }

}  // namespace chroma::sdl

namespace chroma::sdl {
using draw::DrawCmd;

// A layer drawn once into a texture of its bounding box and copied while its
// fingerprint stays the same.
struct CachedLayer {
  uint64_t hash = 0;
  int stableFrames = 0;  // frames in a row with this fingerprint
  SDL_Texture* texture = nullptr;
  SDL_Rect box{};
  bool opaque = false;
  long long lastUsed = 0;
};

// The whole pixels a rectangle covers on the software renderer, from its
// edges (Layers.cpp).
SDL_Rect PixelsOf(const SDL_FRect& r);

// The largest box of the aspect (width / height) centred in a w x h output;
// the whole output when aspect is 0 or the output already has it.
SDL_Rect LetterboxRect(int w, int h, float aspect);

// The SDL renderer: the shared scene walk (draw::SceneDrawer) hands it its
// layers, which it submits through SDL's copy, fill and geometry calls or
// draws from their cached copy.
struct Renderer::Impl final : draw::DrawTarget {
  SDL_Renderer* r = nullptr;
  SDL_Surface* surface = nullptr;  // owned, for offscreen renderers
  bool ownsRenderer = false;
  // Where the picture sits in the output (all of it, or the portrait box
  // with bars beside or above it: RendererOptions::portraitAspect) and how
  // the window's points map to its pixels. The one source of the picture's
  // size: the viewport, the scene walk, every read-back and the pointer all
  // take it from here.
  draw::WindowMapping mapping;
  // The mapping the last frame was drawn with: a frame drawn with another
  // (a resize, even one that keeps the picture's size) is a changed frame.
  draw::WindowMapping drawnMapping;
  // The output lost what it showed (the window was exposed or resized): the
  // next frame counts as changed, so it is shown.
  bool outputLost = false;
  // Takes the output's and the window's sizes again.
  void UpdateMapping();
  // The engine's screen (layout, pointer, hit tests) is the picture.
  void ScreenIsPicture() const;
  // The drawing area: the picture's box.
  void UsePictureViewport();
  // Pixels of `area` (output pixels; clipped to the output, in place) into
  // `px`, sized from the clipped area; false when nothing could be read.
  bool ReadOutput(SDL_Rect& area, std::vector<Uint32>& px);
  SDL_Rect PictureBox() const { return ToSdl(mapping.box); }
  RendererOptions options;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<TextCache> texts;
  std::unique_ptr<draw::SceneDrawer> drawer;
  RenderStats stats;
  std::vector<draw::DrawnText> drawnTexts;  // the last frame's labels
  long long frame = 0;

  ~Impl() override;
  bool Init(std::string* error);
  void Draw();
  SDL_Texture* MakeBlur();
  std::map<std::string, std::pair<SDL_Texture*, long long>> gradients;

  // What the scene walk asks of its target.
  draw::TextureRef TextureOf(const std::shared_ptr<Texture>& tex, float destPixels) override;
  draw::TextureRef GlowOf(const std::shared_ptr<Texture>& tex, Rect region) override;
  bool IsPlainWhite(const std::shared_ptr<Texture>& tex) override;
  draw::TextureRef GradientStrip(const Gradient& g, bool vertical) override;
  void SizeOf(draw::TextureRef tex, int& width, int& height) override;
  draw::TextLine TextOf(const std::string& text, int px, bool bold, int wrapPx, int align, int outlinePx) override;
  int TextWidth(const std::string& line, int px, bool bold) override;
  draw::FontMetrics MetricsOf(int px, bool bold) override;
  void DrawLayer(const draw::Layer& layer) override;
  draw::TextureRef Blur() override;

  // Layers: draws are collected per layer, fingerprinted, and either run
  // directly or drawn once into a cached texture (Layers.cpp).
  bool cacheLayers = true;
  int layerIndex = 0;
  std::vector<CachedLayer> cached;
  SDL_Texture* scratch = nullptr;
  int scratchW = 0, scratchH = 0;
  uint64_t frameHash = 0;  // fingerprint of every layer drawn so far this frame
  uint64_t lastFrameHash = 0;
  bool frameChanged = true;
  bool frameUncacheable = false;
  // The frame being recorded for RecordNextFrame (Layers.cpp).
  DrawRecording* recording = nullptr;
  long long recordFrame = -1;
  void Record(const draw::Layer& l);
  int RecordTexture(SDL_Texture* t);
  void Execute(const draw::Layer& l, int dx, int dy);
  void FreeLayers();
  // Copies kept scaled to their screen size, by texture serial, source
  // rectangle and destination size (Layers.cpp). Only where each scaled copy
  // costs a temporary surface: SDL's software renderer.
  struct ScaledCopy {
    SDL_Texture* texture = nullptr;
    long long lastUsed = -1;
    int frames = 0;  // frames this copy was drawn in
    // The part of it that can change what is under it: the box of its
    // pixels that are not fully transparent (all of it unless it blends or
    // adds).
    SDL_Rect visible{};
    // A box inside it where every pixel is opaque (empty when there is no
    // worthwhile one): copied there without blending when the copy is not
    // faded, which gives the same pixels for less work.
    SDL_Rect opaque{};
  };
  bool prescale = true;
  bool scalingCostsACopy = false;
  std::map<std::tuple<uint64_t, int, int, int, int, int, int>, ScaledCopy> scaled;
  const ScaledCopy* Prescaled(const DrawCmd& c, const SDL_FRect& dst);
  // Draws a texture's pixels as they are into a target texture, and reads
  // them back on request.
  bool CopyAsItIs(SDL_Texture* source, const SDL_Rect* part, SDL_Texture* into, std::vector<Uint32>* px);
  // A 1:1 copy of `part` of a texture whose top-left corner is at (x, y).
  void CopyPart(SDL_Texture* t, const SDL_Rect& part, int x, int y);
  void EvictScaled(bool all);
  // The blur backdrop, kept while what it blurs stays the same.
  SDL_Texture* blurTexture = nullptr;
  uint64_t blurKey = 0;
};
}  // namespace chroma::sdl
