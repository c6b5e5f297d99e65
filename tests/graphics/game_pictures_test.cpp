// Pixel facts of the real game drawn by the SDL renderer: tiles in their
// colour at their place, and the dim layer of a popup darkening the lobby
// behind it while the popup itself stays bright.
#include <gtest/gtest.h>

#include <cmath>

#include "game/content/art/TextPresets.h"
#include "game/driver/Driver.h"
#include "game/platform/Engine.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "game/platform/sdl/FrontEnd.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"
#include "support/GameHarness.h"

namespace chroma::test {
namespace {

constexpr int W = 540, H = 960;

std::unique_ptr<sdl::Renderer> MakeRenderer() {
  sdl::RendererOptions options;
  options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
  std::string error;
  auto r = sdl::Renderer::CreateOffscreen(W, H, options, &error);
  EXPECT_TRUE(r) << error;
  return r;
}

// A world point on the output, as the renderer maps it through the camera.
Vec2 WorldToPixel(Vec3 p) {
  Camera* cam = Camera::main();
  Vec3 c = cam->gameObject()->position();
  float k = static_cast<float>(H) / (2 * cam->orthographicSize);
  return {W / 2.0f + (p.x - c.x) * k, H / 2.0f - (p.y - c.y) * k};
}

float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }
float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

TEST(GamePictures, WaitingTilesShowTheirOwnColourAtTheirPlace) {
  testing::GameHarness game(5);
  game.Advance(5);
  GameManager* gm = GameManager::Instance();
  ASSERT_TRUE(gm);
  gm->GameStart();
  game.Advance(2);
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer);
  renderer->Render();
  ASSERT_TRUE(Camera::main());

  // The colours of the run's set, to tell the tiles apart.
  std::vector<Color> palette;
  for (TileObject* t : gm->queseTiles) {
    bool known = false;
    for (Color c : palette) known = known || Distance(c, t->originalColor) < 0.01f;
    if (!known) palette.push_back(t->originalColor);
  }
  ASSERT_GE(palette.size(), 2u);

  int checked = 0;
  for (TileObject* t : gm->queseTiles) {
    SpriteRenderer* body = t->spriteRenderer;
    Vec3 centre = body->gameObject()->position();
    // A third of the way to the tile's right edge: clear of its landing spot.
    Vec2 px = WorldToPixel(centre + Vec3{body->size.x * 0.33f, 0, 0});
    if (px.y < H * 0.3f || px.y > H * 0.6f) continue;  // the HUD covers the top and bottom
    Color seen = renderer->PixelAt(static_cast<int>(px.x), static_cast<int>(px.y));
    Color nearest = palette[0];
    for (Color c : palette)
      if (Distance(c, seen) < Distance(nearest, seen)) nearest = c;
    EXPECT_LT(Distance(nearest, t->originalColor), 0.01f) << "tile " << t->tileIndex << " at " << px.x << "," << px.y;
    EXPECT_LT(Distance(seen, t->originalColor), 0.45f) << "tile " << t->tileIndex;
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

// The first object of that name below `o` that is shown (or any, when
// `shownOnly` is false).
SceneObject* FindNamed(SceneObject* o, const std::string& name, bool shownOnly = false) {
  if (o->name() == name && (!shownOnly || o->activeInHierarchy())) return o;
  for (SceneObject* c : o->children())
    if (SceneObject* f = FindNamed(c, name, shownOnly)) return f;
  return nullptr;
}
SceneObject* FindShown(const std::string& name) {
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* r : s->GetRootGameObjects())
      if (SceneObject* f = FindNamed(r, name, true)) return f;
  return nullptr;
}

TEST(GamePictures, DimLayerDarkensTheLobbyBehindAPopup) {
  testing::GameHarness game(5);
  game.Advance(6);
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer);
  renderer->Render();
  // Sample a few lobby points away from the middle, where the popup sits.
  const Vec2 points[] = {{W * 0.5f, H * 0.63f}, {W * 0.22f, H * 0.8f}, {W * 0.5f, H * 0.22f}};
  Color before[3];
  for (int i = 0; i < 3; ++i) before[i] = renderer->PixelAt(static_cast<int>(points[i].x), static_cast<int>(points[i].y));

  nlohmann::json result;
  ASSERT_EQ(driver::Call("AlertPopup.OpenOneButton", nlohmann::json::array({"Hello"}), result), "");
  game.Advance(1);
  renderer->Render();

  SceneObject* dim = FindShown("Dim");
  ASSERT_TRUE(dim) << "the popup shows no dim layer";
  Image* dimImage = dim->GetComponent<Image>();
  ASSERT_TRUE(dimImage);
  float keep = 1 - dimImage->color.a;
  SceneObject* panel = nullptr;
  for (SceneObject* o = dim->parent(); o && !panel; o = o->parent()) panel = FindNamed(o, "BackGround");
  ASSERT_TRUE(panel);
  Rect pr = panel->GetComponent<RectTransform>()->WorldRect();

  for (int i = 0; i < 3; ++i) {
    Vec2 canvasPoint = EventSystem::ScreenToCanvas(points[i]);
    if (pr.Contains(canvasPoint)) continue;
    Color after = renderer->PixelAt(static_cast<int>(points[i].x), static_cast<int>(points[i].y));
    EXPECT_NEAR(after.r, before[i].r * keep, 0.04f) << i;
    EXPECT_NEAR(after.g, before[i].g * keep, 0.04f) << i;
    EXPECT_NEAR(after.b, before[i].b * keep, 0.04f) << i;
  }
  // The popup's panel shows its own colour, not dimmed.
  Vec2 inside = EventSystem::CanvasToScreen({pr.x + pr.width * 0.1f, pr.center().y});
  Color panelColor = panel->GetComponent<Image>()->color;
  Color seen = renderer->PixelAt(static_cast<int>(inside.x), static_cast<int>(inside.y));
  EXPECT_LT(Distance(seen, panelColor), 0.2f);
  EXPECT_GT(Luma(seen), Luma(panelColor) * keep + 0.02f);
}

}  // namespace
}  // namespace chroma::test
