/*
 * Runs the cosmetics shop: one grid shows the list of the current tab, and an avatar above it
 * wears the player's items or one being tried on. The tab, the edited colour slot and the tried-on
 * item are the shared state; the methods that change them then refresh the grid, the preview or
 * the slot marker, since nothing here redraws by itself. A picked colour goes through OnPickColor
 * and OnClickOK into the saved colour set, and an event then repaints the sectors. A purchase goes
 * from OfferPurchase through the confirmation to the backend, and the item-changed event brings
 * the shop up to date.
 */
#include "game/ads/RewardConfirmPopup.h"
#include "game/ads/PayoutNotice.h"
#include "game/screens/ShopPopup.h"

#include <algorithm>

#include "game/backend/ServerManager.h"
#include "game/data/ColorManager.h"
#include "game/screens/ColorCell.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/SoundManager.h"
#include "game/platform/Localization.h"
#include "game/run/GameManager.h"
#include "game/screens/BallCell.h"
#include "game/screens/LobbyAvatar.h"

namespace chroma {

namespace {

// Bounds-checked lookup: null for an index outside the list. The sign is tested before the cast to
// size_t, which would turn -1 into a huge index.
template <typename T>
std::shared_ptr<T> ItemAt(const std::vector<std::shared_ptr<T>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)];
}

// The run starts on this colour index; the preview wears its colours.
const ColorSetting& StartColor() {
  // The set holds colour indices by slot, so the start slot is first turned into a colour index
  // and that into its setting.
  const auto set = ColorManager::CurrentColorSet();
  return ColorManager::Instance()->GetColorSetting(set[static_cast<size_t>(GameManager::START_SELECT_INDEX)]);
}

}  // namespace

void ShopPopup::Awake() {
  BaseUI<ShopPopup>::Awake();
  GameEventManager* hub = GameEventManager::Instance();
  // Each subscription here has its match in OnDestroy; an event added to one must be added to the
  // other, or the hub would keep a handler of a destroyed popup.
  hub->EventItemChanged.Subscribe(this, &ShopPopup::OnEventItemChanged);
  hub->EventJoystickColorChange.Subscribe(this, &ShopPopup::OnEventJoystickColorChange);
}

void ShopPopup::OnDestroy() {
  GameEventManager* hub = GameEventManager::Instance();
  hub->EventItemChanged.Unsubscribe(this, &ShopPopup::OnEventItemChanged);
  hub->EventJoystickColorChange.Unsubscribe(this, &ShopPopup::OnEventJoystickColorChange);
  BaseUI<ShopPopup>::OnDestroy();
}

int ShopPopup::ListLength(eToggleType type) {
  DataManager* dm = DataManager::Instance();
  switch (type) {
    case eToggleType::Body:
      return static_cast<int>(dm->bodyItems.size());
    case eToggleType::Face:
      return static_cast<int>(dm->faceItems.size());
    case eToggleType::Effect:
      return static_cast<int>(dm->effectItems.size());
    case eToggleType::Color:
      return static_cast<int>(dm->colorItems.size());
  }
  return 0;
}

void ShopPopup::Initialize() {
  BaseUI::Initialize();
  // The first count is that of the body list because currentType starts as Body; the callback
  // reads currentType on each call, so the same grid serves all four tabs.
  if (scrollView)
    scrollView->Initialize(ListLength(eToggleType::Body), [this](GridView& grid, int index, int row, int column) {
      return OnGetItemByRowColumn(grid, index, row, column);
    });
  // The index is captured by value: the listener runs long after the loop variable is gone.
  for (size_t i = 0; i < toggleTab.size(); ++i)
    ExtendMethod::OnValueChanged(toggleTab[i], [this, i](bool isOn) { OnValueChangedTab(isOn, static_cast<int>(i)); });
  // Called directly to paint the sectors once, without waiting for a colour change to raise the
  // event.
  OnEventJoystickColorChange();
}

void ShopPopup::Open() {
  BaseUI::Open();
  AnalyticsManager::Instance()->Log("open_shop");
  // -1 stands for no colour picked, and OnClickOK does nothing while it is set.
  OnEventSelectIndex(-1);
  ExtendMethod::SetText(textCoin, DataManager::Instance()->coin());
  tryOn_.reset();
  RefreshPreview();
  ShowSlotMarker();
  if (scrollView) scrollView->RefreshAllShownItem();
}

