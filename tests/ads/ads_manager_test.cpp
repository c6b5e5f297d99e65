// AdsManager against a fake network whose ads do exactly what the test says:
// the contract of the rewarded and full-screen ads, the banner, the unit ids.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/framework/GameSettings.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "screens/ScreenFixture.h"

namespace chroma::testing {
namespace {

// Rewarded ad that raises no event by itself. LoadAd and Show only count, and each test sets
// loaded and invokes the notifications in the order it wants to try. Unlike the interstitial
// below, Show leaves loaded as it was, so a second request can reach the same ad.
struct FakeRewarded : IRewardedAd {
  explicit FakeRewarded(std::string unit) : unit_(std::move(unit)) {}
  const std::string& adUnitId() const override { return unit_; }
  void LoadAd(const AdRequest&) override { ++loads; }
  bool IsLoaded() const override { return loaded; }
  void Show() override { ++shows; }
  std::string unit_;
  bool loaded = false;
  int loads = 0, shows = 0;
};

// Full-screen ad under the test's control. Show uses it up by clearing loaded, so another request
// before a replacement is marked as loaded takes the path with nothing to show.
struct FakeInterstitial : IInterstitialAd {
  explicit FakeInterstitial(std::string unit) : unit_(std::move(unit)) {}
  const std::string& adUnitId() const override { return unit_; }
  void LoadAd(const AdRequest&) override { ++loads; }
  bool IsLoaded() const override { return loaded; }
  void Show() override {
    ++shows;
    loaded = false;
  }
  void Destroy() override { destroyed = true; }
  std::string unit_;
  bool loaded = false, destroyed = false;
  int loads = 0, shows = 0;
};

// Banner that starts out shown, so a test must see Hide take effect before a later Show proves
// anything. The height is a fixed 168, whatever size was asked for, which lets a test check that
// the manager passes it on unchanged.
struct FakeBanner : IBannerView {
  explicit FakeBanner(std::string unit) : unit_(std::move(unit)) {}
  const std::string& adUnitId() const override { return unit_; }
  void LoadAd(const AdRequest&) override { ++loads; }
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  void Destroy() override { destroyed = true; }
  float GetHeightInPixels() const override { return 168; }
  bool isShown() const override { return shown; }
  std::string unit_;
  bool shown = true, destroyed = false;
  int loads = 0;
};

// Network that holds the initialisation callback until the test calls Complete, and keeps a shared
// pointer to every ad it made. Replaced ads therefore stay alive and can still be inspected or
// made to raise events, and the vector sizes tell how many ads were requested.
class FakeNetwork : public IAdNetwork {
 public:
  void Initialize(InitCallback onComplete) override { init = std::move(onComplete); }
  void SetAppVolume(float v) override { volumes.push_back(v); }
  std::shared_ptr<IRewardedAd> CreateRewardedAd(const std::string& unit) override {
    rewarded.push_back(std::make_shared<FakeRewarded>(unit));
    return rewarded.back();
  }
  std::shared_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& unit) override {
    interstitials.push_back(std::make_shared<FakeInterstitial>(unit));
    return interstitials.back();
  }
  std::shared_ptr<IBannerView> CreateBannerView(const std::string& unit, AdSize, AdPosition) override {
    banners.push_back(std::make_shared<FakeBanner>(unit));
    return banners.back();
  }
  // Runs the stored callback without clearing it, so a test can complete the initialisation a
  // second time. The assertion on init ends only this function, not the test that called it.
  void Complete(AdapterStatusMap states = {{"HouseAds", AdapterState::Ready}}) {
    ASSERT_TRUE(init) << "the manager never initialised the network";
    init(states);
  }
  InitCallback init;
  std::vector<float> volumes;
  std::vector<std::shared_ptr<FakeRewarded>> rewarded;
  std::vector<std::shared_ptr<FakeInterstitial>> interstitials;
  std::vector<std::shared_ptr<FakeBanner>> banners;
};

// Starts each test in the lobby with initialisation complete and the first ads requested but not
// loaded. The calls vector collects the reward results in order, so comparing it checks both which
// callback ran and how often.
class AdsManagerTest : public ScreenFixture {
 protected:
  FakeNetwork fake;
  std::vector<std::string> calls;

