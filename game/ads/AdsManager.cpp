/*
 * Keeps one rewarded ad, one interstitial and one banner, and routes their events back into the
 * manager. Start initializes the network, whose answer runs InitAd to load the first two; the
 * banner waits for the sign-in event. A rewarded show runs from OpenRewardAd, through an optional
 * server ticket, to ShowRewarded, and ends either in AdResult after the close or in
 * HandleRewardedAdFailedToShow. These steps share the callback pair, view_, isRewardSuccess and
 * rewardShowPending_. Ad objects are replaced after use, and the old one's handlers are
 * unsubscribed before its pointer is overwritten.
 */
#include "game/ads/AdsManager.h"

#include "game/data/DataManager.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/SoundManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/framework/ServerIndicatorPopup.h"

namespace chroma {

// Both the live and the test unit ids are copied; isTestAd chooses between them each time an ad
// object is created.
AdsManager::AdsManager() {
  const GameSettings& s = GameSettings::Get();
  rewardID = s.rewardedAdUnitId;
  rewardTestID = s.testRewardedAdUnitId;
  fullscreenAdID = s.interstitialAdUnitId;
  fullscreenAdTestID = s.testInterstitialAdUnitId;
  bannerID = s.bannerAdUnitId;
  bannerTestId = s.testBannerAdUnitId;
  isTestAd = s.isTestAd;
}

// Turns a member handler into a callback that holds a Handle instead of a bare this, so an ad
// event that fires after the manager is destroyed finds null and is dropped.
template <typename... Args>
std::function<void(Args...)> AdsManager::Guarded(void (AdsManager::*op)(Args...)) {
  Handle<AdsManager> self(this);
  return [self, op](Args... args) {
    if (AdsManager* live = self.get()) (live->*op)(args...);
  };
}

// This subscription passes a plain this, without the Guarded wrapper, so OnDestroy has to take it
// back.
void AdsManager::Awake() { GameEventManager::Instance()->EventLoginSucess.Subscribe(this, &AdsManager::OnEventLoginSucess); }

void AdsManager::Start() {
  Handle<AdsManager> self(this);
  // The answer may come later than this call, hence the handle check before live is touched. No ad
  // is created until it arrives; adapters that are not ready are only logged and do not hold
  // InitAd back.
  AdNetwork::Get().Initialize([self](const AdapterStatusMap& states) {
    AdsManager* live = self.get();
    if (!live) return;
    for (const auto& [name, state] : states) {
      if (state == AdapterState::NotReady)
        Debug::Log("Adapter: " + name + " not ready.");
      else if (state == AdapterState::Ready)
        Debug::Log("Adapter: " + name + " is initialized.");
    }
    live->InitAd();
  });
}

void AdsManager::OnDestroy() {
  UnsubscribeInterstitial();
  UnsubscribeBanner();
  UnsubscribeRewarded();
  GameEventManager::Instance()->EventLoginSucess.Unsubscribe(this, &AdsManager::OnEventLoginSucess);
}

void AdsManager::InitAd() {
  CreateAndLoadRewardedAd();
  interstitial = AdNetwork::Get().CreateInterstitialAd(FullScreenUnitId());
  // Handlers go on before LoadAd, so an event raised while loading is not missed.
  SubscribeInterstitial();
  ++fullScreenLoadRequests_;
  interstitial->LoadAd(AdRequest{});
}

void AdsManager::CreateAndLoadRewardedAd() {
  // The stored ids belong to the current ad object, so they must be released before rewardedAd
  // points to a new one. On the first call there is no ad and this does nothing.
  UnsubscribeRewarded();
  rewardedAd = AdNetwork::Get().CreateRewardedAd(RewardedUnitId());
  rewardedIds_.loaded = rewardedAd->OnAdLoaded.Subscribe(Guarded(&AdsManager::HandleRewardedAdLoaded));
  rewardedIds_.opening = rewardedAd->OnAdOpening.Subscribe(Guarded(&AdsManager::HandleRewardedAdOpening));
  rewardedIds_.failedToLoad =
      rewardedAd->OnAdFailedToLoad.Subscribe(Guarded(&AdsManager::HandleRewardedAdFailedToLoad));
  rewardedIds_.failedToShow =
      rewardedAd->OnAdFailedToShow.Subscribe(Guarded(&AdsManager::HandleRewardedAdFailedToShow));
  rewardedIds_.earned = rewardedAd->OnUserEarnedReward.Subscribe(Guarded(&AdsManager::HandleUserEarnedReward));
  rewardedIds_.closed = rewardedAd->OnAdClosed.Subscribe(Guarded(&AdsManager::HandleRewardedAdClosed));
  ++rewardedLoadRequests_;
  rewardedAd->LoadAd(AdRequest{});
}

void AdsManager::UnsubscribeRewarded() {
  if (!rewardedAd) return;
  rewardedAd->OnAdLoaded.Unsubscribe(rewardedIds_.loaded);
  rewardedAd->OnAdOpening.Unsubscribe(rewardedIds_.opening);
  rewardedAd->OnAdFailedToLoad.Unsubscribe(rewardedIds_.failedToLoad);
  rewardedAd->OnAdFailedToShow.Unsubscribe(rewardedIds_.failedToShow);
  rewardedAd->OnUserEarnedReward.Unsubscribe(rewardedIds_.earned);
  rewardedAd->OnAdClosed.Unsubscribe(rewardedIds_.closed);
  // Back to 0, the value the ids have before any subscription.
  rewardedIds_ = {};
}

void AdsManager::SubscribeInterstitial() {
  interstitialIds_.closed = interstitial->OnAdClosed.Subscribe(Guarded(&AdsManager::HandleOnAdClosed));
  interstitialIds_.opening = interstitial->OnAdOpening.Subscribe(Guarded(&AdsManager::HandleOnAdOpening));
}

void AdsManager::UnsubscribeInterstitial() {
  if (!interstitial) return;
  interstitial->OnAdClosed.Unsubscribe(interstitialIds_.closed);
  interstitial->OnAdOpening.Unsubscribe(interstitialIds_.opening);
  interstitialIds_ = {};
}

void AdsManager::UnsubscribeBanner() {
  if (!bannerView) return;
  bannerView->OnAdOpening.Unsubscribe(bannerOpeningId_);
  bannerOpeningId_ = 0;
}

void AdsManager::OpenRewardAd(std::function<void()> callbackSuccess, std::function<void()> callbackFailed) {
  if (rewardedAd && rewardedAd->IsLoaded()) {
    AdNetwork::Get().SetAppVolume(SoundManager::Instance()->bgmValue());
    ServerIndicatorPopup::Instance()->Open();
    // Clears the result of the previous ad; otherwise closing this one early would still pay.
    isRewardSuccess = false;
    callbackRewardSuccess = std::move(callbackSuccess);
    callbackRewardFailed = std::move(callbackFailed);
    // An empty view makes AdResult skip completeView and call the success callback directly.
    view_.clear();
    ShowRewarded();
    return;
  }
  GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation("name_ad_load"));
}