void ShopPopup::OnValueChangedTab(bool isOn, int type) {
  // A switch of tabs also reports the toggle going off, which is ignored here. The tab already
  // shown is ignored too, so its scroll position is kept.
  if (!isOn || type < 0 || type >= TAB_COUNT || type == static_cast<int>(currentType)) return;
  // Set before the grid is touched: both ListLength and the cell callback go by it.
  currentType = static_cast<eToggleType>(type);
  ExtendMethod::SetActive(joystick, currentType == eToggleType::Color);
  if (!scrollView) return;
  scrollView->itemCount(ListLength(currentType));
  scrollView->RefreshAllShownItem();
  // The grid lays its first row out below its top margin.
  scrollView->ScrollToFirst();
}

SceneObject* ShopPopup::OnGetItemByRowColumn(GridView& gridView, int index, int, int) {
  if (index < 0 || index >= ListLength(currentType)) return nullptr;
  const bool colors = currentType == eToggleType::Color;
  // The two cell kinds come from separate templates, so the pool is asked by name. A pooled cell
  // may have shown another item before, hence the full Initialize below.
  SceneObject* item = gridView.GetPooledItem(colors ? COLOR_CELL : BALL_CELL);
  if (!item) return nullptr;
  DataManager* dm = DataManager::Instance();
  if (colors) {
    // Colour cells are also given the edited slot, which is why a change of slot refreshes the
    // grid.
    if (auto* cell = item->GetComponent<ColorCell>()) cell->Initialize(ItemAt(dm->colorItems, index), joystickIndex);
    return item;
  }
  auto* cell = item->GetComponent<BallCell>();
  if (!cell) return item;
  switch (currentType) {
    case eToggleType::Body:
      cell->Initialize(ItemAt(dm->bodyItems, index));
      break;
    case eToggleType::Face:
      cell->Initialize(ItemAt(dm->faceItems, index));
      break;
    default:
      cell->Initialize(ItemAt(dm->effectItems, index));
      break;
  }
  return item;
}

void ShopPopup::OnClickJoystick(int index) {
  if (index == joystickIndex || index < 0 || index >= SLOT_COUNT) return;
  SoundManager::Instance()->SetSound(eSoundType::Intro);
  // Set before the refresh, as the cells and the marker read it.
  joystickIndex = index;
  if (scrollView) scrollView->RefreshAllShownItem();
  if (TweenAnimation* tween = tweenJoystickSelect[static_cast<size_t>(index)]) tween->Restart();
  ShowSlotMarker();
}

void ShopPopup::ShowSlotMarker() {
  // All markers go off first, so at most one slot is marked whatever was shown before.
  for (Image* marker : imageJoystickSelect) ExtendMethod::SetActive(marker, false);
  if (joystickIndex >= 0 && joystickIndex < SLOT_COUNT)
    ExtendMethod::SetActive(imageJoystickSelect[static_cast<size_t>(joystickIndex)], true);
}

bool ShopPopup::PutColorInSlot(std::vector<int32_t>& color3, int slot, int colorIndex) {
  if (slot < 0 || slot >= static_cast<int>(color3.size())) return false;
  auto& edited = color3[static_cast<size_t>(slot)];
  if (edited == colorIndex) return false;
  // The search must run before the slot is overwritten, or it could find the new colour in the
  // edited slot itself. With {4, 7, 2}, slot 0 and colour 7, slot 1 takes 4 and slot 0 takes 7,
  // giving {7, 4, 2}.
  auto holder = std::find(color3.begin(), color3.end(), colorIndex);
  if (holder != color3.end()) *holder = edited;
  edited = colorIndex;
  return true;
}

void ShopPopup::OnClickOK() {
  if (selectIndex == -1) return;
  DataManager* dm = DataManager::Instance();
  if (!PutColorInSlot(dm->color3, joystickIndex, selectIndex)) return;
  // Saved before the event is raised, and only after a real change: putting a colour where it
  // already is neither saves nor notifies.
  dm->SaveJoystickColor();
  GameEventManager::Instance()->OnEventJoystickColorChange();
  if (scrollView) scrollView->RefreshAllShownItem();
  OnEventSelectIndex(-1);
}

void ShopPopup::OnEventSelectIndex(int index) {
  selectIndex = index;
  EventSelectIndex.Raise(index);
}

void ShopPopup::OnPickColor(int index) {
  // The selection comes first because OnClickOK takes the colour from selectIndex.
  OnEventSelectIndex(index);
  OnClickOK();
}

