// The game's backend front on the embedded backend core: sign-in and profile
// load, balances settled by the scripts, purchase, leaderboard and names.
#include <gtest/gtest.h>

#include <regex>

#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/StartupProblem.h"
#include "game/platform/Backend.h"
#include "game/platform/Localization.h"
#include "game/platform/headless/RecordingOS.h"
#include "game/run/GameManager.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

// Takes whether the popup exists and its object. The three callers below pass null when
// HasInstance() is false, so Instance() is asked for only where a popup already exists. Shown then
// means that it exists and its own object is active.
bool Shown(bool created, SceneObject* o) { return created && o && o->activeSelf(); }
bool IndicatorShown() {
  return Shown(BaseUI<ServerIndicatorPopup>::HasInstance(),
               BaseUI<ServerIndicatorPopup>::HasInstance() ? BaseUI<ServerIndicatorPopup>::Instance()->gameObject() : nullptr);
}
bool ConfirmShown() {
  return Shown(BaseUI<RewardConfirmPopup>::HasInstance(),
               BaseUI<RewardConfirmPopup>::HasInstance() ? BaseUI<RewardConfirmPopup>::Instance()->gameObject() : nullptr);
}
bool AlertShown() {
  return Shown(BaseUI<AlertPopup>::HasInstance(),
               BaseUI<AlertPopup>::HasInstance() ? BaseUI<AlertPopup>::Instance()->gameObject() : nullptr);
}

// Writes down hub events as short texts in the order they arrive, so a test can compare the whole
// sequence at once. Only what is raised after its construction is heard; tests create it after
// their preparation for that reason.
struct HubRecorder {
  std::vector<std::string> events;
  void OnEventLoginSucess() { events.push_back("login"); }
  void OnEventItemChanged() { events.push_back("item"); }
  void OnEventCoinUpdate() { events.push_back("coin"); }
  void OnEventToast(const std::string& text) { events.push_back("toast:" + text); }
  // Day and kind go into one text: day 0 without an ad gives "daily:0", day 2 with an ad would
  // give "daily:2:ad".
  void OnEventDailyReward(int day, bool isAd) {
    events.push_back("daily:" + std::to_string(day) + (isAd ? ":ad" : ""));
  }
  HubRecorder() {
    auto* hub = GameEventManager::Instance();
    hub->EventItemChanged.Subscribe(this, &HubRecorder::OnEventItemChanged);
    hub->EventCoinUpdate.Subscribe(this, &HubRecorder::OnEventCoinUpdate);
    hub->EventToast.Subscribe(this, &HubRecorder::OnEventToast);
    hub->EventDailyReward.Subscribe(this, &HubRecorder::OnEventDailyReward);
  }
  // The hub was given this object's address, so each subscription must go before the recorder
  // does. Tests declare it after the harness, and locals are destroyed in reverse, so the game is
  // still there at this point.
  ~HubRecorder() {
    auto* hub = GameEventManager::Instance();
    hub->EventItemChanged.Unsubscribe(this, &HubRecorder::OnEventItemChanged);
    hub->EventCoinUpdate.Unsubscribe(this, &HubRecorder::OnEventCoinUpdate);
    hub->EventToast.Unsubscribe(this, &HubRecorder::OnEventToast);
    hub->EventDailyReward.Unsubscribe(this, &HubRecorder::OnEventDailyReward);
  }
};

TEST(ServerManagerTest, AGuestKeepsOneAccountPerDeviceAndANewAccountWaitsASecond) {
  GameHarness game;
  ASSERT_TRUE(game.signedIn());
  const std::string id = game.prefs().GetString(ServerManager::KEY_USERID);
  // The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
  const std::string account = DataManager::Instance()->accountId;
  EXPECT_FALSE(account.empty());
  EXPECT_FALSE(IndicatorShown());
  // Read before Restart(), since the same harness then reports the frames of the second boot.
  const int firstBoot = game.bootFrames();

  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(game.prefs().GetString(ServerManager::KEY_USERID), id);
  EXPECT_EQ(DataManager::Instance()->accountId, account);
  // The existing account skips the one-second wait of a new one.
  EXPECT_NEAR(firstBoot - game.bootFrames(), 60, 3);
}

