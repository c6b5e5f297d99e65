// The cosmetics shop's and the colour-set popup's calls, and their parts of
// the state line: shop, colorSelect, and runLook (what the next run wears:
// the avatar's sprites and the colours of its set, tiles and joystick).
//
// A cell is pressed by its place in the shown list (an index) or by its item
// id ("Body_003"); one that is not on screen is scrolled to first, as a
// player would.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/run/GameManager.h"
#include "game/run/PlayerObject.h"
#include "game/run/VariableJoystick.h"
#include "game/screens/BallCell.h"
#include "game/screens/ColorCell.h"
#include "game/screens/ColorSelectPopup.h"
#include "game/screens/ShopPopup.h"

namespace chroma::driver {

namespace {

using nlohmann::json;
using Tab = ShopPopup::eToggleType;

// Channels are clamped to 0..1 before scaling, so each fits two hex digits; alpha is left out. For
// example, red 1, green 0.5 and blue 0 give 255, 128 (127.5 rounded up) and 0, so "#ff8000".
std::string Hex(Color c) {
  auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  // Room for '#', six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return text;
}

// A missing image and an image without a sprite both become JSON null.
json SpriteName(const Image* image) {
  if (!image || !image->sprite) return nullptr;
  return image->sprite->name();
}

const char* TabName(Tab tab) {
  switch (tab) {
    case Tab::Body:
      return "Body";
    case Tab::Face:
      return "Face";
    case Tab::Effect:
      return "Effect";
    case Tab::Color:
      return "Color";
  }
  return "?";
}

// Tests the whole parent chain, so a screen that is active itself but sits under an inactive
// parent counts as closed.
bool IsOpen(const BaseUI<>* screen) { return screen && screen->gameObject()->activeInHierarchy(); }

// HasInstance is asked before Instance, so reading the state or pressing a cell does not request a
// shop that does not exist yet. The result is null unless the shop is open.
ShopPopup* OpenShop() { return BaseUI<ShopPopup>::HasInstance() && IsOpen(ShopPopup::Instance()) ? ShopPopup::Instance() : nullptr; }

ColorSelectPopup* OpenColorSelect() {
  return BaseUI<ColorSelectPopup>::HasInstance() && IsOpen(ColorSelectPopup::Instance()) ? ColorSelectPopup::Instance()
                                                                                        : nullptr;
}

// The items of the shop's current tab, as item records.
std::vector<std::shared_ptr<ItemData>> ShopList(Tab tab) {
  DataManager* dm = DataManager::Instance();
  std::vector<std::shared_ptr<ItemData>> out;
  // Generic, so that lists of derived records, such as the colour list, are converted to ItemData
  // pointers as they are copied. The copies share the records themselves, which lets PressBallCell
  // compare a cell's item by pointer.
  auto add = [&out](const auto& list) { out.insert(out.end(), list.begin(), list.end()); };
  switch (tab) {
    case Tab::Body:
      add(dm->bodyItems);
      break;
    case Tab::Face:
      add(dm->faceItems);
      break;
    case Tab::Effect:
      add(dm->effectItems);
      break;
    case Tab::Color:
      add(dm->colorItems);
      break;
  }
  return out;
}

// The list index an argument names: [n], or ["ItemId"] found in the list.
template <typename List>
std::string ListIndex(const json& args, const std::string& name, const List& list, int& out) {
  // Writes the index to `out` and returns an empty text on success. After an error the caller must
  // not use `out`, which may hold the rejected index.
  if (!args.is_array() || args.size() != 1 || !(args[0].is_number_integer() || args[0].is_string()))
    return "\"" + name + "\" takes one list index or item id";
  if (args[0].is_string()) {
    const std::string id = args[0].get<std::string>();
    // Null entries are skipped in the search but still count as places: if "Body_003" is the third
    // entry, the index is 2.
    auto it = std::find_if(list.begin(), list.end(), [&id](const auto& item) { return item && item->itemId() == id; });
    if (it == list.end()) return "\"" + name + "\": no item \"" + id + "\" is listed";
    out = static_cast<int>(it - list.begin());
    return {};
  }
  out = args[0].get<int>();
  if (out < 0 || out >= static_cast<int>(list.size()))
    return "\"" + name + "\": index " + std::to_string(out) + " is outside the " + std::to_string(list.size()) +
           " listed items";
  return {};
}

// The shown cell of type T whose item satisfies `is`, scrolling the grid to
// the item's row when it is off screen.
template <typename T, typename Is>
T* ShownCell(GridView* grid, int index, Is is) {
  if (!grid) return nullptr;
  // Kept as a lambda because the search runs twice, before and after scrolling. A shown object
  // without a T component is passed over.
  auto find = [&]() -> T* {
    for (SceneObject* o : grid->shownCells())
      if (T* cell = o->GetComponent<T>(); cell && is(*cell)) return cell;
    return nullptr;
  };
  // A cell already on screen is used where it is, so the grid moves only when it has to.
  if (T* cell = find()) return cell;
  grid->ScrollToItem(index);
  // The shown cells have to be read again, since scrolling changes which items they display. Null
  // here means that the item still has no cell, and the callers report that.
  return find();
}

std::string PressBallCell(const json& args, json&) {
  const std::string name = "BallCell.OnClick";
  ShopPopup* shop = OpenShop();
  if (!shop) return "\"" + name + "\": the shop is not open";
  // The colour tab is refused because its cells are ColorCells, which PressColorCell handles.
  if (shop->currentType == Tab::Color) return "\"" + name + "\": the shop shows the colour tab";
  const auto list = ShopList(shop->currentType);
  int index = 0;
  if (auto err = ListIndex(args, name, list, index); !err.empty()) return err;
  const auto& item = list[static_cast<size_t>(index)];
  // Matched by record, not by position: the shown cells are only part of the list, so a place
  // among them is not a list index.
  BallCell* cell = ShownCell<BallCell>(shop->scrollView, index, [&item](const BallCell& c) { return c.item() == item; });
  if (!cell) return "\"" + name + "\": no cell shows " + item->itemId();
  return Guarded([cell] { cell->OnClick(); });
}

// Colour cells: those of the colour popup while it is open, else those of
// the shop's colour tab.
std::string PressColorCell(const json& args, json&) {
  const std::string name = "ColorCell.OnClickColorSelect";
  GridView* grid = nullptr;
  std::vector<std::shared_ptr<ColorData>> list;
  // The popup is asked first, so while it is open its own list decides what an index means, even
  // if the shop behind it shows the colour tab.
  if (ColorSelectPopup* popup = OpenColorSelect()) {
    grid = popup->scrollView;
    list = popup->colorDatas;
  } else if (ShopPopup* shop = OpenShop(); shop && shop->currentType == Tab::Color) {
    grid = shop->scrollView;
    list = DataManager::Instance()->colorItems;
  } else {
    return "\"" + name + "\": neither the colour popup nor the shop's colour tab is open";
  }
  int index = 0;
  if (auto err = ListIndex(args, name, list, index); !err.empty()) return err;
  const auto& item = list[static_cast<size_t>(index)];
  ColorCell* cell = ShownCell<ColorCell>(grid, index, [&item](const ColorCell& c) { return c.colorData == item; });
  if (!cell) return "\"" + name + "\": no cell shows " + item->itemId();
  return Guarded([cell] { cell->OnClickColorSelect(); });
}

// The three slots correspond to the three sectors and three markers that Slots reports.
std::string SlotArg(int v) {
  if (v < 0 || v > 2) return "slot " + std::to_string(v) + " is not 0, 1 or 2";
  return {};
}

std::string ClickTab(int type) {
  if (type < 0 || type >= ShopPopup::TAB_COUNT) return "tab " + std::to_string(type) + " is not 0 to 3";
  return Guarded([type] {
    ShopPopup* shop = ShopPopup::Instance();
    // The range test above covers the tab numbers; this one covers the toggles that the screen
    // really holds. A tab with no toggle is not pressed.
    if (Toggle* tab = type < static_cast<int>(shop->toggleTab.size()) ? shop->toggleTab[static_cast<size_t>(type)] : nullptr)
      tab->Press();
  });
}

std::string ValueChangedTab(const json& args, json&) {
  if (!args.is_array() || args.size() != 2 || !args[0].is_boolean() || !args[1].is_number_integer())
    return "\"ShopPopup.OnValueChangedTab\" takes [isOn, type]";
  const bool isOn = args[0].get<bool>();
  const int type = args[1].get<int>();
  // Calls the shop's handler directly with both values, whereas ClickTab goes through the toggle.
  // This lets a script deliver the "off" event as well.
  return Guarded([isOn, type] { ShopPopup::Instance()->OnValueChangedTab(isOn, type); });
}

std::string OpenColorSelectCall(const json& args, json&) {
  // Null and an empty array both select the Open overload without a slot; anything else must be
  // one slot number.
  if (args.is_null() || (args.is_array() && args.empty()))
    return Guarded([] { ColorSelectPopup::Instance()->Open(); });
  int slot = 0;
  if (auto err = IntArg(args, "ColorSelectPopup.Open", slot); !err.empty()) return err;
  if (auto err = SlotArg(slot); !err.empty()) return err;
  return Guarded([slot] { ColorSelectPopup::Instance()->Open(slot); });
}

// Builds a row whose argument is checked as a slot before `fn` is called, so the screens' joystick
// handlers are not reached with a number outside 0 to 2. The row owns `fn`, as it is moved into
// the stored lambda.
CallRow SlotCall(std::string name, std::function<void(int)> fn) {
  return IntCall(std::move(name), [fn = std::move(fn)](int v) {
    if (auto err = SlotArg(v); !err.empty()) return err;
    return Guarded([&fn, v] { fn(v); });
  });
}

json Slots(const std::array<Image*, 3>& sectors, const std::array<Image*, 3>& markers, int edited) {
  json colors = json::array();
  for (const Image* s : sectors) colors.push_back(s ? json(Hex(s->color)) : json(nullptr));
  // Stays -1 when no marker is active. If several are, the last one wins: with markers 0 and 2
  // active, the result is 2. `edited` is the screen's own index, so the two together show whether
  // the display agrees with it.
  int lit = -1;
  for (size_t i = 0; i < markers.size(); ++i)
    if (markers[i] && markers[i]->gameObject()->activeSelf()) lit = static_cast<int>(i);
  return {{"colors", colors}, {"edited", edited}, {"lit", lit}};
}

json ColorCellState(const ColorCell& cell) {
  const auto& item = cell.colorData;
  if (!item) return nullptr;
  // The price is taken from the label as displayed and is null while the label is hidden, so the
  // state shows what a player sees and not the record's price.
  const bool priceShown = cell.textPrice && cell.textPrice->gameObject()->activeSelf();
  // An owned item is never "affordable". For the others, having exactly the price is enough: 100
  // coins against a price of 100 gives true.
  return {{"itemId", item->itemId()},
          {"color", item->index},
          {"owned", cell.isOwned()},
          {"price", priceShown ? json(cell.textPrice->text) : json(nullptr)},
          {"affordable", !cell.isOwned() && DataManager::Instance()->coin() >= item->coin()},
          {"checked", cell.isChecked()},
          {"selected", cell.isSelected()}};
}

// A cell that holds no item yields null, which Cells still adds to its array as an entry. Whether
// the item is worn is read from the cell's confirm mark, not from the saved choice.
json BallCellState(const BallCell& cell) {
  const auto item = cell.item();
  if (!item) return nullptr;
  const bool priceShown = cell.textPrice && cell.textPrice->gameObject()->activeSelf();
  return {{"itemId", item->itemId()},
          {"owned", cell.isOwned()},
          {"worn", cell.confirm && cell.confirm->activeSelf()},
          {"price", priceShown ? json(cell.textPrice->text) : json(nullptr)},
          {"affordable", !cell.isOwned() && DataManager::Instance()->coin() >= item->coin()}};
}

json Cells(GridView* grid) {
  json cells = json::array();
  if (!grid) return cells;
  // Both screens use this function, so the cell type is found from the components. An object with
  // neither component adds no entry, and the array can then be shorter than the list of shown
  // cells.
  for (SceneObject* o : grid->shownCells()) {
    if (const auto* ball = o->GetComponent<BallCell>())
      cells.push_back(BallCellState(*ball));
    else if (const auto* color = o->GetComponent<ColorCell>())
      cells.push_back(ColorCellState(*color));
  }
  return cells;
}

void ShopState(json& out) {
  ShopPopup* shop = OpenShop();
  // A closed shop is null, which a reader can tell apart from an open shop with no cells.
  if (!shop) {
    out = nullptr;
    return;
  }
  GridView* grid = shop->scrollView;
  // Held in a local for the whole function, since the record is both tested and read while the
  // state is built.
  const auto tried = shop->tryOnItem();
  json slots = Slots(shop->imageJoystick, shop->imageJoystickSelect, shop->joystickIndex);
  // Added here and not in Slots, because the colour popup uses Slots too and reports no such
  // value.
  slots["shown"] = shop->joystick && shop->joystick->activeSelf();
  out = {
      {"tab", TabName(shop->currentType)},
      {"coin", shop->textCoin ? shop->textCoin->text : ""},
      {"itemCount", grid ? grid->itemCount() : 0},
      {"firstRow", grid ? grid->firstShownRow() : 0},
      {"cells", Cells(grid)},
      {"selectIndex", shop->selectIndex},
      {"joystick", slots},
      {"preview",
       {{"body", SpriteName(shop->imagePreviewBody)},
        {"face", SpriteName(shop->imagePreviewFace)},
        {"trail", shop->imagePreviewTrail.empty() ? json(nullptr) : SpriteName(shop->imagePreviewTrail.front())},
        {"color", shop->imagePreviewBody ? json(Hex(shop->imagePreviewBody->color)) : json(nullptr)},
        {"tryOn", tried ? json(tried->itemId()) : json(nullptr)}}},
  };
}

void ColorSelectState(json& out) {
  ColorSelectPopup* popup = OpenColorSelect();
  if (!popup) {
    out = nullptr;
    return;
  }
  json listed = json::array();
  // The popup's full list, including items that are scrolled out of view; "cells" below covers
  // only the cells on screen.
  for (const auto& item : popup->colorDatas) listed.push_back(item ? json(item->itemId()) : json(nullptr));
  out = {
      {"listed", listed},
      {"cells", Cells(popup->scrollView)},
      {"selectIndex", popup->selectIndex},
      {"joystick", Slots(popup->imageJoystick, popup->imageJoystickSelect, popup->joystickIndex)},
  };
}

// What the next run shows: the avatar's sprites, its body's colour now and
// the colours of its set, the colours of the tiles to come and of the shown
// joystick's sectors.
void RunLookState(json& out) {
  GameManager* gm = GameManager::Instance();
  json tiles = json::array();
  for (const Color& c : gm->tileColors) tiles.push_back(Hex(c));
  json avatar = json::array();
  // These stay null, and the avatar's colours stay empty, when there is no player or a part of it
  // has no sprite, material or texture.
  json body = nullptr, face = nullptr, trail = nullptr, bodyColor = nullptr;
  if (PlayerObject* p = gm->player) {
    // The material is asked whether it has the colour property before the colour is read.
    if (p->spriteBody && p->spriteBody->material && p->spriteBody->material->HasColor("_Color"))
      bodyColor = Hex(p->spriteBody->material->GetColor("_Color"));
    for (const ColorSetting& s : p->colorSettings) avatar.push_back(Hex(s.playerColor));
    if (p->spriteBody && p->spriteBody->sprite) body = p->spriteBody->sprite->name();
    if (p->spriteFace && p->spriteFace->sprite) face = p->spriteFace->sprite->name();
    if (p->tailEffectRenderer && p->tailEffectRenderer->material && p->tailEffectRenderer->material->mainTexture)
      trail = p->tailEffectRenderer->material->mainTexture->name();
  }
  json joystick = json::array();
  // The setting picks one of the two joysticks, and only that one is reported. If it is missing,
  // the array stays empty.
  const bool right = DataManager::Instance()->isJoystick();
  if (const VariableJoystick* stick = right ? gm->rightJoystick : gm->leftJoystick)
    for (const Image* image : stick->images) joystick.push_back(image ? json(Hex(image->color)) : json(nullptr));
  out = {{"color3", DataManager::Instance()->color3},
         {"body", body},
         {"face", face},
         {"trail", trail},
         {"bodyColor", bodyColor},
         {"avatarColors", avatar},
         {"tiles", tiles},
         {"joystick", joystick}};
}

}  // namespace

void AddShopRows(Registry& registry) {
  // The names are what a script's "call" must give, so renaming one breaks the scripts that use
  // it. Rows made with IntCall or SlotCall take one number, while the plain ones check their
  // arguments in their own function.
  registry.AddCalls({
      GuardedCall("ShopPopup.Open", [] { ShopPopup::Instance()->Open(); }),
      GuardedCall("ShopPopup.Close", [] { ShopPopup::Instance()->Close(); }),
      IntCall("ShopPopup.OnClickTab", ClickTab),
      {"ShopPopup.OnValueChangedTab", ValueChangedTab},
      SlotCall("ShopPopup.OnClickJoystick", [](int v) { ShopPopup::Instance()->OnClickJoystick(v); }),
      GuardedCall("ShopPopup.OnClickOK", [] { ShopPopup::Instance()->OnClickOK(); }),
      IntCall("ShopPopup.OnEventSelectIndex",
              [](int v) { return Guarded([v] { ShopPopup::Instance()->OnEventSelectIndex(v); }); }),
      {"BallCell.OnClick", PressBallCell},
      {"ColorCell.OnClickColorSelect", PressColorCell},
      {"ColorSelectPopup.Open", OpenColorSelectCall},
      GuardedCall("ColorSelectPopup.Close", [] { ColorSelectPopup::Instance()->Close(); }),
      SlotCall("ColorSelectPopup.OnClickJoystick", [](int v) { ColorSelectPopup::Instance()->OnClickJoystick(v); }),
      GuardedCall("ColorSelectPopup.OnClickOK", [] { ColorSelectPopup::Instance()->OnClickOK(); }),
      IntCall("ColorSelectPopup.OnEventSelectIndex",
              [](int v) { return Guarded([v] { ColorSelectPopup::Instance()->OnEventSelectIndex(v); }); }),
  });
  // Each name is the key under which the part appears in the state line; the function beside it
  // fills that part when the state is collected.
  registry.AddStates({
      {"shop", ShopState},
      {"colorSelect", ColorSelectState},
      {"runLook", RunLookState},
  });
}

}  // namespace chroma::driver
