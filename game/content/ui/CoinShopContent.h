#pragma once
// The coin shop's template.

namespace chroma::content {

// Registers "UI/CoinShopPopup".
void RegisterCoinShopTemplates();

}  // namespace chroma::content
