// The generated art: every sprite paints something, the catalogue's keys and
// the trail textures are there, and a contact sheet of all of it is written
// to the build folder (art_sheet.png) for people to look at.
#include <cstdio>
#include <set>

#include "GraphicsFixture.h"
#include "game/platform/Assets.h"

namespace chroma::test {
namespace {

std::vector<std::shared_ptr<Sprite>> AllSprites() {
  std::vector<std::shared_ptr<Sprite>> out;
  for (auto& atlas : content::SpriteAtlases())
    for (auto& name : atlas->names()) out.push_back(atlas->GetSprite(name));
  return out;
}

TEST(ArtTest, EverySpritePaintsVisiblePixels) {
  auto sprites = AllSprites();
  ASSERT_GT(sprites.size(), 100u);
  for (auto& s : sprites) {
    const auto& px = s->texture()->pixels();
    size_t visible = 0;
    for (uint32_t p : px) visible += (p >> 24) > 32;
    EXPECT_GT(visible, px.size() / 200) << s->name();
    // Shapes keep clear of the top border (their soft edges fit inside);
    // only the plain fill and the flags are meant to reach it.
    if (s->name() == "White" || s->name().size() == 2) continue;
    int w = s->texture()->width();
    int edge = 0;
    for (int x = 0; x < w; ++x) edge += (px[static_cast<size_t>(x)] >> 24) > 200;
    EXPECT_LT(edge, w) << s->name();
  }
}

TEST(ArtTest, ItemKeysTrailTexturesAndFlagsExist) {
  content::RegisterArt();
  for (int i = 0; i < 16; ++i) {
    char body[16], face[16];
    std::snprintf(body, sizeof body, "Shape%03d", i);
    std::snprintf(face, sizeof face, "Face%03d", i);
    EXPECT_TRUE(content::ArtSprite(body)) << body;
    EXPECT_TRUE(content::ArtSprite(face)) << face;
  }
  for (int i = 0; i < 12; ++i) {
    char fx[24];
    std::snprintf(fx, sizeof fx, "Fx%03d", i);
    EXPECT_TRUE(content::ArtSprite(fx)) << fx;
    auto tex = Resources::Load<Texture>(std::string("Player_fx/") + fx);
    ASSERT_TRUE(tex) << fx;
    EXPECT_EQ(tex->width(), 64);
  }
  EXPECT_FALSE(Resources::Load<Texture>("Player_fx/Fx999"));
  for (const char* code : {"KR", "US", "JP", "GB", "DE", "FR", "IT", "RU"}) EXPECT_TRUE(content::ArtSprite(code)) << code;
  EXPECT_FALSE(content::ArtSprite("NoSuchSprite"));
}

TEST_F(GraphicsTest, ContactSheetOfAllArt) {
  auto sprites = AllSprites();
  camera->backgroundColor = Color::Hex(0x2a2d45);
  const int cols = 10;
  const float cell = 1080.0f / cols;
  int i = 0;
  for (auto& s : sprites) {
    int row = i / cols, col = i % cols;
    ++i;
    Image* img = AddImage(s->name(), Rect(static_cast<float>(col) * cell + 6, 1920 - static_cast<float>(row + 1) * cell + 6,
                                          cell - 12, cell - 12),
                          Color::White());
    img->sprite = s;
    img->preserveAspect = true;
  }
  Draw();
  std::string path = std::string(CHROMA_BINARY_DIR) + "/art_sheet.png";
  EXPECT_TRUE(renderer->SavePNG(path));
}

}  // namespace
}  // namespace chroma::test
