// The portrait picture in outputs of other shapes: bars of black around it,
// and inside them the same picture a portrait output of the box's size
// draws, in the frame where a layer settles into its cached copy (drawn
// through a texture of its own, then the picture's drawing area again) and a
// popup's blur backdrop reads the picture back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GraphicsFixture.h"
#include "Pictures.h"

namespace chroma::test {
namespace {

constexpr float kPortrait = 1080.0f / 1920.0f;

struct Shape {
  const char* name;
  int w, h;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.w << "x" << s.h; }

class LetterboxPictureTest : public GraphicsTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // A still canvas worth caching (overlapping images); a canvas above it
  // with a marker; a popup above that: a blur backdrop and a second marker
  // over the blur. Returns the popup.
  SceneObject* Build() {
    AddImage("Backdrop", Rect(0, 0, 1080, 1920), Color(0.1f, 0.3f, 0.5f, 1));
    Image* panel = AddImage("Panel", Rect(140, 560, 800, 800), Color::White());
    panel->sprite = content::ArtSprite("Panel");
    panel->type = ImageType::Sliced;
    AddImage("Badge", Rect(240, 660, 300, 300), Color(0.9f, 0.8f, 0.2f));
    AddImage("Hud", Rect(700, 1500, 200, 200), Color(0, 1, 0), nullptr, 3);
    Image* popup = AddImage("Popup", Rect(0, 0, 1080, 1920), Color(0, 0, 0, 0), nullptr, 5);
    AddImage("BlurBackground", Rect(0, 0, 1080, 1920), Color::White(), popup->gameObject());
    AddImage("Dim", Rect(0, 0, 1080, 1920), Color(0, 0, 0, 0.4f), popup->gameObject());
    AddImage("Marker", Rect(700, 300, 200, 200), Color(1, 0, 0), popup->gameObject());
    return popup->gameObject();
  }
  static std::unique_ptr<sdl::Renderer> Renderer(int w, int h, float aspect) {
    sdl::RendererOptions options;
    options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
    options.portraitAspect = aspect;
    std::string error;
    auto r = sdl::Renderer::CreateOffscreen(w, h, options, &error);
    EXPECT_TRUE(r) << error;
    return r;
  }
};

TEST_P(LetterboxPictureTest, ThePictureSitsBetweenBlackBarsAsAPortraitOutputDrawsIt) {
  const Shape& shape = GetParam();
  SceneObject* popup = Build();
  popup->SetActive(false);
  auto wide = Renderer(shape.w, shape.h, kPortrait);
  ASSERT_TRUE(wide);
  Engine::Get().Frames(1);
  wide->Render();
  // The popup opens in the second frame of the still canvas, which draws
  // the canvas into its cached copy first, then blurs what is drawn.
  popup->SetActive(true);
  const Picture output = RenderToPng(*wide, std::string("letterbox_") + shape.name, true);
  ASSERT_GT(wide->stats().cachedLayers, 0) << "the still canvas is not cached";
  ASSERT_GT(wide->stats().textureUploads, 0) << "the cached copy was made before";
  const draw::WindowMapping& m = wide->mapping();
  EXPECT_EQ(Engine::Get().screenWidth, m.box.w);
  EXPECT_EQ(Engine::Get().screenHeight, m.box.h);
  ASSERT_EQ(output.width, shape.w);
  ASSERT_EQ(output.height, shape.h);
  // Later frames copy the cached layer.
  const Picture picture = RenderToPng(*wide, std::string("letterbox_picture_") + shape.name);
  ASSERT_EQ(picture.width, m.box.w);
  ASSERT_EQ(picture.height, m.box.h);

  // The bars are black, all along.
  int barPixels = 0, litBarPixels = 0;
  for (int y = 0; y < output.height; y += 3)
    for (int x = 0; x < output.width; x += 3) {
      if (x >= m.box.x && x < m.box.x + m.box.w && y >= m.box.y && y < m.box.y + m.box.h) continue;
      ++barPixels;
      const Color c = output.At(x, y);
      if (c.r + c.g + c.b > 0) ++litBarPixels;
    }
  EXPECT_GT(barPixels, 0);
  EXPECT_EQ(litBarPixels, 0) << shape.name;

  // Inside them: the picture a portrait output of the box's size draws,
  // which is also what the picture alone saves.
  auto portrait = Renderer(m.box.w, m.box.h, 0);
  ASSERT_TRUE(portrait);
  portrait->SetLayerCaching(false);
  const Picture reference = RenderToPng(*portrait, std::string("letterbox_reference_") + shape.name);
  int differing = 0, compared = 0;
  for (int y = 0; y < reference.height; y += 4)
    for (int x = 0; x < reference.width; x += 4) {
      const Color a = output.At(m.box.x + x, m.box.y + y), b = reference.At(x, y), c = picture.At(x, y);
      ++compared;
      if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 6.0f / 255 ||
          std::fabs(a.r - c.r) + std::fabs(a.g - c.g) + std::fabs(a.b - c.b) > 0)
        ++differing;
    }
  EXPECT_EQ(differing, 0) << shape.name << ": " << differing << " of " << compared << " pixels";
  // The markers are at their places on the picture: the one over the blur
  // red, the one under it green through the blur and the dim.
  auto at = [&](float cx, float cy) {
    return output.At(m.box.x + static_cast<int>(cx * m.box.w / 1080.0f),
                     m.box.y + static_cast<int>(m.box.h - cy * m.box.h / 1920.0f));
  };
  const Color red = at(800, 400), green = at(800, 1600);
  EXPECT_GT(red.r, 0.5f) << shape.name;
  EXPECT_LT(red.g + red.b, 0.1f) << shape.name;
  EXPECT_GT(green.g, red.g + 0.2f) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, LetterboxPictureTest,
                         ::testing::Values(Shape{"16x9", 960, 540}, Shape{"4x3", 800, 600}, Shape{"21x9", 1260, 540},
                                           Shape{"1x2", 500, 1000}, Shape{"tiny", 120, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chroma::test
