// What the shared draw lists hand a renderer without rectangle calls, and
// the portrait box in an output of any shape.
#include "game/platform/draw/DrawList.h"

#include <gtest/gtest.h>

namespace chroma::draw {
namespace {

TEST(QuadOf, CopiesBecomeTheirFourCornersTurnedAndMirroredAsSdlDrawsThem) {
  DrawCmd c;
  c.kind = DrawCmd::Copy;
  c.src = IRect{16, 0, 16, 32};  // the right half of a 32 x 32 texture
  c.dst = FRect{10, 20, 40, 20};
  Vertex q[4];
  QuadOf(c, 32, 32, q);
  // Upright: top-left, top-right, bottom-right, bottom-left.
  EXPECT_FLOAT_EQ(q[0].x, 10);
  EXPECT_FLOAT_EQ(q[0].y, 20);
  EXPECT_FLOAT_EQ(q[2].x, 50);
  EXPECT_FLOAT_EQ(q[2].y, 40);
  EXPECT_FLOAT_EQ(q[0].u, 0.5f);
  EXPECT_FLOAT_EQ(q[1].u, 1.0f);
  EXPECT_FLOAT_EQ(q[3].v, 1.0f);

  // Turned 90 degrees clockwise about the centre (30, 30): the top-left
  // corner goes to the top-right of the turned box.
  c.turned = true;
  c.angle = 90;
  QuadOf(c, 32, 32, q);
  EXPECT_NEAR(q[0].x, 40, 1e-4);
  EXPECT_NEAR(q[0].y, 10, 1e-4);
  EXPECT_NEAR(q[2].x, 20, 1e-4);
  EXPECT_NEAR(q[2].y, 50, 1e-4);

  // Mirrored: the texture runs right to left.
  c.angle = 0;
  c.flip = true;
  QuadOf(c, 32, 32, q);
  EXPECT_FLOAT_EQ(q[0].u, 1.0f);
  EXPECT_FLOAT_EQ(q[1].u, 0.5f);
}

TEST(QuadOf, FillsCarryTheirColourAndNoTextureCoordinatesToSpeakOf) {
  DrawCmd c;
  c.kind = DrawCmd::Fill;
  c.color = Rgba8{10, 20, 30, 40};
  c.dst = FRect{0, 0, 5, 5};
  Vertex q[4];
  QuadOf(c, 0, 0, q);
  for (const Vertex& v : q) {
    EXPECT_EQ(v.color.r, 10);
    EXPECT_EQ(v.color.a, 40);
  }
}

TEST(LetterboxBox, ThePortraitPictureSitsCentredBetweenBars) {
  const float portrait = 1080.0f / 1920.0f;
  const struct {
    int w, h;
    float aspect;
    IRect box;
  } cases[] = {
      {540, 960, portrait, {0, 0, 540, 960}},      // the picture's own shape
      {1800, 1400, portrait, {506, 0, 788, 1400}},  // a landscape window: bars left and right
      {540, 1200, portrait, {0, 120, 540, 960}},    // a tall phone: bars above and below
      {800, 600, 0, {0, 0, 800, 600}},              // no aspect: the whole output
      {0, 600, portrait, {0, 0, 0, 600}},
  };
  for (const auto& c : cases) {
    const IRect b = LetterboxBox(c.w, c.h, c.aspect);
    EXPECT_EQ(b.x, c.box.x) << c.w << "x" << c.h;
    EXPECT_EQ(b.y, c.box.y) << c.w << "x" << c.h;
    EXPECT_EQ(b.w, c.box.w) << c.w << "x" << c.h;
    EXPECT_EQ(b.h, c.box.h) << c.w << "x" << c.h;
  }
}

TEST(StripRichText, TagsGoAndALeadingColourIsKept) {
  Color lead = Color::White();
  EXPECT_EQ(StripRichText("<color=#ff0000>Red</color> and <b>bold</b> <unknown>", &lead), "Red and bold <unknown>");
  EXPECT_FLOAT_EQ(lead.r, 1.0f);
  EXPECT_FLOAT_EQ(lead.g, 0.0f);
}

}  // namespace
}  // namespace chroma::draw