void AdsManager::ShowRewarded() {
  // Set before Show, because a failure reported from inside Show reads this flag to decide whether
  // a caller is waiting.
  rewardShowPending_ = true;
  rewardedAd->Show();
}

void AdsManager::OpenRewardAd(protocol::AdPlacement placement,
                              std::function<void(const std::string& view)> callbackSuccess,
                              std::function<void()> callbackFailed) {
  if (!rewardedAd || !rewardedAd->IsLoaded()) {
    GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation("name_ad_load"));
    return;
  }
  AdNetwork::Get().SetAppVolume(SoundManager::Instance()->bgmValue());
  ServerIndicatorPopup::Instance()->Open();
  isRewardSuccess = false;
  placement_ = placement;
  view_.clear();
  // The success callback hears the view the server saw.
  callbackRewardSuccess = [this, success = std::move(callbackSuccess)] {
    // view_ is read when the reward is paid, not when the callback is built, since the ticket has
    // not arrived at that point.
    if (success) success(view_);
  };
  callbackRewardFailed = std::move(callbackFailed);
  // Waiting for the ticket counts as showing: the caller's answer will come.
  rewardShowPending_ = true;
  // With no backend wired the ad shows at once. view_ stays empty, so nothing is reported as
  // complete and the success callback gets an empty id.
  if (!startView) {
    ShowRewarded();
    return;
  }
  Handle<AdsManager> self(this);
  startView(placement, [self](const std::string& view, const std::string& why) {
    AdsManager* live = self.get();
    // A reply is ignored when the manager is gone or the request has already been settled, for
    // example by a failure to show.
    if (!live || !live->rewardShowPending_) return;
    if (view.empty()) {
      live->rewardShowPending_ = false;
      // Moved to a local and run last, once the pending flag, the pair and the indicator are
      // reset, so the callback may itself ask for another ad.
      std::function<void()> failed = std::move(live->callbackRewardFailed);
      live->callbackRewardSuccess = nullptr;
      live->callbackRewardFailed = nullptr;
      ServerIndicatorPopup::Instance()->Close();
      if (!why.empty()) GameEventManager::Instance()->OnEventToast(why);
      if (failed) failed();
      return;
    }
    live->view_ = view;
    if (live->rewardedAd && live->rewardedAd->IsLoaded()) {
      live->ShowRewarded();
    } else {
      // The ad was loaded when the ticket was requested but is not any more. The ordinary failure
      // path closes the indicator, requests a fresh ad and tells the caller.
      live->HandleRewardedAdFailedToShow(AdError{0, "the rewarded ad went before its view ticket came"});
    }
  });
}

