// The one mapping between a window and the portrait picture: windows of
// every shape and size, high-DPI drawables, and a picture laid out at
// another resolution than it is drawn at.
#include "game/platform/draw/WindowMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace chroma::draw {
namespace {

constexpr float kPortrait = 1080.0f / 1920.0f;

std::string Name(int ww, int wh, int dw, int dh) {
  return std::to_string(ww) + "x" + std::to_string(wh) + " points, " + std::to_string(dw) + "x" + std::to_string(dh) +
         " pixels";
}

TEST(WindowMapping, EveryWindowShapeShowsThePortraitPictureCentredAndPointsMapBothWays) {
  const struct {
    int ww, wh, dw, dh;
    IRect box;
  } cases[] = {
      {540, 960, 540, 960, {0, 0, 540, 960}},             // 9:16, the picture's own shape
      {960, 540, 960, 540, {328, 0, 304, 540}},           // 16:9
      {800, 600, 800, 600, {231, 0, 338, 600}},           // 4:3
      {1260, 540, 1260, 540, {478, 0, 304, 540}},         // 21:9
      {500, 1000, 500, 1000, {0, 55, 500, 889}},          // 1:2, a tall phone
      {180, 320, 180, 320, {0, 0, 180, 320}},             // the window's smallest
      {90, 40, 90, 40, {33, 0, 23, 40}},                  // tiny
      {3840, 2160, 3840, 2160, {1312, 0, 1215, 2160}},     // 4K
      {960, 540, 1920, 1080, {656, 0, 608, 1080}},        // 16:9 on a 2x screen
      {540, 960, 1080, 1920, {0, 0, 1080, 1920}},         // 9:16 on a 2x screen
      {390, 844, 1170, 2532, {0, 226, 1170, 2080}},       // a phone's page at 3x
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.ww, c.wh, c.dw, c.dh));
    const WindowMapping m = WindowMapping::Fit(c.ww, c.wh, c.dw, c.dh, kPortrait);
    EXPECT_EQ(m.box, c.box);
    EXPECT_EQ(m.pictureW, c.box.w);
    EXPECT_EQ(m.pictureH, c.box.h);
    EXPECT_EQ(m.letterboxed(), c.box.w != c.dw || c.box.h != c.dh);
    // The bars on either side differ by a pixel at most.
    EXPECT_LE(std::abs((c.dw - m.box.x - m.box.w) - m.box.x), 1);
    EXPECT_LE(std::abs((c.dh - m.box.y - m.box.h) - m.box.y), 1);
    // The box keeps the portrait shape to its rounding.
    EXPECT_NEAR(static_cast<float>(m.box.w) / static_cast<float>(m.box.h), kPortrait, 1.0f / static_cast<float>(m.box.h));

    // The picture's corners are the box's corners, in window points.
    const float scale = static_cast<float>(c.ww) / static_cast<float>(c.dw);
    const Vec2 topLeft = m.PictureToWindow(Vec2{0, 0});
    const Vec2 bottomRight = m.PictureToWindow(Vec2{static_cast<float>(m.pictureW), static_cast<float>(m.pictureH)});
    EXPECT_NEAR(topLeft.x, static_cast<float>(c.box.x) * scale, 1e-3f);
    EXPECT_NEAR(topLeft.y, static_cast<float>(c.box.y) * scale, 1e-3f);
    EXPECT_NEAR(bottomRight.x, static_cast<float>(c.box.x + c.box.w) * scale, 1e-3f);
    EXPECT_NEAR(bottomRight.y, static_cast<float>(c.box.y + c.box.h) * scale, 1e-3f);

