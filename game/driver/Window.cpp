/*
 * Keeps track of the window that points are given in and turns presses there into pointer input.
 * Two optionals, a set size and a followed window, are shared by all the functions; CurrentWindow
 * prefers the followed one. PressAt settles the point with PressPoint, then either posts a click
 * or maps the point into the picture and sends a down and an up.
 */
#include "game/driver/Window.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "game/platform/Engine.h"
#include "game/platform/UI.h"

namespace chroma::driver {
namespace {
struct Size {
  int width, height;
};
std::optional<Size>& SetSize() {
  static std::optional<Size> size;
  return size;
}
std::optional<RealWindow>& Followed() {
  static std::optional<RealWindow> window;
  return window;
}
}  // namespace

void SetWindowSize(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("window size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is not positive");
  SetSize() = Size{width, height};
  // A 1600x1600 window gives a 900x1600 picture, as 1600 * 0.5625 = 900.
  const draw::IRect box = draw::LetterboxBox(width, height, kPortraitAspect);
  Engine::Get().screenWidth = box.w;
  Engine::Get().screenHeight = box.h;
}

// The engine's screen keeps the size SetWindowSize last gave it.
void ClearWindowSize() { SetSize().reset(); }

void FollowWindow(RealWindow window) {
  // An empty std::function would otherwise throw only when first called, far from here.
  if (!window.mapping || !window.click) throw std::invalid_argument("a followed window needs a mapping and a click");
  Followed() = std::move(window);
}

void StopFollowingWindow() { Followed().reset(); }

draw::WindowMapping CurrentWindow() {
  if (Followed()) return Followed()->mapping();
  if (SetSize()) return draw::WindowMapping::Fit(SetSize()->width, SetSize()->height, kPortraitAspect);
  const Engine& e = Engine::Get();
  return draw::WindowMapping::Fit(e.screenWidth, e.screenHeight, 0);
}

draw::FRect PictureBoxInWindow(const draw::WindowMapping& window) {
  return window.PictureToWindow(
      draw::FRect{0, 0, static_cast<float>(window.pictureW), static_cast<float>(window.pictureH)});
}

Vec2 PressPoint(Vec2 p) {
  if (!Followed()) return p;
  return {std::round(p.x), std::round(p.y)};
}

void PressAt(Vec2 windowPoint) {
  const Vec2 p = PressPoint(windowPoint);
  if (Followed()) {
    Followed()->click(p);
    return;
  }
  const Vec2 q = CurrentWindow().WindowToPicture(p);
  EventSystem::PointerDown(q);
  EventSystem::PointerUp(q);
}

}  // namespace chroma::driver
