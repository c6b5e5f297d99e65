/*
 * Checks how catalogue entries turn into face, body, effect and colour records, and how a record
 * decides whether the player may buy it. Number parsing and icon keys are tested first, since the
 * records' constructors build on both. The purchase tests then set the coin balance and inventory
 * through dm(), the data manager that the records consult when asked. Results can depend on
 * earlier calls, because a record keeps an inventory entry once it has found it.
 */
#include <gtest/gtest.h>

#include "DataFixture.h"
#include "game/data/ItemData.h"

namespace chroma::testing {
namespace {

auto Shared(protocol::CatalogItem item) { return std::make_shared<const protocol::CatalogItem>(std::move(item)); }

TEST(ItemIndex, DigitsOfTheIdReadAsOneNumber) {
  struct Case {
    const char* id;
    std::optional<int32_t> index;
  };
  // Digits are joined across letters and separators, so "B2_05" reads as 205, not 2 or 5.
  // 2147483647 is the largest int32_t; one more gives no index instead of wrapping, as does an id
  // without digits.
  const Case cases[] = {
      {"Face_007", 7},     {"B2_05", 205},        {"1234", 1234},       {"Color000", 0},
      {"x2147483647", 2147483647}, {"x2147483648", std::nullopt}, {"Face_99999999999", std::nullopt},
      {"NoDigits", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemData::ParseIndex(c.id), c.index) << c.id;
}

// Three digits is a minimum width, not a limit: 7 becomes "007", while 1234 keeps its four digits.
TEST(ItemIndex, IconKeysAreZeroFilledToThreeDigits) {
  EXPECT_EQ(ItemData::IconKey("Face", 7), "Face007");
  EXPECT_EQ(ItemData::IconKey("Shape", 1234), "Shape1234");
  EXPECT_EQ(ItemData::IconKey("Fx", 0), "Fx000");
}

TEST_F(DataTest, RecordsTakeNumberKeyAndPrice) {
  FaceData face(Shared(Entry("Face_007", "Face", 250)));
  // The icon prefix depends on the record's type, not on the id: "Body1234" gets the key
  // "Shape1234".
  BodyData body(Shared(Entry("Body1234", "Body", std::nullopt)));
  EffectData fx(Shared(Entry("Fx_002", "Effect", 10)));
  ColorData color(Shared(Entry("Color_004", "Color", 300)));

  EXPECT_EQ(face.index, 7);
  EXPECT_EQ(face.KEY_ICON, "Face007");
  EXPECT_EQ(face.itemType, eItemType::Face);
  EXPECT_EQ(face.itemPriceType, eItemPriceType::Coin);
  EXPECT_EQ(face.coin(), 250);
  EXPECT_EQ(face.itemId(), "Face_007");
  EXPECT_EQ(body.KEY_ICON, "Shape1234");
  EXPECT_EQ(body.coin(), 0);  // no "CO" price
  EXPECT_EQ(fx.KEY_ICON, "Fx002");
  EXPECT_EQ(fx.itemType, eItemType::Effect);
  // Colour sets have no icon key or sprite; they carry a colorSetting instead.
  EXPECT_TRUE(color.KEY_ICON.empty());
  EXPECT_EQ(color.sprite, nullptr);
  EXPECT_NE(color.colorSetting, nullptr);
  EXPECT_EQ(color.itemType, eItemType::Color);
}

TEST_F(DataTest, PurchasableOnlyWhenNotFreeNotOwnedAndAffordable) {
  struct Case {
    const char* id;
    const char* cls;
    int32_t balance;
    bool available;
  };
  // Each entry is built with a price of 100, even the free ones. "Body_000" is therefore refused
  // with 9999 coins because of its number, not because of a zero price. For colours the free range
  // covers 000 to 002, so "Color_003" is the first one for sale.
  const Case cases[] = {
      {"Body_005", "Body", 100, true},   // balance equal to the price
      {"Body_005", "Body", 99, false},   // one coin short
      {"Body_000", "Body", 9999, false}, // free
      {"Fx_000", "Effect", 9999, false},
      {"Color_002", "Color", 9999, false},  // the three starting sets are free
      {"Color_003", "Color", 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " with " + std::to_string(c.balance));
    dm()->coin(c.balance);
    std::shared_ptr<ItemData> item;
    auto entry = Shared(Entry(c.id, c.cls, 100));
    if (std::string(c.cls) == "Color")
      item = std::make_shared<ColorData>(entry);
    else if (std::string(c.cls) == "Effect")
      item = std::make_shared<EffectData>(entry);
    else
      item = std::make_shared<BodyData>(entry);
    EXPECT_EQ(item->isAvailablePurchase(), c.available);
  }
}

TEST_F(DataTest, OwnedColourSetIsPossessedBeforeAndAfterPurchaseCheck) {
  dm()->coin(1000);
  dm()->userInventory = {Owned("Color_005")};
  ColorData owned(Shared(Entry("Color_005", "Color", 300)));
  ColorData other(Shared(Entry("Color_006", "Color", 300)));
  ColorData starter(Shared(Entry("Color_001", "Color", 0)));

  // Possession is asked on both sides of the purchase check because that check may store a found
  // entry, which must not change the answer. The starter set counts as possessed although the
  // inventory doesn't list it.
  EXPECT_TRUE(owned.isPossession());
  EXPECT_FALSE(owned.isAvailablePurchase());
  EXPECT_TRUE(owned.isPossession());
  EXPECT_FALSE(other.isPossession());
  EXPECT_TRUE(other.isAvailablePurchase());
  EXPECT_TRUE(starter.isPossession());
}

TEST_F(DataTest, FoundInventoryEntryIsRememberedWithoutSearchingAgain) {
  // 1000 coins far exceed the price of 50, so a refusal below comes from ownership and not from
  // the balance.
  dm()->coin(1000);
  dm()->userInventory = {Owned("Face_003")};
  FaceData face(Shared(Entry("Face_003", "Face", 50)));
  EXPECT_FALSE(face.isAvailablePurchase());
  // Even with the entry gone from the list, the remembered one answers.
  dm()->userInventory.clear();
  EXPECT_FALSE(face.isAvailablePurchase());

  // Without a find, a later purchase in the inventory is still noticed.
  FaceData later(Shared(Entry("Face_004", "Face", 50)));
  // This first check misses and must not store "not owned"; otherwise the entry pushed next would
  // go unnoticed and the item could be bought twice.
  EXPECT_TRUE(later.isAvailablePurchase());
  dm()->userInventory.push_back(Owned("Face_004"));
  EXPECT_FALSE(later.isAvailablePurchase());
  EXPECT_TRUE(later.IsOwned());
}

}  // namespace
}  // namespace chroma::testing