  void SetUp() override {
    ScreenFixture::SetUp();
    // The fake must be in place before the lobby loads, because the lobby's manager initialises
    // the network on its first frame.
    network = &fake;
    LoadLobby();
    Frame();  // first frame: the manager starts and initialises the network
    fake.Complete();
  }

  // Refers to the newest ad, which changes as soon as the manager requests a replacement. Tests
  // that raise events on the ad being shown take their own pointer to it first.
  FakeRewarded& Rewarded() { return *fake.rewarded.back(); }
  FakeInterstitial& Interstitial() { return *fake.interstitials.back(); }
  // The tag marks which request a callback belongs to, so that two requests made in one test can
  // be told apart in calls.
  void OpenReward(const std::string& tag = "") {
    Ads()->OpenRewardAd([this, tag] { calls.push_back("success" + tag); }, [this, tag] { calls.push_back("failed" + tag); });
  }
  static bool IndicatorShown() {
    // HasInstance is asked first, so an indicator that does not exist counts as not shown.
    return ServerIndicatorPopup::HasInstance() && ServerIndicatorPopup::Instance()->gameObject()->activeSelf();
  }
};

TEST_F(AdsManagerTest, InitialisationRequestsOneRewardedAndOneFullScreenAd) {
  ASSERT_EQ(fake.rewarded.size(), 1u);
  ASSERT_EQ(fake.interstitials.size(), 1u);
  EXPECT_EQ(Rewarded().loads, 1);
  EXPECT_EQ(Interstitial().loads, 1);
  EXPECT_TRUE(fake.banners.empty()) << "the banner waits for sign-in";
}

TEST_F(AdsManagerTest, AdapterStatesAreLoggedAndLoadingGoesOnRegardless) {
  std::vector<std::string> lines;
  Debug::SetSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
  // Second completion, after the one in SetUp. The value 7 is neither of the two states named
  // here, and an adapter reporting it must leave no line in the log.
  fake.Complete({{"Alpha", AdapterState::NotReady}, {"Beta", AdapterState::Ready},
                 {"Gamma", static_cast<AdapterState>(7)}});
  // The sink writes to a local vector, so it is taken out before the test ends.
  Debug::SetSink(nullptr);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Adapter: Alpha not ready."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Adapter: Beta is initialized."), lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.find("Gamma"), std::string::npos) << l;
  // One ad comes from the completion in SetUp and one from this completion, even though Alpha was
  // not ready.
  EXPECT_EQ(fake.rewarded.size(), 2u) << "InitAd ran again after the second completion";
}

TEST_F(AdsManagerTest, NothingLoadedShowsTheToastOnly) {
  Toast* toast = Engine::Get().FindObjectOfType<Toast>();
  OpenReward();
  // Two seconds outlast the one-second delay of a reward result, so a callback that was wrongly
  // scheduled would have arrived by the checks below.
  Advance(2);
  EXPECT_EQ(toast->lastMessage(), Localization::Get().GetTranslation("name_ad_load"));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(IndicatorShown());
  EXPECT_EQ(Rewarded().shows, 0);
  EXPECT_EQ(fake.rewarded.size(), 1u) << "no new load request";
  EXPECT_EQ(Rewarded().loads, 1);
}

