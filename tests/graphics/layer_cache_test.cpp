// Cached layers: a canvas that stands still is copied from its texture, and
// any change to what it shows draws it again. Each case builds a small
// overlapping canvas, lets it settle into the cache, changes one thing, and
// compares the next frame with a renderer that caches nothing.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "GraphicsFixture.h"

namespace chroma::test {
namespace {

struct LayerScene {
  Image* backdrop = nullptr;
  Image* panel = nullptr;
  Image* badge = nullptr;
  Text* label = nullptr;
};

struct ChangeCase {
  const char* name;
  Vec2 probe;  // canvas point whose colour the change must alter
  std::function<void(LayerScene&)> change;
};

class LayerCacheTest : public GraphicsTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  LayerScene Build() {
    LayerScene s;
    s.backdrop = AddImage("Backdrop", Rect(0, 0, 1080, 1920), Color(0.1f, 0.3f, 0.5f, 0.8f));
    s.panel = AddImage("Panel", Rect(140, 560, 800, 800), Color::White());
    s.panel->sprite = content::ArtSprite("Panel");
    s.panel->type = ImageType::Sliced;
    s.badge = AddImage("Badge", Rect(240, 660, 300, 300), Color(0.9f, 0.2f, 0.2f));
    SceneObject* o = SceneObject::Create("Label", canvas->gameObject());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {200, 1100};
    rt->sizeDelta = {680, 200};
    s.label = o->AddComponent<Text>();
    s.label->text = "■■■";
    s.label->fontSize = 150;
    s.label->color = Color(0, 0.6f, 0);
    return s;
  }
  // The frame as an uncached renderer draws the same scene.
  std::unique_ptr<sdl::Renderer> Reference() {
    auto ref = Offscreen();
    ref->SetLayerCaching(false);
    ref->Render();
    return ref;
  }
  // A cached copy's half-transparent pixels (a rounded corner's edge) had
  // their colour divided by their alpha once and are blended again: a level
  // or two off per channel, never more.
  void ExpectSameAsReference(const sdl::Renderer& ref, const char* when) {
    int differing = 0;
    for (int y = 0; y < H; y += 6)
      for (int x = 0; x < W; x += 6) {
        Color a = renderer->PixelAt(x, y), b = ref.PixelAt(x, y);
        if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 6.5f / 255) ++differing;
      }
    EXPECT_EQ(differing, 0) << when;
  }
};

TEST_P(LayerCacheTest, AChangeOnACachedLayerIsDrawn) {
  const ChangeCase& c = GetParam();
  LayerScene s = Build();
  for (int i = 0; i < 3; ++i) Draw();
  ASSERT_GT(renderer->stats().cachedLayers, 0) << "the still canvas is not cached";
  ExpectSameAsReference(*Reference(), "settled");
  Color before = At(CanvasPx(c.probe.x, c.probe.y));

  c.change(s);
  Draw();
  Color after = At(CanvasPx(c.probe.x, c.probe.y));
  EXPECT_GT(std::fabs(after.r - before.r) + std::fabs(after.g - before.g) + std::fabs(after.b - before.b), 0.1f)
      << c.name << ": the probe did not change";
  ExpectSameAsReference(*Reference(), c.name);
  // Still again: cached again, still the same picture.
  for (int i = 0; i < 3; ++i) Draw();
  EXPECT_GT(renderer->stats().cachedLayers, 0);
  ExpectSameAsReference(*Reference(), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LayerCacheTest,
    ::testing::Values(
        ChangeCase{"transform", {300, 700},
                   [](LayerScene& s) { s.badge->rectTransform()->anchoredPosition = {600, 660}; }},
        ChangeCase{"rotation", {500, 720}, [](LayerScene& s) { s.badge->gameObject()->transform().localRotation = 45; }},
        ChangeCase{"colour", {390, 810}, [](LayerScene& s) { s.badge->color = Color(0.1f, 0.1f, 0.9f); }},
        ChangeCase{"sprite", {150, 570}, [](LayerScene& s) { s.panel->sprite = content::ArtSprite("White"); }},
        ChangeCase{"text", {540, 1200}, [](LayerScene& s) { s.label->text = "."; }},
        ChangeCase{"shown flag", {390, 810}, [](LayerScene& s) { s.badge->gameObject()->SetActive(false); }},
        ChangeCase{"draw order", {390, 810}, [](LayerScene& s) { s.panel->gameObject()->SetAsLastSibling(); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) {
      std::string n;
      for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
      return n;
    });

}  // namespace
}  // namespace chroma::test
