#pragma once
// What the scene walk hands a renderer: per layer, a list of draws in output
// pixels, each one colour-modulated texture (or none) with straight-alpha
// blending. Plain rectangles stay rectangles (a fill, or a copy of a source
// rectangle, turned about its centre and mirrored when it must be), so a
// renderer with fast blits can use them; everything else is indexed
// triangles with per-vertex colours and texture coordinates. A renderer
// without rectangle calls turns a rectangle into its two triangles with
// QuadOf.
//
// Textures are the renderer's own, opaque to the walk (TextureRef).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/platform/Math.h"

namespace chroma {
struct Gradient;
}

namespace chroma::draw {

using TextureRef = void*;

struct Rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};
struct IRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const IRect&) const = default;
};
struct FRect {
  float x = 0, y = 0, w = 0, h = 0;
};
// Position in output pixels, colour, texture coordinates in [0, 1] (v down).
struct Vertex {
  float x = 0, y = 0;
  Rgba8 color;
  float u = 0, v = 0;
};

struct DrawCmd {
  // Clear: the whole output in `color`, no blending. Fill: `dst` in
  // `color`. Copy: `src` (texture pixels) of `texture` onto `dst`, turned by
  // `angle` degrees clockwise about the centre of `dst` and mirrored left to
  // right when `flip`. Geometry: the vertices and indices of the layer.
  enum Kind : uint8_t { Clear, Fill, Copy, Geometry } kind = Fill;
  TextureRef texture = nullptr;
  Rgba8 color;
  IRect src;
  FRect dst;
  double angle = 0;
  bool turned = false, flip = false;
  int vertexStart = 0, vertexCount = 0, indexStart = 0, indexCount = 0;
};

// A run of draws that belongs together: one canvas, one world sorting order,
// the particles of one system, the blur backdrop.
struct Layer {
  std::vector<DrawCmd> cmds;
  std::vector<Vertex> verts;
  std::vector<int> indices;
  void Clear() {
    cmds.clear();
    verts.clear();
    indices.clear();
  }
};

// A fingerprint of everything a layer draws: for each draw its kind, its
// texture's serial (serialOf: the target's number for the texture, so a
// re-uploaded texture counts as a change; 0 for one without a number, which
// leaves `stamped` false), its colour, and its rectangles and turn or its
// every vertex and index. Two layers with the same fingerprint draw the same.
uint64_t Fingerprint(const Layer& layer, const std::function<uint64_t(TextureRef)>& serialOf, bool& stamped);

inline Rgba8 ToRgba8(Color c) {
  auto to8 = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
  return {to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
}
inline Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
// The gradient's colour at t (white for a gradient without keys).
Color Evaluate(const Gradient& g, float t);

// The four corners of a Fill or Copy draw (top-left, top-right,
// bottom-right, bottom-left on the screen before the turn), with texture
// coordinates of the source rectangle in a texture of texW x texH pixels.
void QuadOf(const DrawCmd& cmd, int texW, int texH, Vertex out[4]);

// The largest box of the aspect (width / height) centred in a w x h output;
// the whole output when aspect is 0 or the output already has it. With a
// `tallest` aspect below `aspect`, an output taller than the aspect keeps
// its whole height down to that one (a tall phone uses its height), and
// only a still taller output gets bars above and below. The box of
// WindowMapping (WindowMapping.h), which maps points through it.
IRect LetterboxBox(int w, int h, float aspect, float tallest = 0);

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
  Color At(float s, float t) const;
};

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

// The rich-text tags a label may hold are not shown: strips them, and
// returns the colour of a leading <color=#rrggbb[aa]> tag when there is one.
std::string StripRichText(const std::string& text, Color* leadingColor);

}  // namespace chroma::draw
