#pragma once
// Shared internals of the SDL front end (only this folder includes it).
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/World.h"
#include "game/platform/sdl/FrontEnd.h"

namespace chroma {
class Image;
class Text;
class SpriteRenderer;
class ParticleSystem;
class SceneObject;
}  // namespace chroma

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
  void EndFrame(long long frame);
  void Clear();

 private:
  SDL_Renderer* r_;
  TTF_Font* regular_ = nullptr;
  TTF_Font* bold_ = nullptr;
  std::string error_;
  std::map<std::tuple<std::string, int, bool, int, int, int>, Line> lines_;
  long long frame_ = 0;
};

// The rich-text tags a label may hold are not shown: strips them, and
// returns the colour of a leading <color=#rrggbb[aa]> tag when there is one.
std::string StripRichText(const std::string& text, Color* leadingColor);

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

// Colour helpers and the drawn rectangle of the renderer.
inline Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline SDL_Color ToSdl(Color c) {
  auto to8 = [](float v) { return static_cast<Uint8>(Clamp01(v) * 255.0f + 0.5f); };
  return {to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
}

inline Color Evaluate(const Gradient& g, float t) {
  if (g.keys.empty()) return Color::White();
  if (t <= g.keys.front().time) return g.keys.front().color;
  for (size_t i = 1; i < g.keys.size(); ++i)
    if (t <= g.keys[i].time) {
      const auto& a = g.keys[i - 1];
      const auto& b = g.keys[i];
      float span = b.time - a.time;
      return Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1);
    }
  return g.keys.back().color;
}

// A parallelogram on screen addressed by (s, t) in [0, 1]^2: s from left to
// right, t from bottom to top of the drawn rectangle.
struct Frame {
  Vec2 bl, br, tl;
  Vec2 P(float s, float t) const { return bl + (br - bl) * s + (tl - bl) * t; }
  float Width() const { return (br - bl).magnitude(); }
  float Height() const { return (tl - bl).magnitude(); }
};

// The graphic's colour modifiers along the drawn rectangle.
struct Shade {
  Color base = Color::White();
  const Gradient* gradient = nullptr;
  bool vertical = true;
  Color At(float s, float t) const {
    if (!gradient) return base;
    return Mul(base, Evaluate(*gradient, vertical ? 1 - t : s));
  }
};

}  // namespace chroma::sdl

namespace chroma::sdl {
// One SDL draw call as the renderer would make it, in output pixels.
struct DrawCmd {
  enum Kind : uint8_t { Clear, Fill, Copy, Geometry } kind = Fill;
  SDL_Texture* texture = nullptr;
  SDL_Color color{255, 255, 255, 255};
  SDL_Rect src{};
  SDL_FRect dst{};
  double angle = 0;
  bool turned = false, flip = false;
  int vertexStart = 0, vertexCount = 0, indexStart = 0, indexCount = 0;
};

// A run of draws that belongs together (one canvas, one world sorting order,
// the backdrop of a blur), with the fingerprint of everything it draws.
struct LayerDraws {
  std::vector<DrawCmd> cmds;
  std::vector<SDL_Vertex> verts;
  std::vector<int> indices;
  uint64_t hash = 1469598103934665603ull;
  bool cacheable = true;
  void Clear() {
    cmds.clear();
    verts.clear();
    indices.clear();
    hash = 1469598103934665603ull;
    cacheable = true;
  }
};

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

// The largest box of the aspect (width / height) centred in a w x h output;
// the whole output when aspect is 0 or the output already has it.
SDL_Rect LetterboxRect(int w, int h, float aspect);
// A point in window coordinates (what window events report) to pixels of
// the box: the drawable may hold more pixels than the window has points
// (high DPI), and the box may sit inside bars.
Vec2 WindowToBox(Vec2 windowPoint, int windowW, int windowH, int drawableW, int drawableH, const SDL_Rect& box);

struct Renderer::Impl {
  SDL_Renderer* r = nullptr;
  SDL_Surface* surface = nullptr;  // owned, for offscreen renderers
  bool ownsRenderer = false;
  int outW = 0, outH = 0;
  // Where the picture sits in the whole output: all of it, or the portrait
  // box with bars beside or above it (RendererOptions::portraitAspect).
  int boxX = 0, boxY = 0;
  bool letterboxed = false;
  RendererOptions options;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<TextCache> texts;
  std::shared_ptr<Texture> particleDot;
  RenderStats stats;
  long long frame = 0;
  std::vector<SDL_Vertex> verts;
  std::vector<int> indices;

  ~Impl();
  bool Init(std::string* error);
  void Draw();
  void DrawWorld();
  void DrawUI();
  void DrawSprite(SpriteRenderer& sr);
  void DrawParticles(ParticleSystem& ps, bool ui);
  void DrawImage(Image& img);
  void DrawText(Text& text);
  // quad: the drawn text; textWidth: the width its last line takes in it.
  void DrawCaret(Text& text, Rect rc, Rect quad, float textWidth, bool empty, float scale, Vec2 off);
  void Blur();
  SDL_Texture* MakeBlur();
  // Helpers (Frame and Shade are the renderer's own types).
  std::map<std::string, std::pair<SDL_Texture*, long long>> gradients;
  bool Copy(SDL_Texture* tex, const Frame& f, Color c, float u0, float v0, float u1, float v1);
  SDL_Texture* GradientTexture(const Gradient& g, bool vertical);
  void DrawRect(SDL_Texture* tex, const Frame& f, const Shade& shade, float u0, float v0, float u1, float v1);
  void DrawPiece(SDL_Texture* tex, const Frame& f, const Shade& shade, float s0, float t0, float s1, float t1, float u0,
                 float v0, float u1, float v1);
  void Flush(SDL_Texture* tex);

  // Layers: draws are collected per layer, fingerprinted, and either run
  // directly or drawn once into a cached texture (Layers.cpp).
  bool cacheLayers = true;
  LayerDraws layer;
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
  void Record(const LayerDraws& l);
  int RecordTexture(SDL_Texture* t);
  void Emit(DrawCmd cmd);
  void EndLayer();
  void Execute(const LayerDraws& l, int dx, int dy);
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
  // A 1:1 copy of `part` of a texture whose top-left corner is at (x, y).
  void CopyPart(SDL_Texture* t, const SDL_Rect& part, int x, int y);
  void EvictScaled(bool all);
  // The blur backdrop, kept while what it blurs stays the same.
  SDL_Texture* blurTexture = nullptr;
  uint64_t blurKey = 0;
};
}  // namespace chroma::sdl

namespace chroma::sdl {
// Size of a sprite region's halo grid and its padding, as fractions of the
// region (the glow texture covers the region grown by padX/padY on each side).
inline void GlowPadding(Rect region, float& padX, float& padY) {
  float rw = region.width > 1 ? region.width : 1, rh = region.height > 1 ? region.height : 1;
  float m = rw > rh ? rw : rh;
  float scale = 48.0f / m < 1.0f ? 48.0f / m : 1.0f;
  int iw = static_cast<int>(rw * scale), ih = static_cast<int>(rh * scale);
  if (iw < 2) iw = 2;
  if (ih < 2) ih = 2;
  int pad = (iw > ih ? iw : ih) / 2;
  padX = static_cast<float>(pad) / static_cast<float>(iw);
  padY = static_cast<float>(pad) / static_cast<float>(ih);
}
}  // namespace chroma::sdl
