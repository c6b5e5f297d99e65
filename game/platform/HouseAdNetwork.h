#pragma once
// The local house-ad network: an ad network that serves ads for this game
// itself, with the behaviour of a real one.
//
// Loads complete after a latency and fill with a probability (or fail with a
// network error), both settings. A shown full-screen or rewarded ad is an
// overlay under a root canvas drawn above every screen, with a countdown and
// a close button. The interstitial offers its close button when the countdown
// ends; the rewarded ad earns its reward when its countdown ends, and closing
// it earlier forfeits the reward. The banner is a strip at the bottom or top
// of the screen whose height in pixels follows the screen size the way an
// adaptive banner's does; tapping it "opens" the ad. What the overlays and
// the strip look like is the content's: each is a copy of a template
// (HouseAdView.h); without its template an ad cannot show.
//
// Every notification reaches the game through Engine::Post, in the order a
// real network sends them: opening; for a rewarded ad the reward when earned;
// closed. Timers run on real time (ads do not follow the game's time scale).
//
// Scripted mode (tests, replays): outcomes are forced instead of drawn —
// every load fills or every load fails, shows fail or not, rewards are earned
// or not, and an overlay may close itself when its countdown ends.
#include <memory>
#include <string>
#include <vector>

#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdView.h"

namespace chroma {

class SceneObject;

struct HouseAdSettings {
  // Live draws.
  float fillRate = 0.9f;          // chance that a load gets an ad
  float loadErrorRate = 0.0f;     // chance that a load fails with a network error
  float showFailureRate = 0.0f;   // chance that a show fails
  float loadLatencySeconds = 0.8f;
  float initLatencySeconds = 0.2f;
  unsigned seed = 0;              // 0: from the clock

  // Presentation.
  float rewardedSeconds = 5.0f;      // countdown until the reward
  float interstitialSeconds = 3.0f;  // countdown until the close button
  float screenWidthDp = 360.0f;      // density = screen width in pixels / this
  int overlaySortingOrder = 30000;   // above every screen
  std::string clickUrl;              // opened when the banner is tapped (empty: none)

  AdapterStatusMap adapters = {{"HouseAds", AdapterState::Ready}};

  // Scripted mode.
  bool scripted = false;
  bool scriptedFill = true;          // every load fills (false: every load has no fill)
  bool scriptedShowFailure = false;  // every show fails
  bool scriptedReward = true;        // a shown rewarded ad earns its reward at the end of its countdown
  bool scriptedAutoClose = false;    // an overlay closes itself when its countdown ends
  bool rewardAfterClose = false;     // the reward notification follows the closed one
};

class HouseAdNetwork final : public IAdNetwork {
 public:
  explicit HouseAdNetwork(HouseAdSettings settings = {});
  ~HouseAdNetwork() override;

  void Initialize(InitCallback onComplete) override;
  void SetAppVolume(float volume) override;
  std::shared_ptr<IRewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
  std::shared_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
  std::shared_ptr<IBannerView> CreateBannerView(const std::string& adUnitId, AdSize size, AdPosition position) override;

  HouseAdSettings& settings();
  const HouseAdSettings& settings() const;

  // What is on screen.
  struct Overlay {
    HouseAdKind kind = HouseAdKind::Rewarded;
    std::string adUnitId;
    float remainingSeconds = 0;
    bool closable = false;      // the close button is offered
    bool rewardEarned = false;
  };
  bool HasOverlay() const;
  Overlay CurrentOverlay() const;
  // Presses the overlay's close button (false: no overlay, or not closable yet).
  bool PressClose();
  // The back key: presses close when offered; true while an overlay is up.
  bool OnBackKey() override;
  // Ends the overlay's countdown now (as if its time had passed).
  void FinishCountdown();
  SceneObject* overlayRoot() const;

  bool bannerShown() const;
  float bannerHeightPixels() const;
  std::string bannerUnitId() const;
  // Taps the banner (opening notification, then the click link).
  bool TapBanner();

  float appVolume() const;
  bool initialized() const;
  struct LoadRecord {
    HouseAdKind kind;
    std::string adUnitId;
  };
  const std::vector<LoadRecord>& loads() const;
  int LoadCount(HouseAdKind kind) const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// Pixel height of a banner of the given size on a screen of the given pixel
// size, with screenWidthDp dp across.
float BannerHeightPixels(AdSize size, int screenWidth, int screenHeight, float screenWidthDp);

}  // namespace chroma