// exit() with the game still shown: the scenes go in the process's static
// destruction, and the manager's clean-up still reaches the backend client.
TEST(ServerManagerTest, AProgramThatExitsWithTheGameShownEndsCleanly) {
  // In this style the child process runs the test binary afresh up to the statement, instead of
  // only forking, so it does not inherit a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit destroys statics but not the locals of the block, so the harness's destructor does
  // not run first. A failed sign-in leaves through _Exit with code 3, which skips static
  // destruction and cannot be taken for the expected 0. A crash during the clean-up ends by a
  // signal and fails as well.
  EXPECT_EXIT(
      {
        GameHarness game;
        if (!game.signedIn()) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ServerManagerTest, LoginSuccessComesAfterTheProfileAndTheIndicator) {
  GameHarness game;
  // Looks at the state inside the handler, because after the sign-in both conditions would hold
  // whatever their order was. The flags start at the failing values, so a handler that is never
  // called cannot pass.
  struct Probe {
    int logins = 0;
    bool indicatorOpenAtLogin = true;
    bool profileLoadedAtLogin = false;
    void OnEventLoginSucess() {
      ++logins;
      indicatorOpenAtLogin = IndicatorShown();
      profileLoadedAtLogin = !DataManager::Instance()->bodyItems.empty();
    }
  } probe;
  // Subscribed after the harness has done its own sign-in, so the one login counted below is that
  // of GuestLogin().
  GameEventManager::Instance()->EventLoginSucess.Subscribe(&probe, &Probe::OnEventLoginSucess);
  // Opened by hand, so that there is an open indicator for the sign-in to close before it raises
  // the event.
  BaseUI<ServerIndicatorPopup>::Instance()->Open();
  ServerManager::Instance()->GuestLogin();
  game.Advance(2);
  EXPECT_EQ(probe.logins, 1);
  EXPECT_FALSE(probe.indicatorOpenAtLogin);
  EXPECT_TRUE(probe.profileLoadedAtLogin);
  GameEventManager::Instance()->EventLoginSucess.Unsubscribe(&probe, &Probe::OnEventLoginSucess);
}

TEST(ServerManagerTest, RunCoinsShowAtOnceAndTheBackendKeepsThem) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  ServerManager::Instance()->SetRewardCoin(7, false);
  EXPECT_EQ(dm->coin(), 7);  // before the backend answers
  game.Frames(2);
  // The 7 seen above was set in the game before any answer. After a restart the balance comes from
  // a new sign-in, so it is 7 only if the backend kept the coins.
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), 7);
}


TEST(ServerManagerTest, TimedCoinRewardIsGrantedOnceThenRefused) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  std::optional<ServerManager::Outcome<protocol::ResponseCoinReward>> heard;
  ServerManager::Instance()->SendCoinReward(game.AdView(protocol::AdPlacement::TimeRewardCoin),
                                            [&](const auto& o) { heard = o; });
  // No frame has passed since the call, so the indicator has to open with the request and not with
  // its answer.
  EXPECT_TRUE(IndicatorShown());
  game.Frames(2);
  EXPECT_FALSE(IndicatorShown());
  EXPECT_FALSE(ConfirmShown()) << "the screen that asked shows the reward";
  ASSERT_TRUE(heard && heard->ok());
  const int coins = dm->coin();
  EXPECT_GT(coins, 0);
  EXPECT_EQ(heard->record->Coin, coins);
  // Kept to show that the refused second claim does not move the time of the next reward.
  const auto nextTime = dm->coinRewardTime;

  // Too soon: refused; balance, time and popups as they were, and the
  // caller hears why.
  heard.reset();
  // The earlier answer was cleared first, so the checks below can pass only if the callback is
  // called again for the refusal.
  ServerManager::Instance()->SendCoinReward(game.AdView(protocol::AdPlacement::TimeRewardCoin),
                                            [&](const auto& o) { heard = o; });
  game.Frames(2);
  EXPECT_FALSE(IndicatorShown());
  EXPECT_FALSE(ConfirmShown());
  ASSERT_TRUE(heard);
  EXPECT_FALSE(heard->ok());
  EXPECT_FALSE(heard->why.empty());
  // A refusal carries the balance too, and it is the unchanged one.
  EXPECT_EQ(heard->coin, coins);
  EXPECT_EQ(dm->coin(), coins);
  EXPECT_EQ(dm->coinRewardTime, nextTime);
}

