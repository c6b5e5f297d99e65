#pragma once
// The game's single front to the ad network: one banner, one full-screen ad
// and one rewarded ad, the last two loaded in advance.
//
// Rewarded: OpenRewardAd shows a loaded ad under the busy indicator and, once
// it closes, reports exactly one of the two callbacks 1 s later (the reward
// flag is read only then, so a reward notification that trails the close
// within that second still counts). With nothing loaded the player gets the
// "name_ad_load" toast and the caller hears nothing. A rewarded ad that fails
// to show closes the indicator and reports the failure callback at once.
//
// A rewarded ad that pays (its placement named) starts with a view ticket
// from the server (startView) before it shows, and a reward earned is
// reported to the network's server (completeView) before callbackSuccess
// hears the view's id, which the reward call names: the server pays only
// for views it saw complete. A ticket or a completion refused closes the
// indicator, toasts why and reports the failure callback.
//
// Full-screen: nothing on an ad-free account; false at once when none is
// loaded; true when a shown ad closes.
//
// Banner: created at sign-in (never on an ad-free account); screens read its
// hidden flag and height to lay themselves out above it.
#include <functional>
#include <memory>
#include <string>

#include "game/framework/Singleton.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Routine.h"
#include "protocol/Contract.h"

namespace chroma {

class AdsManager : public MonoSingleton<AdsManager> {
 public:
  AdsManager();

  std::string rewardID;
  std::string rewardTestID;
  std::shared_ptr<IRewardedAd> rewardedAd;
  std::function<void()> callbackRewardSuccess;
  std::function<void()> callbackRewardFailed;
  bool isRewardSuccess = false;
  std::string fullscreenAdID;
  std::string fullscreenAdTestID;
  std::shared_ptr<IInterstitialAd> interstitial;
  std::function<void(bool)> callbackFullScreenClose;
  std::string bannerID;
  std::string bannerTestId;
  std::shared_ptr<IBannerView> bannerView;
  bool isTestAd = false;

  bool isBannerHide() const { return _isBannerHide; }
  void isBannerHide(bool value) { _isBannerHide = value; }

  // An ad that pays nothing on the server (no view ticket).
  void OpenRewardAd(std::function<void()> callbackSuccess, std::function<void()> callbackFailed);
  // An ad for a reward of the placement: callbackSuccess gets the view.
  void OpenRewardAd(protocol::AdPlacement placement, std::function<void(const std::string& view)> callbackSuccess,
                    std::function<void()> callbackFailed);
  // The backend's side of a view (the content wires them to the backend
  // front): a ticket for the placement (done gets its id, or an empty id
  // and the player's words for why not), and the network's report that the
  // view played out (done gets whether the server took it, and why not).
  using ViewStarted = std::function<void(const std::string& view, const std::string& why)>;
  using ViewCompleted = std::function<void(bool ok, const std::string& why)>;
  static inline std::function<void(protocol::AdPlacement, ViewStarted)> startView;
  static inline std::function<void(const std::string& view, protocol::AdPlacement, ViewCompleted)> completeView;
  // The view of the ad on screen or just closed; empty for none.
  const std::string& currentView() const { return view_; }
  void OpenFullScreenAd(std::function<void(bool)> callback);
  void SetBannerHide(bool isHide);
  float GetBannerHeight() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void InitAd();
  void CreateAndLoadRewardedAd();

  // Notifications of the network.
  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToLoad(const AdError& error);
  void HandleRewardedAdFailedToShow(const AdError& error);
  void HandleUserEarnedReward(const AdReward& reward);
  void HandleRewardedAdClosed();
  void HandleOnAdClosed();
  void HandleOnAdOpening();
  void HandleOnBannerOpening();
  void OnEventLoginSucess();

  // The ad-unit id of each kind, as isTestAd picks it.
  const std::string& RewardedUnitId() const { return isTestAd ? rewardTestID : rewardID; }
  const std::string& FullScreenUnitId() const { return isTestAd ? fullscreenAdTestID : fullscreenAdID; }
  const std::string& BannerUnitId() const { return isTestAd ? bannerTestId : bannerID; }

  // State for the driver and tests.
  bool isRewardedShowing() const { return rewardShowPending_; }
  int rewardedLoadRequests() const { return rewardedLoadRequests_; }
  int fullScreenLoadRequests() const { return fullScreenLoadRequests_; }

 private:
  Routine AdResult();
  void SubscribeInterstitial();
  void UnsubscribeInterstitial();
  void UnsubscribeRewarded();
  void UnsubscribeBanner();
  // Wraps a handler so it does nothing once this manager is gone.
  template <typename... Args>
  std::function<void(Args...)> Guarded(void (AdsManager::*op)(Args...));

  void ShowRewarded();
  std::string view_;
  protocol::AdPlacement placement_ = protocol::AdPlacement::ResultBonus;
  bool _isBannerHide = false;
  bool rewardShowPending_ = false;
  int rewardedLoadRequests_ = 0;
  int fullScreenLoadRequests_ = 0;

  struct RewardedIds {
    AdEvent<>::Id loaded = 0, opening = 0, failedToLoad = 0, failedToShow = 0, earned = 0, closed = 0;
  } rewardedIds_;
  struct InterstitialIds {
    AdEvent<>::Id closed = 0, opening = 0;
  } interstitialIds_;
  AdEvent<>::Id bannerOpeningId_ = 0;
};

}  // namespace chroma