    // The window's centre is the picture's centre, and points go there and
    // back unchanged.
    const Vec2 centre = m.WindowToPicture(Vec2{c.ww / 2.0f, c.wh / 2.0f});
    EXPECT_NEAR(centre.x, m.pictureW / 2.0f, 1.0f);
    EXPECT_NEAR(centre.y, m.pictureH / 2.0f, 1.0f);
    for (Vec2 p : {Vec2{1, 1}, Vec2{m.pictureW * 0.25f, m.pictureH * 0.8f}, Vec2{m.pictureW - 1.0f, m.pictureH - 1.0f}}) {
      const Vec2 back = m.WindowToPicture(m.PictureToWindow(p));
      EXPECT_NEAR(back.x, p.x, 1e-2f);
      EXPECT_NEAR(back.y, p.y, 1e-2f);
      EXPECT_TRUE(m.InPicture(m.PictureToWindow(p)));
    }
    // A point in a bar is outside the picture.
    if (m.box.x > 1) {
      EXPECT_FALSE(m.InPicture(Vec2{0.5f, c.wh / 2.0f}));
      EXPECT_LT(m.WindowToPicture(Vec2{0.5f, c.wh / 2.0f}).x, 0);
    }
    if (m.box.y > 1) {
      EXPECT_FALSE(m.InPicture(Vec2{c.ww / 2.0f, c.wh - 0.5f}));
    }
  }
}

TEST(WindowMapping, APictureLaidOutAtAnotherResolutionScalesThroughTheBox) {
  // The driven page: a 390 x 844 canvas at 3x, the game laid out on the
  // headless 1080 x 1920 screen.
  const WindowMapping m = WindowMapping::Fit(390, 844, 1170, 2532, kPortrait).WithPictureSize(1080, 1920);
  const Vec2 top = m.PictureToWindow(Vec2{0, 0});
  EXPECT_NEAR(top.y, 226 / 3.0f, 1e-3f);
  const Vec2 p = m.WindowToPicture(Vec2{195, 422});
  EXPECT_NEAR(p.x, 540, 1.0f);
  EXPECT_NEAR(p.y, 960, 1.0f);
  const FRect r = m.PictureToWindow(FRect{0, 0, 1080, 1920});
  EXPECT_NEAR(r.w, 390, 1e-2f);
  EXPECT_NEAR(r.h, 2080 / 3.0f, 1e-2f);
}

// With a tallest aspect, a window taller than the portrait shape keeps its
// whole height down to that aspect; a still taller one is boxed at it, and a
// wider one is boxed at the portrait shape as before.
TEST(WindowMapping, ATallWindowUsesItsHeightDownToTheTallestAspect) {
  constexpr float kTallest = 9.0f / 22.0f;
  const struct {
    const char* shape;
    int w, h;
    IRect box;
  } cases[] = {
      {"9:16", 540, 960, {0, 0, 540, 960}},
      {"19.5:9", 480, 1040, {0, 0, 480, 1040}},
      {"20:9", 450, 1000, {0, 0, 450, 1000}},
      {"1:2", 500, 1000, {0, 0, 500, 1000}},
      {"9:22, the tallest", 450, 1100, {0, 0, 450, 1100}},
      {"1:3, taller still", 400, 1200, {0, 111, 400, 978}},
      {"16:9", 960, 540, {328, 0, 304, 540}},
      {"a phone's page at 3x", 1170, 2532, {0, 0, 1170, 2532}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const WindowMapping m = WindowMapping::Fit(c.w, c.h, kPortrait, kTallest);
    EXPECT_EQ(m.box, c.box);
    EXPECT_EQ(m.pictureH, c.box.h);
    // Points still go both ways through the box.
    const Vec2 p = m.WindowToPicture(m.PictureToWindow(Vec2{12, 34}));
    EXPECT_NEAR(p.x, 12, 1e-3f);
    EXPECT_NEAR(p.y, 34, 1e-3f);
  }
}

TEST(WindowMapping, AnEmptyWindowHasAnEmptyPictureAndMapsWithoutDividingByZero) {
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 600}, std::pair{800, 0}}) {
    const WindowMapping m = WindowMapping::Fit(w, h, w, h, kPortrait);
    EXPECT_TRUE(m.empty());
    const Vec2 p = m.WindowToPicture(Vec2{10, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_FALSE(m.InPicture(Vec2{0, 0}));
  }
  // No aspect: the picture is the whole output.
  const WindowMapping all = WindowMapping::Fit(800, 600, 0);
  EXPECT_EQ(all.box, (IRect{0, 0, 800, 600}));
  EXPECT_FALSE(all.letterboxed());
}

}  // namespace
}  // namespace chroma::draw
