// The lobby on the booted game: the countdown text, every badge from the
// profile's state, the daily badge through the daily reward's two claims,
// the countdowns' restarts and ticks, and every button reached by a pointer
// on a layout where nothing overlaps.
#include <gtest/gtest.h>

#include "game/content/DataContent.h"

#include "game/platform/Localization.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/UIManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Engine.h"
#include "game/platform/EngineImpl.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/run/GameManager.h"
#include "game/screens/CoinShopPopup.h"
#include "game/screens/LobbyUI.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::milliseconds;

// The lobby comes through GameManager's pointer, and the cast gives null for another type. The
// tests use the result unchecked, so a GameHarness has to be alive before the call.
LobbyUI* Lobby() { return dynamic_cast<LobbyUI*>(GameManager::Instance()->LobbyUI); }

// The game's own clock, not the system's. Reward times are built as offsets from it, so an offset
// of zero is due at once.
protocol::DateTime Now() { return TimeManager::Instance()->currentTime(); }

// Routines of `owner` that are still running.
int RunningRoutines(const Component* owner) {
  int n = 0;
  // The list can still hold routines that were stopped or have run to their end, so both flags are
  // checked and not just the owner.
  for (const auto& r : Engine::Get().impl().routines)
    if (r->owner == owner && !r->stopped && !*r->done) ++n;
  return n;
}

TEST(LobbyCountdownText, UnderAMinuteInSecondsThenMinutesAndHours) {
  // Values are rounded to the nearest second, but the seconds form is chosen on the unrounded
  // value: 59.6 is still under a minute and reads "60s", not "1:00". Hours are taken after
  // rounding, so 3599.4 gives "59:59" and 3599.6 gives "1:00:00". 14396 is 3 * 3600 + 59 * 60 +
  // 56.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0.4, "0s"},         {1, "1s"},           {59.4, "59s"},      {59.6, "60s"},
      {60, "1:00"},        {61, "1:01"},        {599.5, "10:00"},   {3599.4, "59:59"},
      {3599.6, "1:00:00"}, {3600, "1:00:00"},   {14396, "3:59:56"}, {36061, "10:01:01"},
  };
  // No game is booted here, so the test installs the text tables itself, before it picks the
  // language. They are taken out again at the end so that they don't stay set for later tests.
  Localization::Set(&content::LocalizationTables());
  Localization::Get().SetCurrentLanguage("English");
  for (const auto& c : cases) EXPECT_EQ(LobbyUI::CountdownText(c.seconds), c.text) << c.seconds;
  Localization::Set(nullptr);
}

// Mission flags PlayCount..DailyCheck, the all-missions flag, the counters
// and today's daily reward: whether the missions button has its badge.
TEST(LobbyBadges, TheMissionBadgeLightsExactlyWhenAMissionCanBeClaimed) {
  struct Case {
    const char* what;
    // One entry per mission, in the order plays, score, fever, ad, check-in; 1 means already
    // claimed. The separate flag `all` says whether the bonus for all five is claimed.
    std::vector<int32_t> flags;
    bool all;
    int play, score, fever;
    bool dailyClaimed;
    bool lit;
  };
  // The "only" rows leave a single flag at 0, so the badge hangs on that mission alone. The
  // counted missions come in pairs just below and at their goal: 2 and 3 plays, 499 and 500
  // points, 0 and 1 fever. The ad mission has no counter and lights the badge whenever it is
  // unclaimed.
  const Case cases[] = {
      {"a new day: the ad mission is open", {0, 0, 0, 0, 0}, false, 0, 0, 0, false, true},
      {"only plays, 2 of 3", {0, 1, 1, 1, 1}, false, 2, 0, 0, true, false},
      {"only plays, 3 of 3", {0, 1, 1, 1, 1}, false, 3, 0, 0, true, true},
      {"only score, 499", {1, 0, 1, 1, 1}, false, 0, 499, 0, true, false},
      {"only score, 500", {1, 0, 1, 1, 1}, false, 0, 500, 0, true, true},
      {"only fever, none yet", {1, 1, 0, 1, 1}, false, 0, 0, 0, true, false},
      {"only fever, one", {1, 1, 0, 1, 1}, false, 0, 0, 1, true, true},
      {"only the ad mission", {1, 1, 1, 0, 1}, false, 0, 0, 0, true, true},
      {"only the check-in, daily reward unclaimed", {1, 1, 1, 1, 0}, false, 0, 0, 0, false, false},
      {"only the check-in, daily reward claimed", {1, 1, 1, 1, 0}, false, 0, 0, 0, true, true},
      {"all five claimed, the bonus open", {1, 1, 1, 1, 1}, false, 3, 500, 1, true, true},
      {"all five and the bonus claimed", {1, 1, 1, 1, 1}, true, 3, 500, 1, true, false},
      {"counters met but claimed", {1, 1, 1, 1, 1}, true, 3, 500, 1, false, false},
  };
  GameHarness game;
  // All cases share one booted game, so each pass sets the flags, the three counters and the daily
  // reward anew; a value left out would carry over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataManager* dm = DataManager::Instance();
    dm->dailyMission = protocol::DailyMission{Now(), c.flags, c.all};
    dm->missionPlay(c.play);
    dm->missionScore(c.score);
    dm->missionFever(c.fever);
    // A claimed day is a 1 in the first slot with a stamp of now; an unclaimed one is all zeros
    // with the earliest time. The ad bonus list is the same in every case, so only the plain claim
    // can change the check-in mission.
    dm->userDailyRewardData = {{c.dailyClaimed ? 1 : 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0},
                               c.dailyClaimed ? Now() : protocol::EarliestDateTime()};
    // Sign-in and a mission claim both recompute it.
    Lobby()->OnEventLoginSucess();
    EXPECT_EQ(game.State()["lobby"]["badges"]["dailyMission"], c.lit);
    Lobby()->OnEventLoginSucess();
    // The event's type does not matter to the result: the badge is worked out from the profile, so
    // it stays lit for "only the ad mission" even though the event names Ad.
    GameEventManager::Instance()->OnEventDailyMissionClear(eDailyMissionType::Ad);
    EXPECT_EQ(game.State()["lobby"]["badges"]["dailyMission"], c.lit);
  }
}

