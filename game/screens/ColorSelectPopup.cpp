/*
 * Edits one slot of the colour set and keeps the choice local until OK. Opening clears the pick,
 * rebuilds the colour list and refreshes the grid; a tapped cell then calls OnPickColor, which
 * stores selectIndex and raises the event by which cells frame themselves. OnClickOK writes the
 * pick into the profile's set and raises the hub's event, which repaints the slot panel.
 */
#include "game/screens/ColorSelectPopup.h"

#include "game/data/ColorManager.h"
#include "game/screens/ColorCell.h"
#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/SoundManager.h"
#include "game/screens/ShopPopup.h"

namespace chroma {

// Subscribed until OnDestroy, not just while open, so the panel also follows a set changed while
// the popup is closed.
void ColorSelectPopup::Awake() {
  BaseUI<ColorSelectPopup>::Awake();
  GameEventManager::Instance()->EventJoystickColorChange.Subscribe(this, &ColorSelectPopup::OnEventJoystickColorChange);
}

void ColorSelectPopup::OnDestroy() {
  GameEventManager::Instance()->EventJoystickColorChange.Unsubscribe(this, &ColorSelectPopup::OnEventJoystickColorChange);
  BaseUI<ColorSelectPopup>::OnDestroy();
}

void ColorSelectPopup::Initialize() {
  BaseUI::Initialize();
  if (scrollView)
    scrollView->Initialize(3, [this](GridView& grid, int itemIndex, int row, int column) {
      return OnGetItemByRowColumn(grid, itemIndex, row, column);
    });
}

// An index outside 0 to 2 is ignored, and the popup opens on the slot edited last.
void ColorSelectPopup::Open(int index) {
  if (index >= 0 && index < SLOT_COUNT) joystickIndex = index;
  selectIndex = -1;
  Open();
}

void ColorSelectPopup::Open() {
  BaseUI::Open();
  // A colour picked in an earlier opening and closed without OK is not kept:
  // the cells no longer frame it, so OK must not apply it unseen.
  selectIndex = -1;

  // The owned colours and those above the balance, in catalogue order.
  colorDatas.clear();
  // The list is built at opening; a balance that changes while the popup is up does not add or
  // remove colours.
  for (const auto& item : DataManager::Instance()->colorItems)
    if (item && !item->isAvailablePurchase()) colorDatas.push_back(item);

  if (scrollView) {
    const int count = static_cast<int>(colorDatas.size());
    if (scrollView->itemCount() != count) scrollView->itemCount(count);
    // Needed even when the count is unchanged, because the same number of cells may now stand for
    // other colours, prices or check marks.
    scrollView->RefreshAllShownItem();
  }
  OnEventJoystickColorChange();
  ShowSlotMarker();
}

// The list position alone picks the colour; row and column are not used. An index past the list
// gives null instead of a cell.
SceneObject* ColorSelectPopup::OnGetItemByRowColumn(GridView& gridView, int itemIndex, int, int) {
  if (itemIndex < 0 || itemIndex >= static_cast<int>(colorDatas.size())) return nullptr;
  SceneObject* item = gridView.GetPooledItem(COLOR_CELL);
  if (!item) return nullptr;
  if (auto* cell = item->GetComponent<ColorCell>())
    cell->Initialize(colorDatas[static_cast<size_t>(itemIndex)], joystickIndex);
  return item;
}

void ColorSelectPopup::OnEventSelectIndex(int index) {
  selectIndex = index;
  EventSelectIndex.Raise(index);
}

void ColorSelectPopup::OnPickColor(int index) { OnEventSelectIndex(index); }

void ColorSelectPopup::OnClickOK() {
  // With nothing picked, OK only closes: the set is neither saved nor announced.
  if (selectIndex != -1) {
    DataManager* dm = DataManager::Instance();
    // Saved even when the slot already held the colour (the set is unchanged).
    ShopPopup::PutColorInSlot(dm->color3, joystickIndex, selectIndex);
    dm->SaveJoystickColor();
    // Raised last, so that listeners read the set after the change.
    GameEventManager::Instance()->OnEventJoystickColorChange();
  }
  Close();
}

void ColorSelectPopup::OnClickJoystick(int index) {
  // Pressing the slot already being edited does nothing, not even the sound. The range test also
  // protects the array access below.
  if (index == joystickIndex || index < 0 || index >= SLOT_COUNT) return;
  SoundManager::Instance()->SetSound(eSoundType::Intro);
  joystickIndex = index;
  // The check marks now refer to the new slot; the picked colour stays framed.
  if (scrollView) scrollView->RefreshAllShownItem();
  // The refresh sets the shown cells up again, which clears their frames, so the pick must be
  // raised after it; in the other order the frame would be lost.
  if (selectIndex != -1) EventSelectIndex.Raise(selectIndex);
  if (TweenAnimation* tween = tweenJoystickSelect[static_cast<size_t>(index)]) tween->Restart();
  ShowSlotMarker();
}

void ColorSelectPopup::ShowSlotMarker() {
  // All markers go off first, so that at most one is lit whichever slot was edited before.
  for (Image* marker : imageJoystickSelect) ExtendMethod::SetActive(marker, false);
  if (joystickIndex >= 0 && joystickIndex < SLOT_COUNT)
    ExtendMethod::SetActive(imageJoystickSelect[static_cast<size_t>(joystickIndex)], true);
}

void ColorSelectPopup::OnEventJoystickColorChange() {
  // Paints from the current set and not from selectIndex, so a pick still waiting for OK does not
  // show on the panel. With a set of 2, 5, 1, sector 1 takes the colour and symbol of setting 5.
  const auto set = ColorManager::CurrentColorSet();
  for (size_t i = 0; i < SLOT_COUNT; ++i) {
    const Color c = ColorManager::Instance()->GetColorSetting(set[i]).joystickColor;
    ExtendMethod::SetColor(imageJoystick[i], c, false);
    ExtendMethod::SetColor(imageJoystick2[i], c, false);
    PaintColorSymbol(imageJoystickSymbol[i], set[i]);
  }
}

}  // namespace chroma
