/*
 * Rasterises shapes given as distance functions into a texture's 32-bit pixels on the CPU. The
 * shape functions return closures that hold their parameters by value and can be nested; Painter
 * samples the outermost one at the centre of every pixel, turns the distance into coverage and
 * merges the result with the pixel already there. A call costs time in proportion to the whole
 * texture, however small the shape, and the order of calls decides what covers or erases what.
 * Painter writes through a reference to the pixel vector, so the texture has to outlive it.
 */
#include "game/content/art/Painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chroma::art {
namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float Len(Vec2 a) { return std::sqrt(Dot(a, a)); }
Color Unpack(uint32_t p) {
  return {static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
          static_cast<float>(p & 0xff) / 255.0f, static_cast<float>(p >> 24) / 255.0f};
}
// Alpha sits in the top byte, then red, green and blue. Clamping first keeps a channel from
// spilling into its neighbour, and the added 0.5 rounds: 0.5 gives 127.5 + 0.5 = 128.
uint32_t Pack(Color c) {
  auto to8 = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
  return (to8(c.a) << 24) | (to8(c.r) << 16) | (to8(c.g) << 8) | to8(c.b);
}
// Angle of a texture-space offset, counter-clockwise on screen, in [0, 360).
float AngleOf(Vec2 d) {
  float a = std::atan2(-d.y, d.x) / kDeg;
  return a < 0 ? a + 360 : a;
}
// Measures both angles as counter-clockwise turns from a0, so the range may cross 0: for 120 to
// 420 the span is 300, and 30 lies 270 from a0, inside, while 90 lies 330 away, outside. A
// difference of exactly 360 gives a span of 0.
bool AngleWithin(float a, float a0, float a1) {
  float span = std::fmod(std::fmod(a1 - a0, 360.0f) + 360.0f, 360.0f);
  float rel = std::fmod(std::fmod(a - a0, 360.0f) + 360.0f, 360.0f);
  return rel <= span;
}
}  // namespace

Paint Paint::Solid(Color c) { return Paint{Kind::Solid, c, c, {}, {}}; }
Paint Paint::Linear(Vec2 from, Color a, Vec2 to, Color b) { return Paint{Kind::Linear, a, b, from, to}; }
Paint Paint::Radial(Vec2 centre, float radius, Color inner, Color outer) {
  return Paint{Kind::Radial, inner, outer, centre, {radius, 0}};
}

Color Paint::At(Vec2 p) const {
  switch (kind) {
    case Kind::Solid: return a;
    case Kind::Linear: {
      Vec2 d = p1 - p0;
      float l2 = Dot(d, d);
      float t = l2 > 0 ? Clamp01(Dot(p - p0, d) / l2) : 0;
      return Color::Lerp(a, b, t);
    }
    case Kind::Radial: {
      float t = p1.x > 0 ? Clamp01(Len(p - p0) / p1.x) : 0;
      return Color::Lerp(a, b, t);
    }
  }
  return a;
}

Painter::Painter(Texture& texture)
    : tex_(texture), px_(texture.mutablePixels()), w_(texture.width()), h_(texture.height()) {}

// Straight colours are weighted by their alpha and divided by the total: half-opaque white over
// opaque black gives alpha 0.5 + 1 * 0.5 = 1 and grey 0.5. x and y are not range-checked, so
// callers stay inside the texture.
void Painter::Blend(int x, int y, Color s) {
  if (s.a <= 0) return;
  uint32_t& slot = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
  Color d = Unpack(slot);
  float oa = s.a + d.a * (1 - s.a);
  if (oa <= 0) {
    slot = 0;
    return;
  }
  Color o{(s.r * s.a + d.r * d.a * (1 - s.a)) / oa, (s.g * s.a + d.g * d.a * (1 - s.a)) / oa,
          (s.b * s.a + d.b * d.a * (1 - s.a)) / oa, oa};
  slot = Pack(o);
}

void Painter::Fill(const Sdf& shape, const Paint& paint, float soft) {
  soft = std::max(soft, 0.01f);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float d = shape(p);
      // The outline gets half coverage, reaching 1 at soft / 2 inside and 0 at soft / 2 outside.
      // With soft 1.5, a point 0.3 outside gets 0.5 - 0.2 = 0.3.
      float cov = Clamp01(0.5f - d / soft);
      if (cov <= 0) continue;
      Color c = paint.At(p);
      c.a *= cov;
      Blend(x, y, c);
    }
}

