#pragma once
// The colour-set popup the lobby opens: the three slots of the colour set as
// the sectors of the joystick, the slot being edited lit, and a grid of the
// colours a slot can take. A tap on a slot makes it the edited one; a tap on
// an owned colour picks it (framed); OK puts the picked colour into the
// edited slot, by the shop's swap rule, saves the set and closes. The close
// button leaves the set as it was.
//
// The grid lists the colours the player owns and those priced above the
// balance; colours the player could buy right now are left to the shop. A
// listed colour that is not owned answers a tap with "name_notenough_gold".
#include <array>
#include <memory>
#include <vector>

#include "game/data/ItemData.h"
#include "game/framework/BaseUI.h"
#include "game/platform/GridView.h"
#include "game/platform/Tween.h"
#include "game/screens/ColorCell.h"

namespace chroma {

class ColorSelectPopup : public BaseUI<ColorSelectPopup>, public ColorCellHost {
 public:
  static constexpr int SLOT_COUNT = 3;
  // Template name of the grid's cells.
  static constexpr const char* COLOR_CELL = "ColorCell";

  GridView* scrollView = nullptr;
  std::vector<std::shared_ptr<ColorData>> colorDatas;
  int joystickIndex = 0;
  int selectIndex = -1;

  // The slot panel: each slot's sector painted with its colour, and the
  // marker of the edited slot.
  std::array<Image*, SLOT_COUNT> imageJoystick{};
  std::array<Image*, SLOT_COUNT> imageJoystick2{};
  std::array<Image*, SLOT_COUNT> imageJoystickSelect{};
  // Colour-blind mode: each slot's symbol on its sector.
  std::array<Image*, SLOT_COUNT> imageJoystickSymbol{};
  std::array<TweenAnimation*, SLOT_COUNT> tweenJoystickSelect{};

  void Initialize() override;
  void Open(int joystickIndex);
  void Open() override;
  SceneObject* OnGetItemByRowColumn(GridView& gridView, int itemIndex, int row, int column);
  void OnEventSelectIndex(int index);
  void OnClickOK();
  // A slot of the panel pressed: it becomes the edited slot.
  void OnClickJoystick(int index);
  void OnEventJoystickColorChange();

  // A colour cell's tap on an owned colour: pick it for the OK button.
  void OnPickColor(int index) override;

  void Awake() override;
  void OnDestroy() override;

 private:
  void ShowSlotMarker();
};

}  // namespace chroma
