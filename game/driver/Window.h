#pragma once
// The window the driver's state line and taps are in: its size, where the
// portrait picture sits in it (bars beside or above when the window has
// another shape) and the one way between its points and the picture's
// pixels, draw::WindowMapping. The state line gives boxes in window points
// (y down from the window's top) and a tap takes them; the engine's pointer
// input and the scene walk work in the picture's pixels. The two meet here
// and nowhere else.
//
// Headless, the window is the settings' --size, its points its pixels. When
// the game runs in a real window (a script played in the window), the front
// end hands the driver that window: its mapping as of now, so the state's
// boxes follow a resize, and a way to post a click to it, so a tap takes
// the window's own way in (its event queue, mapping and hit test).
#include <functional>

#include "game/platform/Math.h"
#include "game/platform/draw/WindowMapping.h"

namespace chroma::driver {

// The picture's aspect: the portrait layout of 1080 x 1920 canvas units.
inline constexpr float kPortraitAspect = 1080.0f / 1920.0f;

// Sets the headless window's size, and the engine's screen to the picture's
// box in it. The size must be positive.
void SetWindowSize(int width, int height);
// Back to the engine's screen as the window (tests that set a size).
void ClearWindowSize();

// A real window the driver follows instead of the headless one.
struct RealWindow {
  // Its mapping now (after a resize, the new one).
  std::function<draw::WindowMapping()> mapping;
  // Posts a left click at a point of the window (whole points, as its
  // events carry them) to its event queue; it lands in the next frame.
  std::function<void(Vec2 windowPoint)> click;
};
// Follows that window until StopFollowingWindow.
void FollowWindow(RealWindow window);
void StopFollowingWindow();

// The window now: a followed real window's mapping; else the headless
// window of SetWindowSize; else the engine's screen, all picture (what a
// renderer set it to, or the engine's default).
draw::WindowMapping CurrentWindow();
// The picture's box in the window, in window points.
draw::FRect PictureBoxInWindow(const draw::WindowMapping& window);

// Where a press at a window point lands: the point itself headless; in a
// real window, the whole point its click event carries.
Vec2 PressPoint(Vec2 windowPoint);
// Presses and releases the pointer at a window point, as a mouse click
// does: headless, at once through the pointer's hit test; in a real window,
// a click posted to its event queue.
void PressAt(Vec2 windowPoint);

}  // namespace chroma::driver