void ShopPopup::OnEventItemChanged() {
  if (scrollView) scrollView->RefreshAllShownItem();
  ExtendMethod::SetText(textCoin, DataManager::Instance()->coin());
  // Dropping the tried-on item lets the preview fall back to what is worn now.
  tryOn_.reset();
  RefreshPreview();
}

void ShopPopup::OnEventJoystickColorChange() {
  // Entry i of the set belongs to sector i, for the colour as well as for the symbol.
  const auto set = ColorManager::CurrentColorSet();
  for (size_t i = 0; i < SLOT_COUNT; ++i) {
    const Color c = ColorManager::Instance()->GetColorSetting(set[i]).joystickColor;
    // The sectors keep their own opacity: the lit one stands out over the rest.
    ExtendMethod::SetColor(imageJoystick[i], c, false);
    ExtendMethod::SetColor(imageJoystick2[i], c, false);
    PaintColorSymbol(imageJoystickSymbol[i], set[i]);
  }
  RefreshPreview();
}

void ShopPopup::TryOn(std::shared_ptr<ItemData> item) {
  tryOn_ = std::move(item);
  RefreshPreview();
}

std::shared_ptr<BodyData> ShopPopup::previewBody() const {
  // The cast gives null when nothing is tried on or when the item is of another class, so trying
  // on a face leaves the worn body in place. The face and effect getters work the same way.
  if (auto body = std::dynamic_pointer_cast<BodyData>(tryOn_)) return body;
  return DataManager::Instance()->currentBody();
}

std::shared_ptr<FaceData> ShopPopup::previewFace() const {
  if (auto face = std::dynamic_pointer_cast<FaceData>(tryOn_)) return face;
  return DataManager::Instance()->currentFace();
}

std::shared_ptr<EffectData> ShopPopup::previewEffect() const {
  if (auto effect = std::dynamic_pointer_cast<EffectData>(tryOn_)) return effect;
  return DataManager::Instance()->currentEffect();
}

void ShopPopup::RefreshPreview() {
  // The raw pointers come from temporary shared pointers that live until the call ends; ShowBall
  // must not keep them.
  ShowBall(imagePreviewBody, imagePreviewFace, imagePreviewTrail, previewBody().get(), previewFace().get(),
           previewEffect().get(), StartColor());
}

void ShopPopup::OfferPurchase(const std::shared_ptr<ItemData>& item) {
  if (!item) return;
  // A balance equal to the price is enough: 500 coins buy an item of 500, while 499 only bring the
  // toast.
  if (DataManager::Instance()->coin() < item->coin()) {
    GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation("name_notenough_gold"));
    return;
  }
  // The confirmation shows what is bought, as its cell does, in the colour
  // the ball starts a run with.
  AlertPopup::Offer offer;
  offer.name = item->catalogItem ? item->catalogItem->DisplayName : std::string();
  offer.price = item->coin();
  const ColorSetting& colors = StartColor();
  offer.bodyColor = colors.playerColor;
  offer.faceColor = colors.playerFaceColor;
  // The kind is found by casting, and what is neither colour, effect nor face is drawn as a body.
  // A colour without a setting keeps the start colour given above.
  if (auto color = std::dynamic_pointer_cast<ColorData>(item)) {
    offer.bodySprite = ItemData::IconKey(ColorCell::SWATCH_PREFIX, color->index);
    if (color->colorSetting) offer.bodyColor = color->colorSetting->joystickColor;
  } else if (auto effect = std::dynamic_pointer_cast<EffectData>(item)) {
    offer.effectSprite = effect->KEY_ICON;
  } else if (std::dynamic_pointer_cast<FaceData>(item)) {
    // A face needs a body to sit on, and a body a face, so the missing half is filled with the
    // default.
    offer.bodySprite = BallCell::DEFAULT_BODY;
    offer.faceSprite = item->KEY_ICON;
  } else {
    offer.bodySprite = item->KEY_ICON;
    offer.faceSprite = BallCell::DEFAULT_FACE;
  }
  AlertPopup::Instance()->OpenPurchase(
      Localization::Get().GetTranslation("name_purchase"), offer,
      [item] {
        // The item is captured by value in both lambdas, so it stays alive until the reply
        // arrives, even if the lists have been rebuilt meanwhile.
        ServerManager::Instance()->SendItemPurchase(item, item->coin(), [item](const auto& bought) {
          // The overload for the item's kind (body, face, effect or colour set).
          if (bought.ok())
            RewardConfirmPopup::Instance()->Open(*item);
          else
            ShowPayoutRefused(bought.why, bought.coin, bought.feverTicket);
        });
      });
}

}  // namespace chroma
