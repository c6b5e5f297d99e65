/*
 * Turns a catalogue entry into a record with its number, icon and price, and answers whether the
 * player owns the item or could buy it now. The base constructor derives the number, then the icon
 * key, then the sprite; the effect and colour classes build their extra member from those finished
 * values. Ownership and balance are looked up in DataManager when asked, not at construction.
 */
#include "game/data/ItemData.h"

#include <cstdio>
#include <limits>

#include "game/data/DataManager.h"
#include "game/framework/ResourceManager.h"
#include "game/data/ColorManager.h"
#include "protocol/Contract.h"

namespace chroma {

namespace {

std::shared_ptr<Sprite> FindSprite(const std::string& key) {
  if (key.empty()) return nullptr;
  return ResourceManager::Instance()->GetSprite(key);
}

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

std::optional<int32_t> ItemData::ParseIndex(std::string_view itemId) {
  int64_t value = 0;
  bool any = false;
  for (char ch : itemId) {
    if (ch < '0' || ch > '9') continue;
    any = true;
    value = value * 10 + (ch - '0');
    // Checking after every digit keeps value at or below 2147483647 before the next
    // multiplication, so the 64-bit sum cannot overflow however long the id is.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (!any) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string ItemData::IconKey(std::string_view prefix, int32_t index) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", index);
  return std::string(prefix) + digits;
}

// Members are initialised in the order the class declares them: index must read item before
// catalogItem moves it away, and KEY_ICON must be built before sprite looks it up.
ItemData::ItemData(std::shared_ptr<const protocol::CatalogItem> item, eItemType type, std::string_view iconPrefix)
    : index(item ? ParseIndex(item->ItemId).value_or(-1) : -1),
      catalogItem(std::move(item)),
      KEY_ICON(iconPrefix.empty() ? std::string() : IconKey(iconPrefix, index)),
      sprite(FindSprite(KEY_ICON)),
      itemType(type) {}

const std::string& ItemData::itemId() const { return catalogItem ? catalogItem->ItemId : EmptyText(); }

int32_t ItemData::coin() const {
  if (!catalogItem) return 0;
  auto it = catalogItem->VirtualCurrencyPrices.find(std::string(protocol::kCoinCurrency));
  if (it == catalogItem->VirtualCurrencyPrices.end()) return 0;
  // Prices travel unsigned; one beyond the int range can never be afforded.
  return it->second > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(it->second);
}

bool ItemData::FindInventoryEntry() {
  // Clearing first means a failed search leaves no entry behind; a match stores a copy, not a
  // pointer into the inventory.
  itemInstance.reset();
  for (const auto& entry : DataManager::Instance()->userInventory)
    if (entry.ItemId == itemId()) {
      itemInstance = entry;
      break;
    }
  return itemInstance.has_value();
}

bool ItemData::isAvailablePurchase() {
  if (IsFree() || itemInstance) return false;
  if (FindInventoryEntry()) return false;
  // A balance equal to the price is enough: 500 coins buy an item priced 500.
  return DataManager::Instance()->coin() >= coin();
}

bool ItemData::IsOwned() const {
  if (IsFree()) return true;
  for (const auto& entry : DataManager::Instance()->userInventory)
    if (entry.ItemId == itemId()) return true;
  return false;
}

BodyData::BodyData(std::shared_ptr<const protocol::CatalogItem> item)
    : ItemData(std::move(item), eItemType::Body, "Shape") {}

FaceData::FaceData(std::shared_ptr<const protocol::CatalogItem> item)
    : ItemData(std::move(item), eItemType::Face, "Face") {}

EffectData::EffectData(std::shared_ptr<const protocol::CatalogItem> item)
    : ItemData(std::move(item), eItemType::Effect, "Fx"),
      texture(ResourceManager::Instance()->LoadAsset<Texture>("Player_fx/" + KEY_ICON)) {}

namespace {

std::shared_ptr<const ColorSetting> CopyColorSetting(int32_t index) {
  // The table is read only after this check, so an index outside it gives a null setting.
  if (!ColorData::HasColorSetting(index)) return nullptr;
  return std::make_shared<const ColorSetting>(ColorManager::Instance()->GetColorSetting(index));
}

}  // namespace

// The empty prefix leaves KEY_ICON empty, which in turn makes FindSprite return null.
ColorData::ColorData(std::shared_ptr<const protocol::CatalogItem> item)
    : ItemData(std::move(item), eItemType::Color, {}), colorSetting(CopyColorSetting(index)) {}

bool ColorData::isAvailablePurchase() { return ItemData::isAvailablePurchase(); }

bool ColorData::isPossession() const { return IsOwned(); }

bool ColorData::HasColorSetting(int32_t index) {
  if (index < 0) return false;
  return index < static_cast<int32_t>(ColorManager::Instance()->colorSettings.size());
}

}  // namespace chroma
