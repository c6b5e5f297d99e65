// The shop's pictures: every entry of the seed catalogue has its own art,
// and no two items of a tab look alike at the size a cell shows them (a
// painter that falls through to a shared default, or two numbers mapped to
// one design, fails here).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/data/ItemData.h"
#include "game/screens/ColorCell.h"

namespace chroma::testing {
namespace {

// A picture as a cell shows it, reduced to a coarse grid of premultiplied
// colour: enough to tell shapes and motifs apart, blind to anti-aliasing.
constexpr int kGrid = 24;
using Thumb = std::vector<std::array<float, 3>>;

Thumb ThumbOf(const std::string& sprite, Color tint = Color::White()) {
  auto s = content::ArtSprite(sprite);
  EXPECT_TRUE(s) << sprite;
  Thumb out(kGrid * kGrid, {0, 0, 0});
  if (!s) return out;
  const auto& tex = s->texture();
  const auto& px = tex->pixels();
  const int w = tex->width(), h = tex->height();
  std::vector<int> counts(kGrid * kGrid, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[static_cast<size_t>(y * w + x)];
      const float a = static_cast<float>(p >> 24) / 255.0f;
      const float rgb[3] = {static_cast<float>((p >> 16) & 0xff) / 255.0f * tint.r,
                            static_cast<float>((p >> 8) & 0xff) / 255.0f * tint.g,
                            static_cast<float>(p & 0xff) / 255.0f * tint.b};
      const size_t cell = static_cast<size_t>((y * kGrid / h) * kGrid + x * kGrid / w);
      for (size_t c = 0; c < 3; ++c) out[cell][c] += a * rgb[c];
      ++counts[cell];
    }
  for (size_t i = 0; i < out.size(); ++i)
    for (auto& v : out[i]) v /= static_cast<float>(std::max(1, counts[i]));
  return out;
}

// Below this share of differing ink two pictures read as one design: a
// copy measures 0, a copy with one small change a few hundredths; the
// closest two designs of the catalogue (the ball and the shaded moon) about
// 0.07, the ball and the cube 0.09.
constexpr float kAlike = 0.05f;

// The share of the two pictures' ink that differs: 0 for the same picture,
// 1 for two that share no pixel.
float Distance(const Thumb& a, const Thumb& b) {
  float differ = 0, ink = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t c = 0; c < 3; ++c) {
      differ += std::fabs(a[i][c] - b[i][c]);
      ink += a[i][c] + b[i][c];
    }
  return ink > 0 ? differ / ink : 0;
}

struct Entry {
  std::string itemId, itemClass;
  int index;
};

std::vector<Entry> SeedCatalogue() {
  std::ifstream file(std::string(CHROMA_SOURCE_DIR) + "/assets/seed/catalog-1.00.json");
  EXPECT_TRUE(file) << "assets/seed/catalog-1.00.json";
  std::vector<Entry> out;
  if (!file) return out;
  for (const auto& e : nlohmann::json::parse(file)) {
    const std::string id = e.at("ItemId").get<std::string>();
    out.push_back({id, e.at("ItemClass").get<std::string>(), ItemData::ParseIndex(id).value_or(-1)});
  }
  return out;
}

TEST(ShopArtTest, EveryCatalogueItemHasItsOwnPictureAndNoTwoOfATabLookAlike) {
  content::RegisterArt();
  const auto table = content::run::ColorTable();
  // A tab's pictures by item id, as its cells show them: bodies and faces
  // as their own sprites, trails as their icons, colours as the swatch in
  // the colour's joystick colour.
  std::map<std::string, std::map<std::string, Thumb>> tabs;
  const auto catalogue = SeedCatalogue();
  ASSERT_EQ(catalogue.size(), 45u);  // 13 bodies (one withdrawn), 12 faces, 8 trails, 12 colours
  for (const Entry& e : catalogue) {
    SCOPED_TRACE(e.itemId);
    ASSERT_GE(e.index, 0);
    if (e.itemClass == "Body") {
      tabs["Body"][e.itemId] = ThumbOf(ItemData::IconKey("Shape", e.index));
    } else if (e.itemClass == "Face") {
      tabs["Face"][e.itemId] = ThumbOf(ItemData::IconKey("Face", e.index));
    } else if (e.itemClass == "Effect") {
      tabs["Effect"][e.itemId] = ThumbOf(ItemData::IconKey("Fx", e.index));
      EXPECT_TRUE(Resources::Load<Texture>("Player_fx/" + ItemData::IconKey("Fx", e.index)));
    } else if (e.itemClass == "Color") {
      ASSERT_LT(static_cast<size_t>(e.index), table.size());
      tabs["Color"][e.itemId] =
          ThumbOf(ItemData::IconKey(ColorCell::SWATCH_PREFIX, e.index), table[static_cast<size_t>(e.index)].joystickColor);
    } else {
      ADD_FAILURE() << "unknown class " << e.itemClass;
    }
  }
  EXPECT_EQ(tabs["Body"].size(), 13u);
  EXPECT_EQ(tabs["Face"].size(), 12u);
  EXPECT_EQ(tabs["Effect"].size(), 8u);
  EXPECT_EQ(tabs["Color"].size(), 12u);

  for (const auto& [tab, pictures] : tabs) {
    for (auto a = pictures.begin(); a != pictures.end(); ++a) {
      for (auto b = std::next(a); b != pictures.end(); ++b) {
        EXPECT_GT(Distance(a->second, b->second), kAlike) << tab << ": " << a->first << " and " << b->first << " look alike";
      }
    }
  }
}

}  // namespace
}  // namespace chroma::testing