TEST_F(AdsManagerTest, RewardThenCloseReportsSuccessOnceAfterOneSecond) {
  Rewarded().loaded = true;
  SoundManager::Instance()->bgmValue(0.4f);
  OpenReward();
  EXPECT_TRUE(IndicatorShown());
  EXPECT_EQ(Rewarded().shows, 1);
  ASSERT_FALSE(fake.volumes.empty());
  EXPECT_FLOAT_EQ(fake.volumes.back(), 0.4f) << "the ad plays at the music volume";

  // Held separately because fake.rewarded.back() becomes the fresh ad once the replacement is
  // requested, and the last step needs the old one.
  auto shown = fake.rewarded.back();
  shown->OnAdOpening.Invoke();
  shown->OnUserEarnedReward.Invoke(AdReward{"coin", 1});
  shown->OnAdClosed.Invoke();
  Advance(0.9f);
  EXPECT_TRUE(calls.empty()) << "the result waits one second";
  EXPECT_TRUE(IndicatorShown());
  // Brings the time since the close to 1.1 s, just past the one-second wait that 0.9 s had not
  // reached.
  Advance(0.2f);
  EXPECT_EQ(calls, (std::vector<std::string>{"success"}));
  EXPECT_FALSE(IndicatorShown());
  EXPECT_EQ(fake.rewarded.size(), 2u) << "a fresh rewarded ad is requested";
  EXPECT_EQ(Rewarded().loads, 1);
  // Both stored callbacks are dropped after the report, so a later event has nothing left to call.
  EXPECT_EQ(Ads()->callbackRewardSuccess, nullptr);
  EXPECT_EQ(Ads()->callbackRewardFailed, nullptr);

  shown->OnAdClosed.Invoke();  // the dropped ad is no longer listened to
  Advance(2);
  EXPECT_EQ(calls.size(), 1u);
}

