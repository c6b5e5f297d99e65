#pragma once
// The headless window: a size in pixels (the settings' --size) and the box
// of the portrait picture in it, with bars beside or above the picture when
// the window has another shape. The state line gives boxes in window pixels
// (y down from the window's top) and a tap takes them; the engine's pointer
// input and the scene walk work in the picture's pixels. The two meet here
// and nowhere else.
#include "game/platform/Math.h"
#include "game/platform/draw/DrawList.h"

namespace chroma::driver {

struct HeadlessWindow {
  int width = 0, height = 0;
  draw::IRect picture;  // in window pixels

  Vec2 ToPicture(Vec2 windowPixel) const;
  Vec2 ToWindow(Vec2 picturePixel) const;
  draw::FRect ToWindow(draw::FRect pictureBox) const;
  bool InPicture(Vec2 windowPixel) const;
};

// The picture's aspect: the portrait layout of 1080 x 1920 canvas units.
inline constexpr float kPortraitAspect = 1080.0f / 1920.0f;

// Sets the window's size, and the engine's screen to the picture's box in
// it. The size must be positive.
void SetWindowSize(int width, int height);
// Back to the engine's screen as the window (tests that set a size).
void ClearWindowSize();
// The window now. Until SetWindowSize, the window is the engine's screen,
// all picture (what a renderer set it to, or the engine's default).
HeadlessWindow CurrentWindow();

}  // namespace chroma::driver