// The daily reward, the two timed rewards: their badges, the coin reward's
// look, and the two badges no lobby rule drives.
TEST(LobbyBadges, EveryOtherBadgeFollowsItsRuleAtSignInAndTheRewardLooksFollowTheirTime) {
  struct Case {
    const char* what;
    bool dailyClaimed, dailyAdClaimed;
    milliseconds coinIn, feverIn;  // from now until the reward times
    json badges;
    json coinReward;
  };
  const json ready = {{"look", "ready"}, {"ad", true}, {"toolTip", true}, {"time", nullptr}};
  // An offset of zero counts as due, while one millisecond ahead is still cooling and its
  // countdown rounds down to "0s". The mission badge is lit in all three rows because the new
  // profile's ad mission is open.
  const Case cases[] = {
      {"everything due", false, false, milliseconds(0), milliseconds(0),
       {{"shop", false}, {"coinShop", false}, {"coinShopFever", true}, {"daily", true}, {"dailyMission", true},
        {"coinReward", true}},
       ready},
      {"daily claimed, its ad bonus open; both rewards a moment late", true, false, milliseconds(1),
       milliseconds(1),
       {{"shop", false}, {"coinShop", false}, {"coinShopFever", false}, {"daily", true}, {"dailyMission", true},
        {"coinReward", false}},
       {{"look", "cooling"}, {"ad", false}, {"toolTip", false}, {"time", "0s"}}},
      {"daily and its bonus claimed; coins in 4 hours, the ticket past", true, true, hours(4), -hours(1),
       {{"shop", false}, {"coinShop", false}, {"coinShopFever", true}, {"daily", false}, {"dailyMission", true},
        {"coinReward", false}},
       {{"look", "cooling"}, {"ad", false}, {"toolTip", false}, {"time", "4:00:00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case boots its own game, so whatever it does not set, such as the missions, is as a new
    // player has it.
    GameHarness game;
    DataManager* dm = DataManager::Instance();
    dm->userDailyRewardData = {{c.dailyClaimed ? 1 : 0, 0, 0, 0, 0, 0, 0},
                               {c.dailyAdClaimed ? 1 : 0, 0, 0, 0, 0, 0, 0},
                               c.dailyClaimed ? Now() : protocol::EarliestDateTime()};
    // No frame runs between setting these times and reading the state, which the one-millisecond
    // case depends on.
    dm->coinRewardTime = Now() + c.coinIn;
    dm->feverRewardTime = Now() + c.feverIn;
    Lobby()->OnEventLoginSucess();
    // The looks are set in the same frame, before any tick.
    const json lobby = game.State()["lobby"];
    // Whole objects are compared, so a badge added to or dropped from the state line fails here
    // too.
    EXPECT_EQ(lobby["badges"], c.badges);
    EXPECT_EQ(lobby["coinReward"], c.coinReward);
  }
}

TEST(LobbyBadges, ThePlainDailyClaimKeepsTheDailyBadgeAndTheAdBonusPutsItOut) {
  GameHarness game;
  ASSERT_EQ(game.State()["lobby"]["badges"]["daily"], true);
  // Only the check-in mission open: dark until today's reward is claimed.
  DataManager::Instance()->dailyMission = protocol::DailyMission{Now(), {1, 1, 1, 1, 0}, false};
  // Changing the profile does not by itself redraw a badge; the sign-in event makes the lobby work
  // it out again.
  Lobby()->OnEventLoginSucess();
  ASSERT_EQ(game.State()["lobby"]["badges"]["dailyMission"], false);

  ServerManager::Instance()->SendDailyReward(false);
  // The claim is a request to the backend, and these frames let the answer reach the profile
  // before it is read.
  game.Frames(2);
  ASSERT_FALSE(DataManager::Instance()->CheckDailyReward()) << "the backend granted today's reward";
  EXPECT_EQ(game.State()["lobby"]["badges"]["daily"], true) << "the ad bonus is still open";
  GameEventManager::Instance()->OnEventDailyMissionClear(eDailyMissionType::PlayCount);
  EXPECT_EQ(game.State()["lobby"]["badges"]["dailyMission"], true) << "the check-in can be claimed now";

  ServerManager::Instance()->SendDailyReward(true, game.AdView(protocol::AdPlacement::DailyReward));
  game.Frames(2);
  EXPECT_EQ(game.State()["lobby"]["badges"]["daily"], false);
}

TEST(LobbyCountdowns, SetTimerTwiceLeavesOneCountdownOfEach) {
  GameHarness game;
  DataManager* dm = DataManager::Instance();
  // Both times lie far ahead so that neither countdown can run out during the test and lower the
  // count.
  dm->coinRewardTime = Now() + hours(1);
  dm->feverRewardTime = Now() + hours(1);
  ASSERT_TRUE(game.Click("Canvas/Lobby/CoinShopButton"));
  LobbyUI* lobby = Lobby();
  lobby->SetTimer();
  lobby->SetTimer();
  game.Frames(1);
  // One routine for the coins and one for the fever ticket. If SetTimer did not stop the earlier
  // pair, the two calls alone would leave four.
  EXPECT_EQ(RunningRoutines(lobby), 2);
  // The coin shop's pair restarts with them, without piling up either.
  EXPECT_EQ(RunningRoutines(CoinShopPopup::Instance()), 2);

  // Hidden, the lobby runs none; shown again by the way back from a run, two.
  GameManager::Instance()->GameStart();
  game.Advance(1.5f);
  ASSERT_EQ(game.State()["lobby"]["shown"], false);
  EXPECT_EQ(RunningRoutines(lobby), 0);
}

TEST(LobbyCountdowns, TheCoinCountdownTicksOnceARealSecondWhileTheGameIsPausedAndEndsReady) {
  GameHarness game;
  DataManager::Instance()->coinRewardTime = Now() + milliseconds(59600);
  Lobby()->SetTimer();
  EXPECT_EQ(game.State()["lobby"]["coinReward"]["time"], "60s");

  // 2.6 seconds left reads "3s"; the ticks after one and two seconds find 1.6 and 0.6 left, "2s"
  // and "1s". The third step passes the end.
  DataManager::Instance()->coinRewardTime = Now() + milliseconds(2600);
  Lobby()->SetTimer();
  // With the time scale at 0 scaled time stands still, so the countdown only moves if it waits in
  // real time.
  Time::timeScale(0);
  for (const char* text : {"3s", "2s", "1s"}) {
    const json reward = game.State()["lobby"]["coinReward"];
    EXPECT_EQ(reward["look"], "cooling");
    EXPECT_EQ(reward["time"], text);
    // Slightly over a second, so each step takes in one tick; the surplus adds up to only 0.15
    // seconds over the three steps.
    game.Advance(1.05f);
  }
  const json lobby = game.State()["lobby"];
  EXPECT_EQ(lobby["coinReward"], json({{"look", "ready"}, {"ad", true}, {"toolTip", true}, {"time", nullptr}}));
  EXPECT_EQ(lobby["badges"]["coinReward"], true);
  // The time scale is global, so it is put back for the tests that follow.
  Time::timeScale(1);
}

// Screen-space rectangles of the lobby's controls and labels.
struct Box {
  std::string path;
  Rect rect;
};

bool Overlap(const Rect& a, const Rect& b) {
  // The comparisons are strict, so boxes that only share an edge do not overlap: one from 0 to 10
  // and one starting at 10 pass.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(LobbyLayout, EveryButtonIsReachedByAPointerAndNothingOverlaps) {
  GameHarness game;
  const struct {
    const char* path;
    const char* opens;  // the screen on top of the stack afterwards
  } buttons[] = {
      {"Canvas/Lobby/ShopButton", "ShopPopup"},
      {"Canvas/Lobby/ColorButton", "ColorSelectPopup"},
      {"Canvas/Lobby/CoinShopButton", "CoinShopPopup"},
      {"Canvas/Lobby/DailyRewardButton", "DailyRewardPopup"},
      {"Canvas/Lobby/DailyMissionButton", "DailyMissionPopup"},
      {"Canvas/Lobby/OptionButton", "OptionPopup"},
      {"Canvas/Lobby/Menu/TutorialButton", "TutorialPopup"},
      {"Canvas/Lobby/Menu/LeaderBoardButton", "LeaderBoardPopup"},
      {"Canvas/Lobby/Menu/CoinRewardButton", "ServerIndicatorPopup"},  // the rewarded ad's
  };
  std::vector<Box> boxes;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.path);
    SceneObject* o = game.Find(b.path);
    ASSERT_NE(o, nullptr);
    const Rect r = o->GetComponent<RectTransform>()->WorldRect();
    boxes.push_back({b.path, r});
    if (SceneObject* label = game.Find(std::string(b.path) + "/Label"))
      boxes.push_back({std::string(b.path) + "/Label", label->GetComponent<RectTransform>()->WorldRect()});
    // Pointer events take screen pixels while WorldRect is in canvas units. Going through the
    // event system rather than calling the button means that a control lying over its centre would
    // make the test fail.
    const Vec2 pixel = EventSystem::CanvasToScreen(r.center());
    EventSystem::PointerDown(pixel);
    EventSystem::PointerUp(pixel);
    game.Frames(3);
    auto& stack = UIManager::Instance()->popupStack;
    ASSERT_FALSE(stack.empty());
    // The screens must be closed before the next pass, or they would lie over the next button.
    EXPECT_EQ(stack.back().get()->ScreenName(), b.opens);
    // The rewarded ad's overlay goes too, unwatched.
    if (AdsManager::Instance()->isRewardedShowing()) {
      // The cast is to a reference, so it throws if another ad network is installed.
      dynamic_cast<HouseAdNetwork&>(AdNetwork::Get()).PressClose();
      game.Advance(1.2f);
    }
    while (!stack.empty()) stack.back().get()->ForceClose();
  }
  for (const char* path : {"Canvas/Lobby/StartButton", "Canvas/Lobby/TopMenu", "Canvas/Lobby/Menu/CoinRewardButton/Time",
                           "Canvas/Lobby/Menu/CoinRewardButton/ToolTip"})
    boxes.push_back({path, game.Find(path)->GetComponent<RectTransform>()->WorldRect()});
  // The coin reward's tool tip and countdown frame are parts of its button.
  auto partOf = [](const std::string& a, const std::string& b) { return a.rfind(b + "/", 0) == 0; };
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      // Checked both ways because either box may come first in the list. A button is skipped
      // against its own label, but two parts of one button, such as its tool tip and its
      // countdown, are still compared with each other.
      if (partOf(boxes[i].path, boxes[j].path) || partOf(boxes[j].path, boxes[i].path)) continue;
      EXPECT_FALSE(Overlap(boxes[i].rect, boxes[j].rect)) << boxes[i].path << " and " << boxes[j].path;
    }

  // The start button last: it leaves the lobby for a run.
  const Vec2 pixel = EventSystem::CanvasToScreen(
      game.Find("Canvas/Lobby/StartButton")->GetComponent<RectTransform>()->WorldRect().center());
  EventSystem::PointerDown(pixel);
  EventSystem::PointerUp(pixel);
  game.Frames(1);
  EXPECT_EQ(game.State()["run"]["currentGameState"], "GameReady");
}

}  // namespace
}  // namespace chroma::testing