void AdsManager::HandleRewardedAdLoaded() {}

void AdsManager::HandleRewardedAdOpening() { AdNetwork::Get().SetAppVolume(SoundManager::Instance()->bgmValue()); }

// Answers a failure with a new ad object and a new load request. HandleRewardedAdFailedToShow uses
// it too, to replace the ad it could not show.
void AdsManager::HandleRewardedAdFailedToLoad(const AdError& error) {
  Debug::LogWarning("Rewarded ad: " + error.message);
  CreateAndLoadRewardedAd();
}

// The ad the player asked for will not come: the busy indicator goes and the
// caller hears "not rewarded" at once, then a fresh ad is requested.
void AdsManager::HandleRewardedAdFailedToShow(const AdError& error) {
  // Remembered before the flag is cleared: the indicator and the callback pair are touched only if
  // a show was pending.
  const bool wasShowing = rewardShowPending_;
  rewardShowPending_ = false;
  std::function<void()> failed = wasShowing ? std::move(callbackRewardFailed) : nullptr;
  if (wasShowing) {
    callbackRewardSuccess = nullptr;
    callbackRewardFailed = nullptr;
    ServerIndicatorPopup::Instance()->Close();
  }
  HandleRewardedAdFailedToLoad(error);
  if (failed) failed();
}

// Only records the reward; the payment waits for AdResult, which runs after the close.
void AdsManager::HandleUserEarnedReward(const AdReward&) { isRewardSuccess = true; }

void AdsManager::HandleRewardedAdClosed() {
  rewardShowPending_ = false;
  StartCoroutine(AdResult());
}