TEST(ServerManagerTest, PurchaseAddsTheItemAndTakesItsPrice) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  std::shared_ptr<ItemData> cube;
  // Finds a body item by its price instead of its id. The 300 matches the coins given further
  // down, so the purchase leaves exactly 0.
  for (auto& b : dm->bodyItems)
    if (b->coin() == 300) cube = b;
  ASSERT_TRUE(cube);

  // Too few coins on the backend: the caller hears why, nothing changes.
  const size_t owned = dm->userInventory.size();
  std::optional<ServerManager::Outcome<std::vector<protocol::InventoryItem>>> heard;
  // The balance is still 0 here, so a price of 300 must be refused with InsufficientFunds.
  ServerManager::Instance()->SendItemPurchase(cube, cube->coin(), [&](const auto& o) { heard = o; });
  game.Frames(2);
  EXPECT_FALSE(AlertShown()) << "the shop decides what to show";
  EXPECT_FALSE(IndicatorShown());
  ASSERT_TRUE(heard);
  EXPECT_FALSE(heard->ok());
  EXPECT_EQ(heard->code, static_cast<int>(protocol::ErrorCode::InsufficientFunds));
  EXPECT_EQ(dm->userInventory.size(), owned);
  EXPECT_EQ(dm->coin(), 0);

  ServerManager::Instance()->SetRewardCoin(300, false);
  game.Frames(2);
  // Created after the 300 coins were credited and settled, so the list holds only the events of
  // the purchase.
  HubRecorder hub;
  ServerManager::Instance()->SendItemPurchase(cube, cube->coin());
  game.Frames(2);
  EXPECT_EQ(dm->userInventory.size(), owned + 1);
  EXPECT_EQ(dm->userInventory.back().ItemId, cube->itemId());
  EXPECT_EQ(dm->coin(), 0);
  // The comparison is exact: the coin event comes first, the item event second, and neither is
  // repeated.
  EXPECT_EQ(hub.events, (std::vector<std::string>{"coin", "item"}));
  EXPECT_FALSE(ConfirmShown()) << "the shop shows what was bought";
}

TEST(ServerManagerTest, TheLeaderboardIsFetchedOnceUntilTheNextRun) {
  GameHarness game;
  CountingTransport counting(Backend::Get());
  IBackendTransport* real = Backend::Get();
  // The counter passes requests on to the real transport. It is a local declared after the harness
  // and so dies before it, which is why the real transport must be set again at the end of the
  // test.
  Backend::Set(&counting);
  int opened = 0;
  ServerManager::Instance()->openLeaderBoard = [&opened] { ++opened; };
  // With a country known, the around-player request is not needed; the zero count at the end
  // checks that.
  DataManager::Instance()->countryCode = "US";
  ServerManager::Instance()->GetLeaderBoard();
  game.Frames(2);
  ServerManager::Instance()->GetLeaderBoard();
  game.Frames(2);
  // Both calls open the board, yet only one request was made: the second is served from the list
  // already held.
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(counting.counts["/v1/leaderboard"], 1);
  GameManager::Instance()->GameStart();  // a run makes the held list stale
  ServerManager::Instance()->GetLeaderBoard();
  game.Frames(2);
  EXPECT_EQ(counting.counts["/v1/leaderboard"], 2);
  EXPECT_EQ(counting.counts["/v1/leaderboard/around-player"], 0);
  Backend::Set(real);
}

TEST(ServerManagerTest, AMissingCountryIsAskedForOnceBeforeTheFirstLeaderboard) {
  // The device's region becomes the account's country at creation; without
  // one, the around-player answer has no location either.
  for (const std::string region : {"KR", ""}) {
    SCOPED_TRACE("region \"" + region + "\"");
    // Declared outside the inner block, because the harness keeps using this object through a
    // pointer until it is destroyed.
    RecordingOS os;
    os.localeRegion = region;
    {
      GameHarness game({.overrides = {.os = &os}});
      auto* dm = DataManager::Instance();
      EXPECT_EQ(dm->countryCode, region);
      CountingTransport counting(Backend::Get());
      IBackendTransport* real = Backend::Get();
      Backend::Set(&counting);
      int opened = 0;
      ServerManager::Instance()->openLeaderBoard = [&opened] { ++opened; };
      // Forgets the country that came with the sign-in, so the first leaderboard call has to ask
      // for it.
      dm->countryCode.clear();
      for (int i = 0; i < 2; ++i) {
        // Marks the held list as not loaded. Without this the second round would be answered from
        // it, and would not show whether the country is asked for again.
        dm->isleaderBoard = false;
        ServerManager::Instance()->GetLeaderBoard();
        game.Frames(4);
      }
      // With the empty region the country is still empty after the answer, and even so the second
      // round does not ask again. Having asked is what counts, not having received a value.
      EXPECT_EQ(counting.counts["/v1/leaderboard/around-player"], 1);
      EXPECT_EQ(counting.counts["/v1/leaderboard"], 2);
      EXPECT_EQ(opened, 2);
      EXPECT_EQ(dm->countryCode, region);
      EXPECT_FALSE(IndicatorShown());
      Backend::Set(real);
    }
  }
}

