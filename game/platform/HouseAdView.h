#pragma once
// The scene objects of one house ad on screen, as the content builds them.
//
// The house network loads one template per kind of ad (HouseAdTemplate), puts
// a copy under its overlay root and finds this component on the copy's root.
// The network keeps the behaviour: the draw order, where the banner sits and
// how tall it is, the countdown, when the close button shows and what a press
// does. The content keeps the look: layout, colours, art and texts, including
// the words of the countdown.
#include <functional>

#include "game/platform/SceneObject.h"

namespace chroma {

class Button;

enum class HouseAdKind { Banner, Interstitial, Rewarded };

// Template path of each kind: "Ads/HouseBanner", "Ads/HouseInterstitial",
// "Ads/HouseRewarded".
const char* HouseAdTemplate(HouseAdKind kind);

// Where a full-screen ad's countdown stands.
struct HouseAdCountdown {
  HouseAdKind kind = HouseAdKind::Rewarded;
  int secondsLeft = 0;  // whole seconds, rounded up
  bool over = false;
  bool rewardEarned = false;  // rewarded ads: the reward was earned
};

class HouseAdView : public Component {
 public:
  // Full-screen ads: the close button (the network hides it while it may not
  // be pressed). Banner: the strip's button; tapping it opens the ad.
  Button* button = nullptr;
  // Full-screen ads: shows the countdown; called on every frame the ad is up.
  std::function<void(const HouseAdCountdown&)> showCountdown;
};

}  // namespace chroma
