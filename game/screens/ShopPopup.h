#pragma once
// The cosmetics shop: bodies, faces, trail effects and colours, one class at
// a time in a recycling grid under four tabs. A tap on an owned item puts it
// on; a tap on any other item offers it for coins (a toast when the balance
// is short, else a confirmation whose yes buys it through the backend). The
// colour tab shows the three slots of the colour set as the sectors of the
// joystick: the player picks a slot, then the colour to put into it; a colour
// already in another slot swaps places with the edited slot's one, so the
// three slots always hold three different colours.
//
// Above the grid the avatar wears the worn body, face and trail in the run's
// starting colour; an item tapped but not owned is tried on until the player
// wears something, the items change or the shop opens again.
//
// The coin label follows the balance only on opening and on EventItemChanged
// (a purchase raises it after the balance has changed). The tab, the edited
// slot and the grid's count survive between openings.
#include <array>
#include <memory>
#include <vector>

#include "game/data/ItemData.h"
#include "game/framework/BaseUI.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/GridView.h"
#include "game/platform/Tween.h"
#include "game/screens/ColorCell.h"

namespace chroma {

class ShopPopup : public BaseUI<ShopPopup>, public ColorCellHost {
 public:
  enum class eToggleType { Body = 0, Face = 1, Effect = 2, Color = 3 };
  static constexpr int TAB_COUNT = 4;
  static constexpr int SLOT_COUNT = 3;
  // Template names of the grid's cells.
  static constexpr const char* BALL_CELL = "BallCell";
  static constexpr const char* COLOR_CELL = "ColorCell";
  // Trail particle sprites: this prefix and the effect's icon key.
  static constexpr const char* TRAIL_PREFIX = "Player_fx/";

  Text* textCoin = nullptr;
  GridView* scrollView = nullptr;
  std::vector<Toggle*> toggleTab;
  SceneObject* joystick = nullptr;
  std::array<Image*, SLOT_COUNT> imageJoystick{};
  std::array<Image*, SLOT_COUNT> imageJoystick2{};
  std::array<Image*, SLOT_COUNT> imageJoystickSelect{};
  // Colour-blind mode: each slot's symbol on its sector.
  std::array<Image*, SLOT_COUNT> imageJoystickSymbol{};
  std::array<TweenAnimation*, SLOT_COUNT> tweenJoystickSelect{};
  eToggleType currentType = eToggleType::Body;
  int selectIndex = -1;
  int joystickIndex = 0;

  // The avatar preview: body with the face over it, trail particles below.
  Image* imagePreviewBody = nullptr;
  Image* imagePreviewFace = nullptr;
  std::vector<Image*> imagePreviewTrail;

  void Initialize() override;
  void Open() override;
  void OnValueChangedTab(bool isOn, int type);
  SceneObject* OnGetItemByRowColumn(GridView& gridView, int index, int row, int column);
  void OnClickJoystick(int index);
  void OnClickOK();
  void OnEventSelectIndex(int index);
  void OnEventItemChanged();
  void OnEventJoystickColorChange();

  // A colour cell's tap on an owned colour: pick it, put it into the slot.
  void OnPickColor(int index) override;

  // Shows an item on the preview avatar without wearing it.
  void TryOn(std::shared_ptr<ItemData> item);
  const std::shared_ptr<ItemData>& tryOnItem() const { return tryOn_; }
  // The items the preview shows: the tried-on one in its class, else the worn ones.
  std::shared_ptr<BodyData> previewBody() const;
  std::shared_ptr<FaceData> previewFace() const;
  std::shared_ptr<EffectData> previewEffect() const;

  // The length of a tab's list.
  static int ListLength(eToggleType type);

  // A tapped item that is not owned: "name_notenough_gold" as a toast when
  // the balance is below its price, else the purchase confirmation, whose
  // yes buys it at its price.
  static void OfferPurchase(const std::shared_ptr<ItemData>& item);

  // The swap rule of the colour set: `colorIndex` goes into `slot`, and a
  // slot that held it already takes the slot's old colour. False (and no
  // change) when the slot already holds it or the slot is not one of the set.
  static bool PutColorInSlot(std::vector<int32_t>& color3, int slot, int colorIndex);

  void Awake() override;
  void OnDestroy() override;

 private:
  void RefreshPreview();
  void ShowSlotMarker();
  std::shared_ptr<ItemData> tryOn_;
};

}  // namespace chroma
