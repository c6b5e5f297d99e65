#pragma once
// The scene walk shared by every renderer: reads the scene graph after the
// frame's updates and turns it into layers of draws (DrawList.h) for a
// DrawTarget, which owns the textures and submits the draws.
//
// What is drawn:
// 1. The world through Camera::main(): its background colour, then every shown
//    SpriteRenderer and world ParticleSystem by sortingOrder, then tree order.
//    A sprite's tint is its colour times the material's "_Color"; with the
//    keyword "GLOW_ON" a soft halo of the sprite's shape in "_GlowColor" is
//    added behind it. A GradientEffect on the object multiplies the colours
//    (vertical: gradient time 0 at the top, 1 at the bottom; horizontal: 0 at
//    the left).
// 2. The UI canvases in draw order (EventSystem::DrawList, with UI particle
//    systems merged by tree order): images with sprite, colour, preserve-aspect,
//    sliced (each corner keeps min(w, h) / 2 - 1 texture pixels at 100 pixels
//    per unit) and filled (horizontal from the left, vertical from the bottom,
//    radial clockwise from the top) modes; rich-text labels wrapped to their
//    rectangle, with gradient presets and outlines. An object whose name is
//    the blur backdrop's ("BlurBackground" or starting with "Blur") first
//    blurs everything drawn before it.
//
// Layers: the camera's clear and the lowest world sorting order; each further
// world sorting order; each UI canvas in draw order; each particle system;
// the blur backdrop. A target may cache a layer that draws the same twice.
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Math.h"
#include "game/platform/draw/DrawList.h"
#include "game/platform/draw/TextFit.h"

namespace chroma {
struct Gradient;
class Texture;
class Graphic;
class Image;
class Text;
class SpriteRenderer;
class ParticleSystem;
class SceneObject;
}  // namespace chroma

namespace chroma::draw {

// A label rendered white by the target: its texture (null: nothing to
// draw), its size in pixels and the drawn width of its last line (a wrapped
// rendering is as wide as its wrap, whatever the text; a caret goes after
// the text).
struct TextLine {
  TextureRef texture = nullptr;
  int width = 0, height = 0;
  int lastLineWidth = 0;
};

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
  // The renderer's texture of an engine texture, for a draw whose larger
  // side of the whole texture covers `destPixels` (a target may pick a mip
  // level by it). Null: not drawable.
  virtual TextureRef TextureOf(const std::shared_ptr<Texture>& tex, float destPixels) = 0;
  // A blurred-alpha halo of a sprite's region, padded by GlowPadding.
  virtual TextureRef GlowOf(const std::shared_ptr<Texture>& tex, Rect region) = 0;
  // Whether every pixel is opaque white (then a draw of it is a plain fill).
  virtual bool IsPlainWhite(const std::shared_ptr<Texture>& tex) = 0;
  // A strip of the gradient (1 x n when vertical, top = time 0; n x 1 else).
  virtual TextureRef GradientStrip(const Gradient& g, bool vertical) = 0;
  virtual void SizeOf(TextureRef tex, int& width, int& height) = 0;
  // A white rendering of the text at px pixels, wrapped at wrapPx (0: only
  // at newlines), lines aligned by `align` (0 left, 1 centre, 2 right),
  // grown by an outline of outlinePx when not 0.
  virtual TextLine TextOf(const std::string& text, int px, bool bold, int wrapPx, int align, int outlinePx) = 0;
  // The advance of one line of text at px pixels, and the font's metrics
  // there (the walk fits labels to their rectangles with them, TextFit.h).
  virtual int TextWidth(const std::string& line, int px, bool bold) = 0;
  virtual FontMetrics MetricsOf(int px, bool bold) = 0;
  // A complete layer (never empty): draw it.
  virtual void DrawLayer(const Layer& layer) = 0;
  // Everything drawn so far this frame, blurred, in a texture stretched over
  // the output (null: no blur).
  virtual TextureRef Blur() = 0;
};

