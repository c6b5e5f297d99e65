#pragma once
// The coin shop: the free coin and fever-ticket rewards and fever tickets for coins.
#include "game/framework/BaseUI.h"

namespace chroma {

class CoinShopPopup : public BaseUI<CoinShopPopup> {};

}  // namespace chroma
