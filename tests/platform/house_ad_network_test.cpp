// The house network shows nothing of its own: with no template for a kind of
// ad (or one without a HouseAdView) that ad cannot show, and says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/platform/Engine.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Log.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

// Keeps the text of each warning logged during a test, so a test can check which template names
// were reported.
class HouseAdNetworkTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    // The sink gets a view of the line, so emplace_back copies the text into a string. The lambda
    // holds this, which is why TearDown puts an empty sink back before the fixture is destroyed.
    Debug::SetSink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Warning) warnings.emplace_back(line);
    });
  }
  void TearDown() override { Debug::SetSink({}); }
  bool Warned(const std::string& fragment) const {
    for (const auto& w : warnings)
      if (w.find(fragment) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> warnings;
};

TEST_F(HouseAdNetworkTest, WithoutItsTemplateAnAdLoadsButCannotShow) {
  HouseAdNetwork& net = services.ads();
  // A template that builds no HouseAdView counts as none.
  Resources::RegisterTemplate(HouseAdTemplate(HouseAdKind::Interstitial),
                              [] { return SceneObject::CreateDetached("Interstitial"); });

  // The handlers push into this vector by reference, so it is declared before the ads and outlives
  // these local handles.
  std::vector<std::string> events;
  auto rewarded = net.CreateRewardedAd("unit-r");
  rewarded->OnAdFailedToShow.Subscribe([&](const AdError&) { events.push_back("rewarded:failedToShow"); });
  rewarded->OnAdOpening.Subscribe([&] { events.push_back("rewarded:opening"); });
  auto interstitial = net.CreateInterstitialAd("unit-i");
  interstitial->OnAdFailedToShow.Subscribe([&](const AdError&) { events.push_back("interstitial:failedToShow"); });
  interstitial->OnAdOpening.Subscribe([&] { events.push_back("interstitial:opening"); });
  auto banner = net.CreateBannerView("unit-b", AdSize::SmartBanner, AdPosition::Bottom);
  rewarded->LoadAd(AdRequest{});
  interstitial->LoadAd(AdRequest{});
  banner->LoadAd(AdRequest{});
  // Loading takes loadLatencySeconds of engine time; the extra 0.1 s carries the clock past that
  // point, so IsLoaded can be asserted right after.
  Engine::Get().Advance(net.settings().loadLatencySeconds + 0.1f);
  ASSERT_TRUE(rewarded->IsLoaded());
  ASSERT_TRUE(interstitial->IsLoaded());

  rewarded->Show();
  interstitial->Show();
  Engine::Get().Frames(1);
  // Comparing the whole list also proves that neither OnAdOpening handler ran and that the
  // failures came in the order of the Show calls.
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded:failedToShow", "interstitial:failedToShow"}));
  EXPECT_FALSE(net.HasOverlay());
  EXPECT_FALSE(net.bannerShown());
  for (HouseAdKind kind : {HouseAdKind::Banner, HouseAdKind::Interstitial, HouseAdKind::Rewarded})
    EXPECT_TRUE(Warned(HouseAdTemplate(kind))) << HouseAdTemplate(kind);
}

}  // namespace
}  // namespace chroma
