#pragma once
// The cosmetics shop's and the colour-set popup's content: their templates
// and the cell templates of their grids.

namespace chroma::content {

// Registers "UI/ShopPopup" and "UI/ColorSelectPopup".
void RegisterShopTemplates();

}  // namespace chroma::content
