#pragma once
// A small CPU vector painter for the generated art. Shapes are signed
// distance functions in texture pixels (negative inside, y down, pixel centres
// at +0.5), so every edge is anti-aliased by its distance and soft glows are a
// falloff of the same distance. Colours are straight (not premultiplied) RGBA.
//
// Angles are in degrees, counter-clockwise as seen on screen, 0 = rightward.
#include <functional>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Math.h"

namespace chroma::art {

using Sdf = std::function<float(Vec2)>;

struct Paint {
  enum class Kind { Solid, Linear, Radial } kind = Kind::Solid;
  Color a = Color::White(), b = Color::White();
  Vec2 p0, p1;  // Linear: from p0 (a) to p1 (b); Radial: centre p0, radius p1.x
  static Paint Solid(Color c);
  static Paint Linear(Vec2 from, Color a, Vec2 to, Color b);
  static Paint Radial(Vec2 centre, float radius, Color inner, Color outer);
  Color At(Vec2 p) const;
};

class Painter {
 public:
  explicit Painter(Texture& texture);
  int width() const { return w_; }
  int height() const { return h_; }
  Vec2 centre() const { return {static_cast<float>(w_) / 2, static_cast<float>(h_) / 2}; }

  // Source-over fill of the shape, edge softened over `soft` pixels.
  void Fill(const Sdf& shape, const Paint& paint, float soft = 1.0f);
  void Fill(const Sdf& shape, Color c, float soft = 1.0f) { Fill(shape, Paint::Solid(c), soft); }
  // A band of the given width centred on the outline.
  void Stroke(const Sdf& shape, float width, Color c);
  // Soft light outside (and under) the shape, fading over `radius` pixels.
  void Glow(const Sdf& shape, Color c, float radius);
  // Removes what lies inside the shape (destination-out).
  void Erase(const Sdf& shape, float soft = 1.0f);
  // Multiplies the alpha of everything painted so far by the coverage of the shape.
  void Clip(const Sdf& shape);

 private:
  void Blend(int x, int y, Color c);
  Texture& tex_;
  std::vector<uint32_t>& px_;
  int w_, h_;
};

namespace sdf {
Sdf Circle(Vec2 c, float r);
Sdf Ellipse(Vec2 c, float rx, float ry);
// Box centred at c with half extents and corner radius.
Sdf Box(Vec2 c, Vec2 half, float radius = 0);
Sdf Polygon(std::vector<Vec2> points);
// Regular polygon with n corners at radius r; the first corner at `angle`.
Sdf RegularPolygon(Vec2 c, float r, int n, float angle = 90, float round = 0);
Sdf Star(Vec2 c, float outer, float inner, int n, float angle = 90, float round = 0);
Sdf Heart(Vec2 c, float size);
Sdf Segment(Vec2 a, Vec2 b, float radius);
Sdf Ring(Vec2 c, float r, float thickness);
// Annulus sector between two angles (counter-clockwise from a0 to a1).
Sdf Sector(Vec2 c, float rInner, float rOuter, float a0, float a1);
Sdf Arc(Vec2 c, float r, float a0, float a1, float thickness);
Sdf Union(Sdf a, Sdf b);
Sdf Union(std::vector<Sdf> all);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Offset(Sdf a, float by);  // grows (positive) or shrinks the shape
Sdf Rotate(Sdf a, Vec2 about, float angle);
// Direction of an on-screen angle in texture pixels (y down).
Vec2 Dir(float angleDeg);
}  // namespace sdf

}  // namespace chroma::art
