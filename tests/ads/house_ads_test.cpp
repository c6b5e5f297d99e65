// The local house-ad network on its own (notification order, overlays,
// countdowns, fill and failures, banner size), and the ad service over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ads/RewardConfirmPopup.h"
#include "game/driver/Areas.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "screens/ScreenFixture.h"

#include <nlohmann/json.hpp>

namespace chroma::testing {
namespace {

// Runs the house network on the frame loop with the lobby loaded. The lobby's own ad service uses
// the same network, so these tests create ads under unit ids of their own and listen to those
// alone. The events vector records notifications in order of arrival, so one comparison checks
// order, number and absence of extras.
class HouseAdsTest : public ScreenFixture {
 protected:
  std::vector<std::string> events;

  void SetUp() override {
    ScreenFixture::SetUp();
    LoadLobby();
  }
  HouseAdNetwork& Net() { return *house; }

  // Subscribes before loading so that no notification is missed, then waits slightly longer than
  // the configured latency. The ad comes back even if the load failed, and events then holds the
  // load result, which most callers clear before they go on.
  std::shared_ptr<IRewardedAd> LoadedRewarded() {
    auto ad = Net().CreateRewardedAd("unit-r");
    Listen(*ad);
    ad->LoadAd(AdRequest{});
    Advance(Net().settings().loadLatencySeconds + 0.05f);
    return ad;
  }
  void Listen(IRewardedAd& ad) {
    ad.OnAdLoaded.Subscribe([this] { events.push_back("loaded"); });
    // The message is recorded as well, so a test can tell why a load failed.
    ad.OnAdFailedToLoad.Subscribe([this](const AdError& e) { events.push_back("failedToLoad:" + e.message); });
    ad.OnAdOpening.Subscribe([this] { events.push_back("opening"); });
    ad.OnAdFailedToShow.Subscribe([this](const AdError&) { events.push_back("failedToShow"); });
    ad.OnUserEarnedReward.Subscribe([this](const AdReward&) { events.push_back("reward"); });
    ad.OnAdClosed.Subscribe([this] { events.push_back("closed"); });
  }
};

TEST_F(HouseAdsTest, LoadsCompleteAfterTheLatencyOnTheFrameLoop) {
  auto ad = Net().CreateRewardedAd("unit-r");
  Listen(*ad);
  ad->LoadAd(AdRequest{});
  // The configured latency lies between the two checks: 0.05 s must be too short, and 0.15 s in
  // total must be enough.
  Advance(0.05f);
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_TRUE(events.empty());
  Advance(0.1f);
  EXPECT_TRUE(ad->IsLoaded());
  EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
  // The lobby's own ad service loads too; count this unit's requests.
  int mine = 0;
  // Adds 1 for each request of this unit and 0 for those of the lobby's service.
  for (const auto& load : Net().loads()) mine += load.adUnitId == "unit-r";
  EXPECT_EQ(mine, 1);
}

TEST_F(HouseAdsTest, NoFillAndShowFailuresAreReported) {
  // Scripted settings decide the outcome directly, so the test needs no luck to get a failed load.
  Net().settings().scriptedFill = false;
  auto ad = LoadedRewarded();
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_EQ(events, (std::vector<std::string>{"failedToLoad:No fill."}));

  events.clear();
  // Showing an ad that never loaded is reported through OnAdFailedToShow, and the frame that
  // follows lets the notification arrive.
  ad->Show();  // not loaded
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"failedToShow"}));

  Net().settings().scriptedFill = true;
  // The load succeeds this time and only the show fails, which separates this case from the one
  // above.
  Net().settings().scriptedShowFailure = true;
  events.clear();
  auto other = LoadedRewarded();
  other->Show();
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "failedToShow"}));
  EXPECT_FALSE(Net().HasOverlay());
  EXPECT_FALSE(other->IsLoaded()) << "a show attempt uses the ad up";
}