// The result is decided one second after the close, not at the close itself, because a network may
// deliver the reward after the close notification. A reward 0.5 s late still counts as success;
// one 1.5 s late finds the failure already reported and must not add a success to it.
TEST_F(AdsManagerTest, ResultDependsOnWhetherTheRewardArrivedWithinTheSecond) {
  struct Case {
    const char* name;
    bool rewardBeforeClose;
    bool rewardAfterClose;
    // Seconds between the close and the late reward; it matters only when rewardAfterClose is set.
    float lateBy;
    bool nullFailed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"closed without reward", false, false, 0, false, {"failed"}},
      {"closed without reward, no failure callback", false, false, 0, true, {}},
      {"reward trailing the close within the second", false, true, 0.5f, false, {"success"}},
      {"reward after the result was reported", false, true, 1.5f, false, {"failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // Each round runs on the replacement requested in the round before, and a new fake starts out
    // not loaded.
    Rewarded().loaded = true;
    if (c.nullFailed)
      Ads()->OpenRewardAd([this] { calls.push_back("success"); }, nullptr);
    else
      OpenReward();
    auto shown = fake.rewarded.back();
    shown->OnAdOpening.Invoke();
    if (c.rewardBeforeClose) shown->OnUserEarnedReward.Invoke(AdReward{});
    shown->OnAdClosed.Invoke();
    if (c.rewardAfterClose) {
      Advance(c.lateBy);
      shown->OnUserEarnedReward.Invoke(AdReward{});
    }
    // Runs past the one-second wait also when nothing was advanced before, and gives a second,
    // unwanted report time to show up.
    Advance(2);
    EXPECT_EQ(calls, c.expected);
    EXPECT_FALSE(IndicatorShown());
  }
}

// There is one stored pair of callbacks, not a queue. The second request overwrites the first, so
// a single close yields success#2 and the callbacks of #1 are never called.
TEST_F(AdsManagerTest, ASecondRequestReplacesTheStoredPair) {
  Rewarded().loaded = true;
  OpenReward("#1");
  OpenReward("#2");  // the ad still reports loaded
  auto shown = fake.rewarded.back();
  shown->OnUserEarnedReward.Invoke(AdReward{});
  shown->OnAdClosed.Invoke();
  Advance(1.5f);
  EXPECT_EQ(calls, (std::vector<std::string>{"success#2"}));
}

TEST_F(AdsManagerTest, AFailedShowClosesTheIndicatorAndReportsFailureAtOnce) {
  Rewarded().loaded = true;
  OpenReward();
  ASSERT_TRUE(IndicatorShown());
  // No time is advanced before the checks below: a failed show skips the one-second wait that
  // follows a close.
  fake.rewarded.back()->OnAdFailedToShow.Invoke(AdError{0, "boom"});
  EXPECT_EQ(calls, (std::vector<std::string>{"failed"}));
  EXPECT_FALSE(IndicatorShown());
  EXPECT_EQ(fake.rewarded.size(), 2u) << "a new ad is requested at once";
  Advance(2);
  EXPECT_EQ(calls.size(), 1u) << "reported once";
}

TEST_F(AdsManagerTest, FailedLoadsAreReplacedAtOnceAndReportedToNobody) {
  // Each failure is raised on the newest ad, which is the replacement for the one that failed
  // before. One ad from SetUp and three replacements make the four expected below.
  for (int i = 0; i < 3; ++i) fake.rewarded.back()->OnAdFailedToLoad.Invoke(AdError{3, "No fill."});
  EXPECT_EQ(fake.rewarded.size(), 4u);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(IndicatorShown());
}

// The callback of a full-screen ad receives whether an ad was shown. With nothing loaded it gets
// false inside the call; otherwise it gets true, but only when the ad closes.
TEST_F(AdsManagerTest, FullScreenContract) {
  std::vector<std::string> results;
  auto record = [&](bool shown) { results.push_back(shown ? "true" : "false"); };

  // Nothing loaded: false before the call returns.
  Ads()->OpenFullScreenAd(record);
  EXPECT_EQ(results, (std::vector<std::string>{"false"}));

  // Loaded: shown, true when it closes, and a fresh one is requested.
  Interstitial().loaded = true;
  Ads()->OpenFullScreenAd(record);
  EXPECT_EQ(Interstitial().shows, 1);
  // Still only the false from the first request: showing the ad reports nothing yet.
  EXPECT_EQ(results.size(), 1u);
  auto shown = fake.interstitials.back();
  shown->OnAdOpening.Invoke();
  shown->OnAdClosed.Invoke();
  EXPECT_EQ(results, (std::vector<std::string>{"false", "true"}));
  EXPECT_EQ(fake.interstitials.size(), 2u);
  EXPECT_EQ(Interstitial().loads, 1);
  shown->OnAdClosed.Invoke();  // the old one is no longer listened to
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(fake.interstitials.size(), 2u);

  // Null callbacks are fine.
  Ads()->OpenFullScreenAd(nullptr);
}

TEST_F(AdsManagerTest, AdFreeAccountGetsNoBannerAndNoFullScreenAd) {
  DataManager::Instance()->isAdRemove = true;
  Interstitial().loaded = true;
  // Keeps the ad reachable after the manager has destroyed it and let go of its own pointer.
  auto interstitial = fake.interstitials.back();
  // The sign-in is where the ad-free flag takes effect: the full-screen ad requested at
  // initialisation is destroyed and no banner is created.
  GameEventManager::Instance()->OnEventLoginSucess();
  EXPECT_TRUE(fake.banners.empty());
  EXPECT_TRUE(interstitial->destroyed);
  EXPECT_EQ(Ads()->interstitial, nullptr);
  EXPECT_EQ(Ads()->GetBannerHeight(), 0);

  int called = 0;
  Ads()->OpenFullScreenAd([&](bool) { ++called; });
  // This differs from having nothing loaded, where the callback gets false. A caller that waits
  // for the callback before going on would wait forever on an ad-free account.
  EXPECT_EQ(called, 0) << "no ad and no callback at all";
  EXPECT_EQ(interstitial->shows, 0);

  // A hidden banner stays hidden on an ad-free account.
  Ads()->SetBannerHide(true);
  Ads()->SetBannerHide(false);
  EXPECT_TRUE(Ads()->isBannerHide());

  // Rewarded ads stay available.
  Rewarded().loaded = true;
  OpenReward();
  EXPECT_EQ(Rewarded().shows, 1);
}

TEST_F(AdsManagerTest, BannerFollowsSignInAndHideRequests) {
  Ads()->SetBannerHide(true);  // before sign-in: only the flag
  EXPECT_TRUE(Ads()->isBannerHide());
  EXPECT_EQ(Ads()->GetBannerHeight(), 0);
  Ads()->SetBannerHide(false);
  EXPECT_FALSE(Ads()->isBannerHide());

  GameEventManager::Instance()->OnEventLoginSucess();
  ASSERT_EQ(fake.banners.size(), 1u);
  // The reference stays valid when the vector grows later, since the vector holds shared pointers
  // and the banner itself does not move.
  FakeBanner& banner = *fake.banners.back();
  EXPECT_EQ(banner.loads, 1);
  EXPECT_EQ(Ads()->GetBannerHeight(), 168) << "the network's pixel height, unchanged";

  Ads()->SetBannerHide(true);
  EXPECT_FALSE(banner.shown);
  banner.OnAdOpening.Invoke();  // the user opened the banner's ad
  // Opening the banner's ad clears the hide flag. The next SetBannerHide(false) therefore finds
  // the flag already false and must still leave the banner shown.
  EXPECT_FALSE(Ads()->isBannerHide());
  Ads()->SetBannerHide(false);
  EXPECT_TRUE(banner.shown);

  // A repeated sign-in replaces the banner rather than adding a second one.
  GameEventManager::Instance()->OnEventLoginSucess();
  ASSERT_EQ(fake.banners.size(), 2u);
  EXPECT_TRUE(fake.banners.front()->destroyed);
  EXPECT_EQ(Ads()->bannerView, fake.banners.back());
}

TEST_F(AdsManagerTest, UnitIdsComeFromTheSettingsChosenByIsTestAd) {
  GameSettings& settings = GameSettings::Get();
  // The settings are shared by the whole process, so a copy is kept and written back after the
  // loop.
  const GameSettings saved = settings;
  settings.rewardedAdUnitId = "prod-reward";
  settings.testRewardedAdUnitId = "test-reward";
  settings.interstitialAdUnitId = "prod-full";
  settings.testInterstitialAdUnitId = "test-full";
  settings.bannerAdUnitId = "prod-banner";
  settings.testBannerAdUnitId = "test-banner";

  for (bool isTest : {true, false}) {
    SCOPED_TRACE(isTest);
    settings.isTestAd = isTest;
    // Each round gets its own network and a newly loaded lobby, so the ids are read again under
    // the current isTestAd and the ads of the other round cannot be mistaken for these.
    FakeNetwork other;
    network = &other;
    AdNetwork::Set(&other);
    SceneManager::LoadScene("Lobby");
    Frame();  // the new lobby's AdsManager
    Frame();  // its first run
    // Needs the two frames before it, since Complete fails until the new manager has handed over
    // its callback.
    other.Complete();
    GameEventManager::Instance()->OnEventLoginSucess();
    ASSERT_FALSE(other.rewarded.empty());
    ASSERT_FALSE(other.interstitials.empty());
    ASSERT_FALSE(other.banners.empty());
    EXPECT_EQ(other.rewarded.back()->adUnitId(), isTest ? "test-reward" : "prod-reward");
    EXPECT_EQ(other.interstitials.back()->adUnitId(), isTest ? "test-full" : "prod-full");
    EXPECT_EQ(other.banners.back()->adUnitId(), isTest ? "test-banner" : "prod-banner");
    SceneManager::LoadScene("Lobby");
    Frame();
  }
  settings = saved;
}

}  // namespace
}  // namespace chroma::testing
