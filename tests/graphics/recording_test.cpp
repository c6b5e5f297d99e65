// A recorded frame: the draws of one frame as the scene asks for them, with
// the pixels of every texture they use (the frame-cost benchmark replays it
// through bare SDL as its reference). Recording reads textures back in the
// middle of the frame, so the frame it records must look as it would have;
// it lists the draws that a cached layer stands in for; it carries each
// draw's colour and rectangle and each texture's pixels; and it stops after
// the one frame.
#include <cmath>

#include "GraphicsFixture.h"

namespace chroma::test {
namespace {

using RecordedDraw = sdl::DrawRecording::Draw;

class RecordingTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    reference = Offscreen();
    ASSERT_TRUE(reference);
    // The tile's own texture is drawn, not a copy kept at its size.
    renderer->SetPrescaling(false);
    reference->SetPrescaling(false);
    // Three panels on one spot: a canvas worth caching.
    for (int i = 0; i < 3; ++i) AddImage("Panel" + std::to_string(i), {100, 200, 600, 300}, Color(1, 0, 0, 0.5f));
    SpriteRenderer* tile = AddSprite("Tile", {0, 0, 0}, Color(0.2f, 0.8f, 0.5f));
    tile->size = {1.3f, 0.7f};
  }
  void TearDown() override {
    reference.reset();
    GraphicsTest::TearDown();
  }
  void Both() {
    Engine::Get().Frames(1);
    renderer->Render();
    reference->Render();
  }
  int Differing() const {
    int differing = 0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        Color a = renderer->PixelAt(x, y), b = reference->PixelAt(x, y);
        if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 1.5f / 255) ++differing;
      }
    return differing;
  }
  std::unique_ptr<sdl::Renderer> reference;
};

TEST_F(RecordingTest, TheRecordedFrameLooksAsItWouldAndListsWhatTheSceneDraws) {
  for (int i = 0; i < 3; ++i) Both();
  sdl::DrawRecording rec;
  renderer->RecordNextFrame(&rec);
  Both();
  EXPECT_EQ(Differing(), 0);
  EXPECT_GT(renderer->stats().cachedLayers, 0) << "the panels' canvas should be copied from its cache";

  EXPECT_EQ(rec.width, W);
  EXPECT_EQ(rec.height, H);
  ASSERT_FALSE(rec.draws.empty());
  EXPECT_EQ(rec.draws.front().kind, RecordedDraw::Clear);
  // The three panels, each as the scene asks for it: half-transparent red
  // over canvas (100, 200) to (700, 500), half a pixel a canvas unit.
  int panels = 0;
  for (const RecordedDraw& d : rec.draws) {
    if (d.kind != RecordedDraw::Fill || d.color.r != 255 || d.color.g != 0 || d.color.b != 0) continue;
    ++panels;
    EXPECT_NEAR(d.color.a, 128, 1);
    EXPECT_NEAR(d.dst.x, 50, 1);
    EXPECT_NEAR(d.dst.y, H - 250, 1);
    EXPECT_NEAR(d.dst.w, 300, 1);
    EXPECT_NEAR(d.dst.h, 150, 1);
  }
  EXPECT_EQ(panels, 3);
  // The tile: a textured draw whose texture came with its pixels.
  int textured = 0;
  for (const RecordedDraw& d : rec.draws) {
    if (d.textureIndex < 0) continue;
    ++textured;
    EXPECT_EQ(d.texture, nullptr) << "the renderer's own handle is not recorded";
    ASSERT_LT(static_cast<size_t>(d.textureIndex), rec.textures.size());
    const auto& t = rec.textures[static_cast<size_t>(d.textureIndex)];
    ASSERT_EQ(t.argb.size(), static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
    bool opaque = false;
    for (uint32_t p : t.argb) opaque = opaque || (p >> 24) == 255;
    EXPECT_TRUE(opaque) << "texture " << d.textureIndex << " came back empty";
  }
  EXPECT_GE(textured, 1);

  // Only that frame is recorded, and the renderer draws on as before.
  const size_t drawn = rec.draws.size();
  Both();
  EXPECT_EQ(rec.draws.size(), drawn);
  EXPECT_EQ(Differing(), 0);
}

}  // namespace
}  // namespace chroma::test
