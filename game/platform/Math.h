/*
 * Plain float value types whose arithmetic works component by component and returns new values,
 * leaving the operands alone. Much of it can run in constant expressions; the square root keeps
 * magnitude and normalized out of that. Equality compares components exactly, with no tolerance,
 * so results that differ by rounding are unequal.
 */
#pragma once
// Small value types shared by the engine layer and the game: vectors,
// colours and rectangles. Colours are linear RGBA floats in [0, 1].
#include <algorithm>
#include <cmath>

namespace chroma {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 Scale(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr bool operator==(const Vec2&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Divides by the length, so (3, 4) with length 5 becomes (0.6, 0.8). A length of 1e-6 or less
  // gives the zero vector, which avoids dividing by zero, so callers cannot count on a unit
  // result.
  Vec2 normalized() const {
    float m = magnitude();
    return m > 1e-6f ? Vec2{x / m, y / m} : Vec2{};
  }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected, with z set to 0.
  constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 xy() const { return {x, y}; }
  // t is not clamped: from 2 to 6, 0.25 gives 3 and 1.5 gives 8, past b.
  static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  // 0xRRGGBB or 0xRRGGBBAA written as text-like hex literals.
  static constexpr Color Hex(unsigned rgb, float alpha = 1) {
    // 0xFF8000 splits into 255, 128 and 0, giving about (1, 0.502, 0).
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, alpha};
  }
  static constexpr Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + width, y + height}; }
  constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
  constexpr Vec2 size() const { return {width, height}; }
  // The edges count as inside, so a point on the border shared by two adjacent rectangles is in
  // both.
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace chroma
