// Pre-scaled copies: on the software renderer a texture copied at the same
// on-screen size frame after frame is kept scaled to that size and copied
// 1:1. The tiles of a climb move every frame (their layer is never cached),
// so each case moves the camera under glowing, scaled tiles and compares
// every frame with a renderer that scales each copy as it draws it.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "GraphicsFixture.h"

namespace chroma::test {
namespace {

class PrescaleTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    reference = Offscreen();
    ASSERT_TRUE(reference);
    reference->SetPrescaling(false);
    for (int i = 0; i < 4; ++i) {
      SpriteRenderer* t = AddSprite("Tile", {-1.6f + 1.1f * static_cast<float>(i), -1.0f + 0.7f * static_cast<float>(i), 0},
                                    Color(0.2f + 0.2f * static_cast<float>(i), 0.8f, 0.5f));
      t->size = {1.3f, 0.7f};
      t->material->SetColor("_GlowColor", Color(1, 0.5f, 0.2f));
      t->material->EnableKeyword("GLOW_ON");
      tiles.push_back(t);
    }
  }
  void TearDown() override {
    reference.reset();
    GraphicsTest::TearDown();
  }
  // One frame on both renderers, the camera a little further up.
  void Step() {
    camera->gameObject()->transform().localPosition.y += 0.037f;
    Engine::Get().Frames(1);
    renderer->Render();
    reference->Render();
  }
  void ExpectSameAsReference(const std::string& when) {
    int differing = 0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        Color a = renderer->PixelAt(x, y), b = reference->PixelAt(x, y);
        if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 3.5f / 255) ++differing;
      }
    EXPECT_EQ(differing, 0) << when;
  }

  std::unique_ptr<sdl::Renderer> reference;
  std::vector<SpriteRenderer*> tiles;
};

TEST_F(PrescaleTest, MovingTilesAtAFixedSizeAreCopiedPrescaledAndLookTheSame) {
  for (int i = 0; i < 6; ++i) {
    Step();
    ExpectSameAsReference("frame " + std::to_string(i));
  }
  EXPECT_GT(renderer->stats().prescaledCopies, 0);
  EXPECT_EQ(reference->stats().prescaledCopies, 0);
  EXPECT_GT(renderer->stats().glows, 0);
}

TEST_F(PrescaleTest, ChangesToPrescaledTilesAreDrawn) {
  for (int i = 0; i < 5; ++i) Step();
  ASSERT_GT(renderer->stats().prescaledCopies, 0);
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  std::vector<Change> changes{
      {"tint", [&] { tiles[1]->material->SetColor("_Color", Color(0.9f, 0.1f, 0.1f)); }},
      {"glow colour", [&] { tiles[2]->material->SetColor("_GlowColor", Color(0.1f, 0.3f, 1)); }},
      {"sprite", [&] { tiles[0]->sprite = content::ArtSprite("Panel"); }},
      {"size", [&] { tiles[3]->size = {1.7f, 0.9f}; }},
      {"growing every frame", [&] { tiles[3]->size = tiles[3]->size * 1.05f; }},
      {"glow off", [&] { tiles[1]->material->DisableKeyword("GLOW_ON"); }},
  };
  for (const Change& c : changes)
    for (int i = 0; i < 4; ++i) {
      c.apply();
      Step();
      ExpectSameAsReference(std::string(c.name) + ", frame " + std::to_string(i));
    }
}

TEST_F(PrescaleTest, AStandingTileIsCopiedPrescaledToo) {
  for (int i = 0; i < 5; ++i) {
    Engine::Get().Frames(1);
    renderer->Render();
    reference->Render();
  }
  ExpectSameAsReference("standing");
  // A still frame: its layers may be cached, and what they show matches;
  // with the cache off the tiles are drawn again every frame, pre-scaled.
  renderer->SetLayerCaching(false);
  reference->SetLayerCaching(false);
  for (int i = 0; i < 4; ++i) {
    Engine::Get().Frames(1);
    renderer->Render();
    reference->Render();
  }
  ExpectSameAsReference("uncached");
  EXPECT_GT(renderer->stats().prescaledCopies, 0);
}

}  // namespace
}  // namespace chroma::test
