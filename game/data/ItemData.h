#pragma once
// Item records built from the backend's catalogue entries at sign-in.
//
// An entry's number (`index`) is the digits of its ItemId read as one decimal
// number ("Face_007" -> 7, "B2_05" -> 205). The icon key is a prefix plus that
// number zero-filled to three digits ("Face007", "Shape1234"); colour sets have
// no icon and take their colours from the colour table instead.
//
// Index 0 of bodies, faces and effects and indexes 0..2 of colour sets are
// free. Anything else is owned when the player's inventory holds an entry with
// the same ItemId.
//
// The constructors trust their entry; the profile store checks an entry with
// ParseIndex (and colour sets with HasColorSetting) before it builds a record
// and skips entries that fail.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/data/eItemPriceType.h"
#include "game/data/eItemType.h"
#include "game/platform/Assets.h"
#include "game/platform/Handle.h"
#include "protocol/Records.h"

namespace chroma {

struct ColorSetting;

class ItemData : public Object {
 public:
  ~ItemData() override = default;

  const int32_t index;
  const std::shared_ptr<const protocol::CatalogItem> catalogItem;
  const std::string KEY_ICON;
  const std::shared_ptr<Sprite> sprite;
  eItemPriceType itemPriceType = eItemPriceType::Coin;
  eItemType itemType;

  const std::string& itemId() const;
  // Price in coins (protocol::kCoinCurrency), 0 when the entry has none.
  int32_t coin() const;
  // The player could buy the item now: not free, not owned, enough coins.
  // Remembers the inventory entry once found and then answers false at once.
  virtual bool isAvailablePurchase();

  // The item number of an ItemId: every decimal digit in order, read as one
  // number. None when there is no digit or the number does not fit 32 bits.
  static std::optional<int32_t> ParseIndex(std::string_view itemId);
  // "Shape" and 7 give "Shape007".
  static std::string IconKey(std::string_view prefix, int32_t index);
  // Ownership rule shared by the shop cells: free, or held in the inventory.
  bool IsOwned() const;

 protected:
  ItemData(std::shared_ptr<const protocol::CatalogItem> item, eItemType type, std::string_view iconPrefix);
  bool FindInventoryEntry();
  virtual bool IsFree() const { return index == 0; }

  std::optional<protocol::InventoryItem> itemInstance;
};

class BodyData final : public ItemData {
 public:
  explicit BodyData(std::shared_ptr<const protocol::CatalogItem> item);
};

class FaceData final : public ItemData {
 public:
  explicit FaceData(std::shared_ptr<const protocol::CatalogItem> item);
};

class EffectData final : public ItemData {
 public:
  explicit EffectData(std::shared_ptr<const protocol::CatalogItem> item);
  // The trail's particle texture, "Player_fx/" + KEY_ICON (empty when absent).
  const std::shared_ptr<Texture> texture;
};

class ColorData final : public ItemData {
 public:
  explicit ColorData(std::shared_ptr<const protocol::CatalogItem> item);
  // A copy of the colour table's entry `index` (empty when the table has none).
  const std::shared_ptr<const ColorSetting> colorSetting;

  bool isAvailablePurchase() override;
  // Free (index below 3) or held in the inventory.
  bool isPossession() const;

  // Whether the colour table has an entry for `index`.
  static bool HasColorSetting(int32_t index);

 protected:
  bool IsFree() const override { return index < 3; }
};

}  // namespace chroma
