#pragma once

namespace chroma::content {

// The house-ad network's overlays and banner strip: the templates
// "Ads/HouseBanner", "Ads/HouseInterstitial" and "Ads/HouseRewarded".
void RegisterHouseAdTemplates();

}  // namespace chroma::content
