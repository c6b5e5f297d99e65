/*
 * Converts points between a window, its drawable pixels and the picture laid out inside them, by
 * scales and one offset. Fit stores the sizes and the letterbox box, and the conversions only read
 * them. The way from window to picture goes through the drawable, where the box's corner is taken
 * off; the way back adds it again. PictureRectOf uses no mapping: it takes an object's canvas
 * rectangle to the screen through EventSystem.
 */
#include "game/platform/draw/WindowMapping.h"

#include <algorithm>

#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma::draw {
namespace {
// Both sides count as at least 1, so an empty window or box gives a finite scale instead of a
// division by zero.
float Ratio(int a, int b) { return static_cast<float>(std::max(1, a)) / static_cast<float>(std::max(1, b)); }
}  // namespace

WindowMapping WindowMapping::Fit(int windowW, int windowH, int drawableW, int drawableH, float aspect, float tallest) {
  WindowMapping m;
  m.windowW = std::max(0, windowW);
  m.windowH = std::max(0, windowH);
  m.drawableW = std::max(0, drawableW);
  m.drawableH = std::max(0, drawableH);
  m.box = LetterboxBox(m.drawableW, m.drawableH, aspect, tallest);
  m.pictureW = m.box.w;
  m.pictureH = m.box.h;
  return m;
}

WindowMapping WindowMapping::WithPictureSize(int w, int h) const {
  WindowMapping m = *this;
  m.pictureW = std::max(0, w);
  m.pictureH = std::max(0, h);
  return m;
}

// With 1000 points on 2000 pixels, a box at x 500 that is 1000 wide and a picture 500 wide, x 300
// becomes 600, then 100, then 50.
Vec2 WindowMapping::WindowToPicture(Vec2 p) const {
  // Points to drawable pixels, into the box, then to the picture's pixels.
  const float dx = p.x * Ratio(drawableW, windowW) - static_cast<float>(box.x);
  const float dy = p.y * Ratio(drawableH, windowH) - static_cast<float>(box.y);
  return {dx * Ratio(pictureW, box.w), dy * Ratio(pictureH, box.h)};
}

Vec2 WindowMapping::PictureToDrawable(Vec2 p) const {
  return {static_cast<float>(box.x) + p.x * Ratio(box.w, pictureW), static_cast<float>(box.y) + p.y * Ratio(box.h, pictureH)};
}

Vec2 WindowMapping::PictureToWindow(Vec2 p) const {
  const Vec2 d = PictureToDrawable(p);
  return {d.x * Ratio(windowW, drawableW), d.y * Ratio(windowH, drawableH)};
}

FRect WindowMapping::PictureToWindow(const FRect& r) const {
  const Vec2 a = PictureToWindow(Vec2{r.x, r.y}), b = PictureToWindow(Vec2{r.x + r.w, r.y + r.h});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

bool WindowMapping::InPicture(Vec2 windowPoint) const {
  const Vec2 p = WindowToPicture(windowPoint);
  // The empty check is needed because WithPictureSize can give an empty box a picture with a size.
  // The far edges are outside: x equal to pictureW misses.
  return !empty() && p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(pictureW) && p.y < static_cast<float>(pictureH);
}

FRect PictureRectOf(const SceneObject& object) {
  auto* rt = object.GetComponent<RectTransform>();
  if (!rt) return {};
  const Rect r = rt->WorldRect();
  // Canvas units run up, the picture's pixels down: the top-left corner is
  // the rectangle's upper-left one.
  const Vec2 topLeft = EventSystem::CanvasToScreen({r.x, r.y + r.height});
  const Vec2 bottomRight = EventSystem::CanvasToScreen({r.x + r.width, r.y});
  return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

}  // namespace chroma::draw
