// The ads' calls (the ad front, the house ad network, the reward
// confirmation) and their part of the state line: ads.
#include <nlohmann/json.hpp>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/driver/Areas.h"
#include "game/driver/Rows.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdNetwork.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// Null when the installed network is of another type, so callers must test the result before using
// it.
HouseAdNetwork* House() { return dynamic_cast<HouseAdNetwork*>(&AdNetwork::Get()); }

const char* KindName(HouseAdKind kind) {
  switch (kind) {
    case HouseAdKind::Banner: return "banner";
    case HouseAdKind::Interstitial: return "interstitial";
    case HouseAdKind::Rewarded: return "rewarded";
  }
  return "";
}

// Results of the ad calls made by the driver, in order ("success", "failed",
// "fullscreen:true" ...).
json& AdResults() {
  // One array serves the whole process and is only appended to here, so a script sees the outcomes
  // of its earlier ads as well.
  static json results = json::array();
  return results;
}

// ["confirm", 50]: on success also open the reward confirmation for 50 coins.
std::string OpenRewardAd(const json& args, json&) {
  int confirmCoins = 0;
  // Any other argument shape leaves confirmCoins at 0, which opens the ad without a confirmation
  // to follow.
  if (args.is_array() && args.size() >= 2 && args[0] == "confirm") confirmCoins = args[1].get<int>();
  // An empty return means only that the request raised no error. The ad's outcome is reported
  // through the two callbacks, and a script reads it from the results in the state line.
  return Guarded([confirmCoins] {
    AdsManager::Instance()->OpenRewardAd(
        [confirmCoins] {
          // The result is recorded before the popup opens, so it is kept even if opening the popup
          // throws.
          AdResults().push_back("success");
          if (confirmCoins > 0) RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, confirmCoins);
        },
        [] { AdResults().push_back("failed"); });
  });
}

void OpenFullScreenAd() {
  AdsManager::Instance()->OpenFullScreenAd(
      [](bool shown) { AdResults().push_back(shown ? "fullscreen:true" : "fullscreen:false"); });
}

std::string SetBannerHide(const json& args, json&) {
  // With no argument the banner is hidden; showing it again takes an explicit false.
  const bool hide = args.is_array() && !args.empty() ? args[0].get<bool>() : true;
  return Guarded([hide] { AdsManager::Instance()->SetBannerHide(hide); });
}

// A call on the house network; an error when another network is installed.
CallFn OnHouse(std::function<std::string(HouseAdNetwork&, const json& args, json& result)> fn) {
  // The network is looked up on each call rather than at registration, so the row follows
  // whichever network is installed when the script runs it.
  return [fn = std::move(fn)](const json& args, json& result) {
    HouseAdNetwork* house = House();
    if (!house) return std::string("the ad network is not the house network");
    return fn(*house, args, result);
  };
}

// [{"scripted": true, "fill": true, "showFailure": false, "reward": true,
//   "autoClose": false, "rewardAfterClose": false, "latency": 0.1}]
std::string Configure(HouseAdNetwork& house, const json& args, json&) {
  if (!args.is_array() || args.empty() || !args[0].is_object()) return "expects one settings object";
  const json& c = args[0];
  HouseAdSettings& s = house.settings();
  // Each setting falls back to its present value, so a script names only what it changes:
  // {"latency": 0.5} leaves the fill and reward settings alone. A value of the wrong type throws,
  // and the settings assigned before it stay changed.
  s.scripted = c.value("scripted", s.scripted);
  s.scriptedFill = c.value("fill", s.scriptedFill);
  s.scriptedShowFailure = c.value("showFailure", s.scriptedShowFailure);
  s.scriptedReward = c.value("reward", s.scriptedReward);
  s.scriptedAutoClose = c.value("autoClose", s.scriptedAutoClose);
  s.rewardAfterClose = c.value("rewardAfterClose", s.rewardAfterClose);
  s.loadLatencySeconds = c.value("latency", s.loadLatencySeconds);
  s.fillRate = c.value("fillRate", s.fillRate);
  s.rewardedSeconds = c.value("rewardedSeconds", s.rewardedSeconds);
  s.interstitialSeconds = c.value("interstitialSeconds", s.interstitialSeconds);
  return {};
}

// [0, 50]: eItemPriceType and amount.
std::string OpenRewardConfirm(const json& args, json&) {
  // A missing or mistyped argument throws a JSON exception here, which Registry::Call turns into
  // an error text naming the call.
  const int type = args.at(0).get<int>();
  const int value = args.at(1).get<int>();
  return Guarded([type, value] { RewardConfirmPopup::Instance()->Open(static_cast<eItemPriceType>(type), value); });
}

// The set of keys depends on what exists: the loading and banner-height keys need a live
// AdsManager, and bannerShown and overlay need the house network, while results is written in
// every case.
void AdsState(json& out) {
  out = json::object();
  if (AdsManager::HasLiveInstance()) {
    AdsManager* ads = AdsManager::Instance();
    // An ad object that does not exist yet counts as not loaded.
    out["rewardedLoaded"] = ads->rewardedAd && ads->rewardedAd->IsLoaded();
    out["fullscreenLoaded"] = ads->interstitial && ads->interstitial->IsLoaded();
    out["rewardShowing"] = ads->isRewardedShowing();
    out["isBannerHide"] = ads->isBannerHide();
    out["bannerHeight"] = ads->GetBannerHeight();
  }
  out["results"] = AdResults();
  if (HouseAdNetwork* house = House()) {
    out["bannerShown"] = house->bannerShown();
    if (house->HasOverlay()) {
      auto o = house->CurrentOverlay();
      out["overlay"] = {{"kind", KindName(o.kind)},
                        {"unit", o.adUnitId},
                        {"remaining", o.remainingSeconds},
                        {"closable", o.closable},
                        {"rewardEarned", o.rewardEarned}};
    } else {
      // Null says the house network has no overlay up; a missing key says another network is
      // installed.
      out["overlay"] = nullptr;
    }
  }
}

}  // namespace

void AddAdRows(Registry& registry) {
  registry.AddCalls({
      {"AdsManager.OpenRewardAd", OpenRewardAd},
      GuardedCall("AdsManager.OpenFullScreenAd", OpenFullScreenAd),
      {"AdsManager.SetBannerHide", SetBannerHide},
      {"HouseAds.PressClose", OnHouse([](HouseAdNetwork& house, const json&, json& result) {
         // The network's answer goes into result, while the empty string returned below says only
         // that the call ran.
         result = house.PressClose();
         return std::string();
       })},
      {"HouseAds.FinishCountdown", OnHouse([](HouseAdNetwork& house, const json&, json&) {
         house.FinishCountdown();
         return std::string();
       })},
      {"HouseAds.TapBanner", OnHouse([](HouseAdNetwork& house, const json&, json& result) {
         result = house.TapBanner();
         return std::string();
       })},
      {"HouseAds.Configure", OnHouse(Configure)},
      {"RewardConfirmPopup.Open", OpenRewardConfirm},
  });
  registry.AddStates({{"ads", AdsState}});
}

}  // namespace chroma::driver