// Settles a closed ad in one of three ways: earned with a view goes through completeView, earned
// without one calls success directly, and not earned calls failed.
Routine AdsManager::AdResult() {
  co_await YieldInstructionCache::WaitForSeconds(1.0f);
  ServerIndicatorPopup::Instance()->Close();
  // The pair is cleared before the chosen callback runs, so a callback that
  // asks for another ad never has its own new pair wiped afterwards.
  std::function<void()> success = std::move(callbackRewardSuccess);
  std::function<void()> failed = std::move(callbackRewardFailed);
  callbackRewardSuccess = nullptr;
  callbackRewardFailed = nullptr;
  // Every rewarded ad watched to its reward counts for today's ad mission,
  // whichever button asked for it.
  if (isRewardSuccess) {
    // Counted before the server is asked, so a refused completion still moves the mission on: 2
    // becomes 3 either way.
    DataManager* dm = DataManager::Instance();
    dm->missionAd(dm->missionAd() + 1);
  }
  const bool earned = isRewardSuccess;
  if (earned && !view_.empty() && completeView) {
    // The next ad is requested now, so its loading does not wait for the server's answer.
    CreateAndLoadRewardedAd();
    // The network tells its server the view played out; the reward call
    // comes once the server took it.
    Handle<AdsManager> self(this);
    // The callback pair moves into this lambda because the members are already empty; the answer
    // then runs one of the two.
    completeView(view_, placement_,
                 [self, success = std::move(success), failed = std::move(failed)](bool ok, const std::string& why) {
                   if (ok) {
                     if (success) success();
                     return;
                   }
                   if (!why.empty() && self) GameEventManager::Instance()->OnEventToast(why);
                   if (failed) failed();
                 });
    co_return;
  }
  // Reached when nothing was earned, or when there is no view or no completeView to report to.
  std::function<void()> callback = earned ? std::move(success) : std::move(failed);
  if (callback) callback();
  CreateAndLoadRewardedAd();
}

void AdsManager::OpenFullScreenAd(std::function<void(bool)> callback) {
  if (DataManager::Instance()->isAdRemove) return;
  if (interstitial && interstitial->IsLoaded()) {
    interstitial->Show();
    callbackFullScreenClose = std::move(callback);
    return;
  }
  if (callback) callback(false);
}

void AdsManager::HandleOnAdClosed() {
  if (callbackFullScreenClose) {
    // Taken out and the member emptied before the call, so a callback stored during that call is
    // not wiped afterwards.
    auto callback = std::move(callbackFullScreenClose);
    callbackFullScreenClose = nullptr;
    callback(true);
  }
  // A closed ad is not reused: its handlers come off, then a new object is created, subscribed and
  // loaded.
  UnsubscribeInterstitial();
  interstitial = AdNetwork::Get().CreateInterstitialAd(FullScreenUnitId());
  SubscribeInterstitial();
  ++fullScreenLoadRequests_;
  interstitial->LoadAd(AdRequest{});
}

void AdsManager::HandleOnAdOpening() {}

void AdsManager::OnEventLoginSucess() {
  if (!DataManager::Instance()->isAdRemove) {
    // A repeated sign-in replaces the banner instead of stacking a second one.
    if (bannerView) {
      // Must come before bannerView is replaced below, as bannerOpeningId_ is valid only for the
      // old banner.
      UnsubscribeBanner();
      bannerView->Destroy();
    }
    bannerView = AdNetwork::Get().CreateBannerView(BannerUnitId(), AdSize::SmartBanner, AdPosition::Bottom);
    bannerView->LoadAd(AdRequest{});
    bannerOpeningId_ = bannerView->OnAdOpening.Subscribe(Guarded(&AdsManager::HandleOnBannerOpening));
    return;
  }
  // Ad-free account: the interstitial that InitAd may have loaded before sign-in is dropped. The
  // null pointer then makes the checks elsewhere skip it.
  if (interstitial) {
    UnsubscribeInterstitial();
    interstitial->Destroy();
    interstitial = nullptr;
  }
  // An entitlement that arrives with a later sign-in also takes the banner away.
  if (bannerView) {
    UnsubscribeBanner();
    bannerView->Destroy();
    bannerView = nullptr;
  }
}

// A banner that opens counts as visible, whatever was set before.
void AdsManager::HandleOnBannerOpening() { _isBannerHide = false; }

void AdsManager::SetBannerHide(bool isHide) {
  // On an ad-free account a hidden flag stays set: SetBannerHide(false) returns here and
  // isBannerHide() still answers true.
  if (_isBannerHide && DataManager::Instance()->isAdRemove) return;
  // Recorded even without a banner, since screens read the flag for their layout.
  _isBannerHide = isHide;
  if (!bannerView) return;
  if (isHide)
    bannerView->Hide();
  else
    bannerView->Show();
}

// Without a banner the height is 0, so a layout reserves no room for it.
float AdsManager::GetBannerHeight() const { return bannerView ? bannerView->GetHeightInPixels() : 0.0f; }

}  // namespace chroma