void Painter::Stroke(const Sdf& shape, float width, Color c) {
  Fill([&](Vec2 p) { return std::fabs(shape(p)) - width / 2; }, c);
}

void Painter::Glow(const Sdf& shape, Color c, float radius) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      // Inside points count as distance 0 and get the full colour, which is why a glow goes down
      // before the shape it surrounds.
      float d = std::max(shape(p), 0.0f);
      if (d >= radius) continue;
      float t = 1 - d / radius;
      Color k = c;
      k.a *= t * t;
      Blend(x, y, k);
    }
}

void Painter::Erase(const Sdf& shape, float soft) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float cov = Clamp01(0.5f - shape(p) / soft);
      if (cov <= 0) continue;
      uint32_t& slot = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
      Color d = Unpack(slot);
      // Only alpha drops; Blend cannot do this, as source-over never lowers it.
      d.a *= 1 - cov;
      slot = Pack(d);
    }
}

void Painter::Clip(const Sdf& shape) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      float cov = Clamp01(0.5f - shape(p));
      uint32_t& slot = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
      Color d = Unpack(slot);
      d.a *= cov;
      slot = Pack(d);
    }
}

namespace sdf {

Vec2 Dir(float angleDeg) { return {std::cos(angleDeg * kDeg), -std::sin(angleDeg * kDeg)}; }

Sdf Circle(Vec2 c, float r) {
  return [=](Vec2 p) { return Len(p - c) - r; };
}

Sdf Ellipse(Vec2 c, float rx, float ry) {
  // Scaled circle distance, corrected by the gradient length: close enough for
  // anti-aliasing of the moderate ellipses the art uses.
  return [=](Vec2 p) {
    Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    float k = Len(q);
    // At the centre the gradient below would divide by zero; the depth there is the shorter
    // radius.
    if (k < 1e-6f) return -std::min(rx, ry);
    Vec2 g{q.x / (rx * k), q.y / (ry * k)};
    return (k - 1) / Len(g);
  };
}

Sdf Box(Vec2 c, Vec2 half, float radius) {
  return [=](Vec2 p) {
    // half is the outer size, rounding included, so q is measured from a core smaller by radius.
    // With half 8 and radius 5, a point 14 to the right has q.x = 11, and 11 - 5 = 6 is its
    // distance from the edge.
    Vec2 q{std::fabs(p.x - c.x) - half.x + radius, std::fabs(p.y - c.y) - half.y + radius};
    Vec2 m{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return Len(m) + std::min(std::max(q.x, q.y), 0.0f) - radius;
  };
}

Sdf Polygon(std::vector<Vec2> v) {
  return [v = std::move(v)](Vec2 p) {
    size_t n = v.size();
    if (n < 3) return 1e9f;
    float d = Dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      Vec2 e = v[j] - v[i];
      Vec2 w = p - v[i];
      float t = Clamp01(Dot(w, e) / Dot(e, e));
      Vec2 b = w - e * t;
      d = std::min(d, Dot(b, b));
      bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
      // Each edge crossed by a horizontal ray from p flips the sign, so the corners may run either
      // way round. The half-open y tests count a shared corner once.
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

Sdf RegularPolygon(Vec2 c, float r, int n, float angle, float round) {
  std::vector<Vec2> pts;
  // Corners are pulled in by round and Offset pushes the outline back out, so rounded tips still
  // reach r: 32 with round 6 places corners at 26.
  float rr = r - round;
  for (int i = 0; i < n; ++i) pts.push_back(c + Dir(angle + 360.0f * static_cast<float>(i) / static_cast<float>(n)) * rr);
  return Offset(Polygon(std::move(pts)), round);
}

Sdf Star(Vec2 c, float outer, float inner, int n, float angle, float round) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 2 * n; ++i) {
    float r = (i % 2 == 0 ? outer : inner) - round;
    pts.push_back(c + Dir(angle + 180.0f * static_cast<float>(i) / static_cast<float>(n)) * r);
  }
  return Offset(Polygon(std::move(pts)), round);
}

Sdf Heart(Vec2 c, float size) {
  // Unit heart with its tip at the origin and its lobes near y = 1 (y up).
  return [=](Vec2 p) {
    Vec2 q{std::fabs(p.x - c.x) / size, (c.y - p.y) / size + 0.55f};
    float d;
    if (q.y + q.x > 1.0f) {
      d = Len(q - Vec2{0.25f, 0.75f}) - std::sqrt(2.0f) / 4.0f;
    } else {
      float m = 0.5f * std::max(q.x + q.y, 0.0f);
      float a = Dot(q - Vec2{0, 1}, q - Vec2{0, 1});
      Vec2 b = q - Vec2{m, m};
      d = std::sqrt(std::min(a, Dot(b, b))) * (q.x - q.y > 0 ? 1.0f : -1.0f);
    }
    return d * size;
  };
}

Sdf Segment(Vec2 a, Vec2 b, float radius) {
  return [=](Vec2 p) {
    Vec2 pa = p - a, ba = b - a;
    float l2 = Dot(ba, ba);
    float h = l2 > 0 ? Clamp01(Dot(pa, ba) / l2) : 0;
    return Len(pa - ba * h) - radius;
  };
}

Sdf Ring(Vec2 c, float r, float thickness) {
  return [=](Vec2 p) { return std::fabs(Len(p - c) - r) - thickness / 2; };
}

Sdf Sector(Vec2 c, float rInner, float rOuter, float a0, float a1) {
  float mid = a0 + std::fmod(std::fmod(a1 - a0, 360.0f) + 360.0f, 360.0f) / 2;
  float half = (std::fmod(std::fmod(a1 - a0, 360.0f) + 360.0f, 360.0f) / 2) * kDeg;
  return [=](Vec2 p) {
    Vec2 d = p - c;
    float l = Len(d);
    float ring = std::max(rInner - l, l - rOuter);
    // Into the sector's own frame: mid-angle along +x, y up, mirrored.
    float ang = (AngleOf(d) - mid) * kDeg;
    Vec2 q{l * std::cos(ang), std::fabs(l * std::sin(ang))};
    Vec2 n{std::cos(half), std::sin(half)};
    float wedge;
    float cross = q.x * n.y - q.y * n.x;  // > 0: inside (below the edge ray)
    // When p projects behind the centre on the edge ray, the nearest point for an outside p is the
    // centre itself.
    if (Dot(q, n) > 0)
      wedge = -cross;
    else
      wedge = cross > 0 ? -std::min(Len(q), cross) : Len(q);
    return std::max(ring, wedge);
  };
}

Sdf Arc(Vec2 c, float r, float a0, float a1, float thickness) {
  Vec2 e0 = c + Dir(a0) * r, e1 = c + Dir(a1) * r;
  return [=](Vec2 p) {
    Vec2 d = p - c;
    if (AngleWithin(AngleOf(d), a0, a1)) return std::fabs(Len(d) - r) - thickness / 2;
    // Beyond the angles the nearer end point counts, which gives the arc round caps.
    return std::min(Len(p - e0), Len(p - e1)) - thickness / 2;
  };
}

Sdf Union(Sdf a, Sdf b) {
  return [=](Vec2 p) { return std::min(a(p), b(p)); };
}
Sdf Union(std::vector<Sdf> all) {
  return [all = std::move(all)](Vec2 p) {
    // An empty list leaves this far distance, so nothing is painted.
    float d = 1e9f;
    for (auto& s : all) d = std::min(d, s(p));
    return d;
  };
}
Sdf Subtract(Sdf a, Sdf b) {
  return [=](Vec2 p) { return std::max(a(p), -b(p)); };
}
Sdf Intersect(Sdf a, Sdf b) {
  return [=](Vec2 p) { return std::max(a(p), b(p)); };
}
Sdf Offset(Sdf a, float by) {
  return [=](Vec2 p) { return a(p) - by; };
}
Sdf Rotate(Sdf a, Vec2 about, float angle) {
  float s = std::sin(angle * kDeg), co = std::cos(angle * kDeg);
  return [=](Vec2 p) {
    // Undo an on-screen counter-clockwise turn (y down in texture space).
    Vec2 d = p - about;
    // The sample point turns backwards so the shape turns forwards: at 90 degrees a point above
    // the pivot reads the shape at its right.
    Vec2 q{d.x * co - d.y * s, d.x * s + d.y * co};
    return a(about + q);
  };
}

}  // namespace sdf
}  // namespace chroma::art
