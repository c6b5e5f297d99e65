#pragma once
// One colour of the catalogue in a colour grid (the shop's colour tab and
// the colour-set popup): its swatch, its price while it is not owned, a check
// mark when it is the colour of the slot being edited, and a frame that marks
// the colour the player has just picked. Cells are pooled by their grid, so
// Initialize sets everything a previous colour may have changed.
//
// A cell reports to the screen whose grid holds it, its host: while shown it
// listens to the host's EventSelectIndex, and a tap on an owned colour picks
// it there (the shop puts it into its edited slot at once; the popup waits
// for its OK button).
#include <memory>
#include <string>
#include <vector>

#include "game/data/ItemData.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Handle.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/Tween.h"
#include "game/platform/UI.h"

namespace chroma {

// Colour-blind mode: `image` shows the symbol of colour-setting `index` in
// its ink, or is hidden while the mode is off. The colour cells and the slot
// wheels of the shop and the colour-set popup use it.
void PaintColorSymbol(Image* image, int index);

// A screen with a grid of colour cells.
class ColorCellHost {
 public:
  virtual ~ColorCellHost() = default;
  // Raised with the picked colour index (-1: none) whenever it is set.
  HandlerList<int> EventSelectIndex;
  // The player tapped the owned colour `index`.
  virtual void OnPickColor(int index) = 0;
};

class ColorCell : public Component {
 public:
  // Swatch sprites: this prefix and the colour index, "Color003".
  static constexpr const char* SWATCH_PREFIX = "Color";
  // Swatch opacity of the picked colour.
  static constexpr float SELECT_ALPHA = 0.6f;

  Image* imageColor = nullptr;
  Image* imageBrush = nullptr;
  Image* imageCheck = nullptr;
  // The colour's symbol, shown in colour-blind mode.
  Image* imageSymbol = nullptr;
  Text* textPrice = nullptr;
  std::vector<TweenAnimation*> tweens;
  std::shared_ptr<ColorData> colorData;
  Color selectColor = Color::White();
  Color defaultColor = Color::White();
  // Price colours: within the balance, above it (set on the template).
  Color priceColor = Color::White();
  Color priceShortColor = Color::White();

  void Initialize(std::shared_ptr<ColorData> data, int joystickIndex);
  void OnClickColorSelect();
  void OnEventSelectIndex(int index);

  // For the state line and tests: free or bought, the check mark, the frame.
  bool isOwned() const;
  bool isChecked() const;
  bool isSelected() const { return selected_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  ColorCellHost* host() const;
  void Listen();
  void StopListening();

  Handle<Component> hostObject_;
  ColorCellHost* host_ = nullptr;
  bool listening_ = false;
  bool selected_ = false;
};

}  // namespace chroma