// Follows one ad through the 2 s countdown. Show uses the ad up and puts up the overlay before it
// returns; the notifications are read after frames have run. The reward comes when the countdown
// ends, while the overlay is still open, and the close comes only with the button.
TEST_F(HouseAdsTest, RewardedOverlayCountsDownEarnsAndClosesInSdkOrder) {
  auto ad = LoadedRewarded();
  events.clear();
  ad->Show();
  EXPECT_FALSE(ad->IsLoaded());
  ASSERT_TRUE(Net().HasOverlay());
  SceneObject* overlay = Engine::Get().FindByPath("HouseAds/Rewarded");
  ASSERT_NE(overlay, nullptr);
  EXPECT_GT(overlay->GetComponent<Canvas>()->EffectiveOrder(), 1000) << "above every screen and the toast";
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"opening"}));

  Advance(1.0f);
  EXPECT_FALSE(Net().CurrentOverlay().rewardEarned);
  // About 1 s of the 2 s countdown is left; the tolerance covers the extra frame run before and
  // the length of the frame steps.
  EXPECT_NEAR(Net().CurrentOverlay().remainingSeconds, 1.0f, 0.05f);
  // Brings the total to about 2.1 s, just past the end of the countdown.
  Advance(1.1f);
  EXPECT_TRUE(Net().CurrentOverlay().rewardEarned);
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward"}));

  // The close button, pressed as a player would.
  Engine::Get().FindByPath("HouseAds/Rewarded/Close")->GetComponent<Button>()->Press();
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward", "closed"}));
  EXPECT_FALSE(Net().HasOverlay());
}

TEST_F(HouseAdsTest, RewardedClosedEarlyEarnsNothing) {
  auto ad = LoadedRewarded();
  events.clear();
  ad->Show();
  Advance(0.5f);
  // A rewarded overlay can be closed during the countdown, at the price of the reward. The
  // interstitial refuses the same press until its countdown is over.
  EXPECT_TRUE(Net().PressClose());
  // Runs well past the moment the countdown would have ended, to show that a closed overlay does
  // not pay out late.
  Advance(3);
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed"}));
}

// Reproduces the order in which the close arrives before the reward, the case the ad service's
// one-second wait has to handle. With automatic closing the overlay goes away after its 2 s
// countdown without a press, so 2.2 s is enough for all three notifications.
TEST_F(HouseAdsTest, ScriptedRewardCanTrailTheCloseAndOverlaysCanCloseThemselves) {
  Net().settings().rewardAfterClose = true;
  Net().settings().scriptedAutoClose = true;
  auto ad = LoadedRewarded();
  events.clear();
  ad->Show();
  Advance(2.2f);
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed", "reward"}));
  EXPECT_FALSE(Net().HasOverlay());
}

TEST_F(HouseAdsTest, InterstitialOffersItsCloseButtonOnlyAfterTheCountdown) {
  auto ad = Net().CreateInterstitialAd("unit-i");
  std::vector<std::string> seen;
  ad->OnAdOpening.Subscribe([&] { seen.push_back("opening"); });
  ad->OnAdClosed.Subscribe([&] { seen.push_back("closed"); });
  ad->LoadAd(AdRequest{});
  Advance(0.2f);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  Frame();
  SceneObject* close = Engine::Get().FindByPath("HouseAds/Interstitial/Close");
  ASSERT_NE(close, nullptr);
  // The button exists from the start but is inactive, and PressClose returns false instead of
  // closing the overlay behind the player's back.
  EXPECT_FALSE(close->activeSelf());
  EXPECT_FALSE(Net().PressClose());
  Advance(2.1f);
  EXPECT_TRUE(close->activeSelf());
  EXPECT_TRUE(Net().PressClose());
  Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"opening", "closed"}));
}