TEST(ServerManagerTest, ATakenDisplayNameGivesTheDuplicateToast) {
  GameHarness game;
  // Another player takes the name first.
  BackendResponse other;
  // Sent straight through the transport and not through ServerManager, so the game's own session
  // stays with its own player.
  BackendRequest signIn{"POST", "/v1/auth/custom-id", R"({"CustomId":"other-device","CreateAccount":true})", ""};
  Backend::Get()->Send(signIn, [&other](BackendResponse r) { other = std::move(r); });
  game.Frames(1);
  auto token = protocol::Parse<protocol::SignInResult>(other.body);
  ASSERT_TRUE(token) << other.body;
  Backend::Get()->Send({"POST", "/v1/account/display-name", R"({"DisplayName":"Climber"})", token->SessionToken},
                       [](BackendResponse) {});
  game.Frames(1);

  HubRecorder hub;
  int closed = 0;
  ServerManager::Instance()->closeDisplayName = [&closed] { ++closed; };
  auto* dm = DataManager::Instance();
  ServerManager::Instance()->SendUpdateDisplay("Climber");
  game.Frames(2);
  // The toast is the only event. The name stays empty and the close callback is not called, so the
  // player can try another one.
  EXPECT_EQ(hub.events, std::vector<std::string>{"toast:" + Localization::Get().GetTranslation("name_duplicate_nickname")});
  EXPECT_EQ(dm->displayName, "");
  EXPECT_EQ(closed, 0);

  ServerManager::Instance()->SendUpdateDisplay("Climber2");
  game.Frames(2);
  EXPECT_EQ(dm->displayName, "Climber2");
  EXPECT_EQ(closed, 1);
}

TEST(ServerManagerTest, TodaysDailyRewardIsClaimedOnce) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  ASSERT_TRUE(dm->CheckDailyReward());
  HubRecorder hub;
  ServerManager::Instance()->SendDailyReward(false);
  game.Frames(2);
  EXPECT_FALSE(IndicatorShown());
  ASSERT_FALSE(hub.events.empty());
  // Only the last event is compared, as others may come before it in the same claim.
  EXPECT_EQ(hub.events.back(), "daily:0");
  // The entry of day 0 becomes 1 once it is claimed, and CheckDailyReward() then says that nothing
  // is open today.
  EXPECT_EQ(dm->userDailyRewardData.Day.at(0), 1);
  EXPECT_FALSE(dm->CheckDailyReward());
  // A second claim today is refused: no event, nothing changes.
  hub.events.clear();
  const int coins = dm->coin();
  ServerManager::Instance()->SendDailyReward(false);
  game.Frames(2);
  EXPECT_TRUE(hub.events.empty());
  EXPECT_EQ(dm->coin(), coins);
}

TEST(ServerManagerTest, WithoutABackendTheSignInFailureIsShown) {
  GameHarness game;
  IBackendTransport* real = Backend::Get();
  // With no transport at all the restart cannot sign in: Restart() returns false, and the alert
  // stands in place of the indicator.
  Backend::Set(nullptr);
  EXPECT_FALSE(game.Restart());
  EXPECT_TRUE(AlertShown());
  EXPECT_FALSE(IndicatorShown());
  Backend::Set(real);
}

// A problem the program found before the start (a data folder the game
// cannot write): where the game would sign in, the alert says it; nothing
// is asked of the backend, the back key leaves the alert, and its one
// button quits.
TEST(ServerManagerTest, AStartUpProblemIsShownInsteadOfTheSignInAndItsButtonQuits) {
  GameHarness game;
  // Counts from here on, after the harness's own sign-in, so an empty map means the restart sent
  // nothing.
  Counted requests;
  StartupProblem::Set("name_data_folder_unwritable", "/home/player/.local/share/chroma");
  EXPECT_FALSE(game.Restart());
  // The problem is held for the whole process, so it is cleared as soon as the restart has read
  // it; otherwise later tests would start with it too.
  StartupProblem::Clear();
  ASSERT_TRUE(AlertShown());
  EXPECT_FALSE(IndicatorShown());
  EXPECT_TRUE(requests.counting.counts.empty());
  auto alert = game.State()["alert"];
  // The line breaks on both sides are part of the check: the folder stands on a line of its own.
  EXPECT_NE(alert["text"].get<std::string>().find("\n/home/player/.local/share/chroma\n"), std::string::npos)
      << alert["text"];
  EXPECT_EQ(alert["yes"], "Quit");
  game.Key(KeyCode::Escape);
  ASSERT_TRUE(AlertShown()) << "the back key does not close it";
  EXPECT_FALSE(game.services().os().quitRequested);
  ASSERT_TRUE(game.Click("Canvas/AlertPopup/BackGround/ButtonYes"));
  EXPECT_TRUE(game.services().os().quitRequested);
  EXPECT_FALSE(ServerManager::Instance()->isLoggedIn());
}

}  // namespace
}  // namespace chroma::testing
