#pragma once
// The cosmetics shop: bodies, faces, effects and colour sets, bought with coins and worn.
#include "game/framework/BaseUI.h"

namespace chroma {

class ShopPopup : public BaseUI<ShopPopup> {};

}  // namespace chroma