// The label shows whole seconds and must not reach 0 while time is left: at the show 2 s remain
// and it reads 2, after 1.2 s the remaining 0.8 s reads 1, and after 2.2 s the final text is
// there. For the interstitial that text is empty, as the close button takes over.
TEST_F(HouseAdsTest, TheCountdownLabelFollowsTheOverlaysClock) {
  struct Case {
    HouseAdKind kind;
    const char* label;
    // At the show, 1.2 s in, after the 2 s countdown.
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {HouseAdKind::Rewarded, "HouseAds/Rewarded/Countdown", {"Reward in 2", "Reward in 1", "Reward earned"}},
      {HouseAdKind::Interstitial, "HouseAds/Interstitial/Countdown", {"Close in 2", "Close in 1", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The two branches create different ad types. A shared pointer to void can hold either and
    // keeps the ad alive until the end of the round.
    std::shared_ptr<void> ad;
    if (c.kind == HouseAdKind::Rewarded) {
      auto rewarded = Net().CreateRewardedAd("unit-r");
      rewarded->LoadAd(AdRequest{});
      Advance(0.2f);
      rewarded->Show();
      ad = rewarded;
    } else {
      auto interstitial = Net().CreateInterstitialAd("unit-i");
      interstitial->LoadAd(AdRequest{});
      Advance(0.2f);
      interstitial->Show();
      ad = interstitial;
    }
    SceneObject* label = Engine::Get().FindByPath(c.label);
    ASSERT_NE(label, nullptr);
    const Text* text = label->GetComponent<Text>();
    std::vector<std::string> seen{text->text};
    Advance(1.2f);
    seen.push_back(text->text);
    Advance(1.0f);
    seen.push_back(text->text);
    EXPECT_EQ(seen, c.texts);
    // Takes the overlay down so that the next round starts without one.
    EXPECT_TRUE(Net().PressClose());
    Frame();
  }
}

TEST_F(HouseAdsTest, BannerHeightFollowsTheScreenAndTheStripShowsAndHides) {
  struct Case {
    int width, height;
    float pixels;
  };
  // 360 dp across: density = width / 360; adaptive height by the screen's dp height.
  const Case cases[] = {{1080, 1920, 150}, {720, 1280, 100}, {540, 960, 75}, {1080, 2400, 270}, {1080, 1080, 96}};
  // Worked through: 1080 x 1920 has density 3 and is 640 dp high, which gives 50 dp or 150 pixels.
  // At 1080 x 2400 the height is 800 dp and the banner 90 dp, or 270 pixels. The square screen is
  // only 360 dp high and gets 32 dp, or 96 pixels.
  for (const Case& c : cases)
    EXPECT_EQ(BannerHeightPixels(AdSize::SmartBanner, c.width, c.height, 360), c.pixels) << c.width << "x" << c.height;
  // The plain banner does not adapt: it stays at 50 dp, or 150 pixels, on the tall screen where
  // the smart banner takes 270.
  EXPECT_EQ(BannerHeightPixels(AdSize::Banner, 1080, 2400, 360), 150);

  auto banner = Net().CreateBannerView("unit-b", AdSize::SmartBanner, AdPosition::Bottom);
  banner->LoadAd(AdRequest{});
  EXPECT_FALSE(Net().bannerShown()) << "nothing to show before the ad arrives";
  Advance(0.2f);
  EXPECT_TRUE(Net().bannerShown());
  SceneObject* strip = Engine::Get().FindByPath("HouseAds/Banner");
  ASSERT_NE(strip, nullptr);
  Rect r = strip->GetComponent<RectTransform>()->WorldRect();
  // The strip rests on the lower edge of the screen, where y is 0.
  EXPECT_FLOAT_EQ(r.y, 0);
  EXPECT_FLOAT_EQ(r.height, 150);  // canvas units equal pixels at 1080 x 1920
  EXPECT_FLOAT_EQ(r.width, 1080);
  banner->Hide();
  EXPECT_FALSE(Net().bannerShown());
  banner->Show();
  EXPECT_TRUE(Net().bannerShown());
  banner->Destroy();
  EXPECT_FALSE(Net().bannerShown());
}

TEST_F(HouseAdsTest, TappingTheBannerOpensItsAdAndLink) {
  Net().settings().clickUrl = "https://example.test/store";
  auto banner = Net().CreateBannerView("unit-b", AdSize::SmartBanner, AdPosition::Bottom);
  int opened = 0;
  banner->OnAdOpening.Subscribe([&] { ++opened; });
  banner->LoadAd(AdRequest{});
  // The tap has to wait for the load, since there is no strip before the ad arrives.
  Advance(0.2f);
  EXPECT_TRUE(Net().TapBanner());
  Frame();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(os.openedUrls, (std::vector<std::string>{"https://example.test/store"}));
}

// Turns scripting off so that fillRate decides each load. Of 400 loads about 120 should fill at
// 0.3; the limits of 80 and 160 lie more than four standard deviations away, which leaves room for
// chance but catches a rate that is ignored or inverted.
TEST_F(HouseAdsTest, LiveDrawsFollowTheFillRate) {
  HouseAdSettings s = ScriptedHouseSettings();
  s.scripted = false;
  s.fillRate = 0.3f;
  // Without latency a few frames are enough for all the loads to finish.
  s.loadLatencySeconds = 0;
  s.seed = 11;
  HouseAdNetwork live(s);
  int filled = 0;
  const int n = 400;
  // Holds every ad until its load result has come in.
  std::vector<std::shared_ptr<IRewardedAd>> ads;
  for (int i = 0; i < n; ++i) {
    ads.push_back(live.CreateRewardedAd("u"));
    ads.back()->OnAdLoaded.Subscribe([&] { ++filled; });
    ads.back()->LoadAd(AdRequest{});
  }
  Engine::Get().Frames(3);
  EXPECT_GT(filled, n * 0.2);
  EXPECT_LT(filled, n * 0.4);
}

// ---- the ad service over the house network ----

TEST_F(HouseAdsTest, RewardedAdThroughTheServiceEndToEnd) {
  Advance(0.3f);  // initialised, ads loaded
  ASSERT_TRUE(Ads()->rewardedAd && Ads()->rewardedAd->IsLoaded());
  std::vector<std::string> results;
  Ads()->OpenRewardAd([&] { results.push_back("success"); }, [&] { results.push_back("failed"); });
  ASSERT_TRUE(Net().HasOverlay());
  EXPECT_TRUE(ServerIndicatorPopup::Instance()->gameObject()->activeSelf());
  const int indicatorOrder = ServerIndicatorPopup::Instance()->canvas()->sortingOrder;
  // The indicator stays up behind the ad, so the overlay must sort above it or the player could
  // not see or close the ad.
  EXPECT_GT(Engine::Get().FindByPath("HouseAds/Rewarded")->GetComponent<Canvas>()->EffectiveOrder(), indicatorOrder);

  // Ends the countdown without advancing time, so the one-second wait checked below starts at the
  // close.
  Net().FinishCountdown();
  Net().PressClose();
  Advance(0.5f);
  EXPECT_TRUE(results.empty());
  Advance(0.6f);
  EXPECT_EQ(results, (std::vector<std::string>{"success"}));
  EXPECT_FALSE(ServerIndicatorPopup::Instance()->gameObject()->activeSelf());
  // One load at initialisation and one for the replacement.
  EXPECT_EQ(Net().LoadCount(HouseAdKind::Rewarded), 2);
  // The rewarded ad is the first one the service requests from the network.
  EXPECT_EQ(Net().loads().front().adUnitId, Ads()->RewardedUnitId());
}

TEST_F(HouseAdsTest, DriverShowsTheAdItsDelayedCallbackAndTheConfirmation) {
  // The ads' and the screens' rows only: this scene has no run.
  driver::Registry rows;
  driver::AddAdRows(rows);
  driver::AddScreenRows(rows);
  Advance(0.3f);
  nlohmann::json result;
  // Call returns an error text, and an empty one means that the row was found and ran.
  ASSERT_EQ(rows.Call("AdsManager.OpenRewardAd", nlohmann::json::array({"confirm", 50}), result), "");
  nlohmann::json state;
  rows.CollectState(state);
  EXPECT_EQ(state["ads"]["overlay"]["kind"], "rewarded");
  EXPECT_EQ(state["popups"][0]["class"], "ServerIndicatorPopup");

  ASSERT_EQ(rows.Call("HouseAds.FinishCountdown", nlohmann::json::array(), result), "");
  ASSERT_EQ(rows.Call("HouseAds.PressClose", nlohmann::json::array(), result), "");
  Advance(1.1f);
  // Emptied so that nothing from the first snapshot can satisfy the checks on the second.
  state = {};
  rows.CollectState(state);
  EXPECT_EQ(state["ads"]["overlay"], nullptr);
  EXPECT_EQ(state["ads"]["results"].back(), "success");
  // The indicator has gone by the time the confirmation is up, so exactly one popup remains.
  ASSERT_EQ(state["popups"].size(), 1u);
  EXPECT_EQ(state["popups"][0]["class"], "RewardConfirmPopup");
  EXPECT_EQ(state["popups"][0]["order"], 2);
  // The 50 passed to OpenRewardAd comes back as the amount shown in the confirmation.
  EXPECT_EQ(RewardConfirmPopup::Instance()->textValue->text, "+50");
}

}  // namespace
}  // namespace chroma::testing
