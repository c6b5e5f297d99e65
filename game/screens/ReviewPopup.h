#pragma once
// Invites the player to rate the game in the store. Opening it once is enough:
// the profile remembers it and the result screen never asks again.
#include "game/framework/BaseUI.h"

namespace chroma {

class ReviewPopup : public BaseUI<ReviewPopup> {
 public:
  void Open() override;
  // Bound to the rate button: opens the store page; the popup stays open.
  void OnClick();
};

}  // namespace chroma
