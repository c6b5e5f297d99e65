#pragma once
// One body, face or trail effect in the shop's grid: its picture on a ball,
// the in-use mark when the player wears it, and its price on a coin tag while
// it is not owned. A tap puts an owned item on, or offers an item for sale.
// Cells are pooled by the grid, so Initialize sets every field a previous
// item may have changed; exactly one of the three data fields is set.
#include <memory>

#include "game/data/ItemData.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

class BallCell : public Component {
 public:
  // The pictures a body or a face is shown with: the plain ball, the smile.
  static constexpr const char* DEFAULT_BODY = "Shape000";
  static constexpr const char* DEFAULT_FACE = "Face000";

  std::shared_ptr<BodyData> bodyData;
  std::shared_ptr<FaceData> faceData;
  std::shared_ptr<EffectData> effectData;
  SceneObject* confirm = nullptr;
  Text* textPrice = nullptr;
  Image* imageBG = nullptr;
  Image* imageBody = nullptr;
  Image* imageFace = nullptr;  // drawn over the body, hidden with it
  Image* imageEffect = nullptr;
  Color enableColor = Color::White();
  Color disableColor = Color::White();
  // Price colours: within the balance, above it (set on the template).
  Color priceColor = Color::White();
  Color priceShortColor = Color::White();

  void Initialize(std::shared_ptr<BodyData> item);
  void Initialize(std::shared_ptr<FaceData> item);
  void Initialize(std::shared_ptr<EffectData> item);
  void OnClick();

  // The item shown (whichever data field is set), null when none.
  std::shared_ptr<ItemData> item() const;
  // Free or bought, and worn: the current item of its class.
  bool isOwned() const;
  bool isWorn() const;

 private:
  void SetUp(const ItemData& item);
};

}  // namespace chroma