// A label as the walk drew it: its rectangle and the ink of its fitted
// lines (TextFit.h), both in output pixels, and the fit.
struct DrawnText {
  Text* text = nullptr;
  std::string drawn;  // rich-text tags taken out, before fitting
  FRect rect;         // the label's rectangle
  FRect ink;          // what its lines' glyphs cover
  int authoredPx = 0;
  TextFit fit;
};

struct WalkStats {
  int spriteQuads = 0;  // world sprites and UI images drawn
  int particleQuads = 0;
  int texts = 0;
  int fills = 0;  // untextured rectangles (images without a sprite)
  int glows = 0;
  int geometryCalls = 0;
};

// The smallest size a label is shrunk to when it does not fit, in canvas
// units (10 dp at three units a dp), unless it was authored smaller; and
// never below 60% of its authored size (TextFit.h, rule 1).
inline constexpr float kLegibleUnits = 30;

class SceneDrawer {
 public:
  explicit SceneDrawer(DrawTarget& target);
  ~SceneDrawer();
  SceneDrawer(const SceneDrawer&) = delete;
  SceneDrawer& operator=(const SceneDrawer&) = delete;

  // Text gradient presets by name (null when none).
  std::function<const Gradient*(std::string_view)> textGradient;
  // Told of every UI graphic that gave draws in a walk, in draw order, with
  // the box its draws cover in output pixels and, for a label, its text as
  // drawn (rich-text tags taken out): the walk's own record of what it drew
  // (DrawnScreens.h reads the picture through it).
  std::function<void(Graphic& graphic, FRect box, const std::string& text)> onGraphicDrawn;
  // Told of every label drawn, as onGraphicDrawn is, with its fitted lines.
  std::function<void(const DrawnText& text)> onTextDrawn;

  // Walks the loaded scenes for an output of outW x outH pixels. The camera's
  // background starts the first layer as a clear of the whole output, or as a
  // fill of it when `fillBackground` (an output inside bars, whose clear the
  // target made itself).
  void Draw(int outW, int outH, bool fillBackground);
  const WalkStats& stats() const { return stats_; }

  struct View;

 private:
  void EndLayer();
  void DrawWorld();
  void DrawUI();
  void DrawSprite(SpriteRenderer& sr);
  void DrawParticles(ParticleSystem& ps, bool ui);
  void DrawImage(Image& img);
  void DrawText(Text& text);
  // quad: the drawn text; textWidth: the width its last line takes in it.
  void DrawCaret(Text& text, Rect rc, Rect quad, float textWidth, bool empty, float scale, Vec2 off);
  bool Copy(TextureRef tex, const Frame& f, Color c, float u0, float v0, float u1, float v1);
  void DrawRect(TextureRef tex, const Frame& f, const Shade& shade, float u0, float v0, float u1, float v1);
  void DrawPiece(TextureRef tex, const Frame& f, const Shade& shade, float s0, float t0, float s1, float t1, float u0,
                 float v0, float u1, float v1);
  void Flush(TextureRef tex);
  void Emit(const DrawCmd& cmd) { layer_.cmds.push_back(cmd); }

  DrawTarget& target_;
  Layer layer_;
  std::vector<Vertex> verts_;
  std::vector<int> indices_;
  std::shared_ptr<Texture> particleDot_;
  std::unique_ptr<View> view_;
  WalkStats stats_;
  int outW_ = 0, outH_ = 0;
  std::string drawnText_;  // the last label's text as drawn
  // Fits already made: text, authored size, face, box and smallest size
  // give the lines.
  std::map<std::tuple<std::string, int, bool, int, int, int>, TextFit> fits_;
  DrawnText pendingText_;
  bool hasPendingText_ = false;
  const TextFit& Fit(const std::string& text, int px, bool bold, int boxW, int boxH, int minPx);
};

}  // namespace chroma::draw
