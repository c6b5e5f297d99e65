/*
 * Drives the player-data singleton through sign-in, with sample payloads and logins, and checks
 * what it loads, stores, announces and logs. A test usually alters a copy of the fresh payload or
 * the basic login, signs in, and reads the result from the manager, the preferences and the
 * fixture's event counters. Restart gives a new manager over the same preferences, so a second
 * sign-in shows what was persisted. Stored preferences, the app version and the like must
 * therefore be set before SignIn, and counters cleared after Restart where a loop reuses them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DataFixture.h"
#include "game/framework/GameSettings.h"
#include "game/platform/Localization.h"
#include "game/platform/TableLocalization.h"

namespace chroma::testing {
namespace {

// Six days, numbered 0 to 5. The length matters: the progress lists expected below have six
// entries to match this table.
constexpr const char* kRewardTable =
    R"([{"Day":0,"Type":"Coin","Value":10,"Value2":20},{"Day":1,"Type":"Coin","Value":20,"Value2":40},)"
    R"({"Day":2,"Type":"FeverTicket","Value":30,"Value2":1},{"Day":3,"Type":"Coin","Value":40,"Value2":80},)"
    R"({"Day":4,"Type":"Coin","Value":50,"Value2":100},{"Day":5,"Type":"FeverTicket","Value":100,"Value2":2}])";

// The smallest account that signs in: no display name, no title version and no stored reward
// progress. Tests for the name popup and for default values depend on these staying absent.
protocol::SignInPayload FreshPayload() {
  protocol::SignInPayload p;
  p.Profile.emplace();
  p.Profile->Locations.push_back({"KR"});
  p.TitleData["DailyReward"] = kRewardTable;
  p.VirtualCurrency["CO"] = 120;
  return p;
}

// Time is the server clock that the mission and reward tests measure from. The inventory is empty
// and no mission record is set. The catalogue has 13 entries, of which Hat_001 belongs to no known
// class, leaving 3 bodies, 3 faces, 2 effects and 4 colours. Changing an entry shifts the counts
// expected in several tests.
protocol::LoginData BasicLogin() {
  protocol::LoginData d;
  d.Time = At("2026-12-22T10:00:00Z");
  d.Score = 42;
  d.Rank = 7;
  d.FeverTicket = 3;
  d.Catalog = {
      Entry("Body_000", "Body", std::nullopt), Entry("Body_001", "Body", 100), Entry("Body_002", "Body", 150),
      Entry("Face_000", "Face", std::nullopt), Entry("Face_004", "Face", 50),  Entry("Face_005", "Face", 50),
      Entry("Fx_000", "Effect", std::nullopt), Entry("Fx_003", "Effect", 200), Entry("Color_000", "Color", 0),
      Entry("Color_001", "Color", 0),          Entry("Color_002", "Color", 0), Entry("Color_003", "Color", 300),
      Entry("Hat_001", "Hat", 10),
  };
  return d;
}

// Keeps the list's order, so comparing the result checks sorting as well as content.
std::vector<int32_t> Indexes(const auto& list) {
  std::vector<int32_t> out;
  for (const auto& item : list) out.push_back(item->index);
  return out;
}

TEST_F(DataTest, FreshAccountStartsFromDefaults) {
  SignIn(FreshPayload(), BasicLogin());

  EXPECT_EQ(dm()->accountId, "ACC1");
  EXPECT_EQ(dm()->countryCode, "KR");
  EXPECT_EQ(dm()->coin(), 120);
  EXPECT_EQ(dm()->feverTicket(), 3);
  EXPECT_EQ(dm()->score, 42);
  EXPECT_EQ(dm()->rank, 7);
  EXPECT_EQ(dm()->dailyRewardDic.size(), 6u);
  // No progress was stored, so a zero is made for each of the table's six days.
  EXPECT_EQ(dm()->userDailyRewardData.Day, std::vector<int32_t>(6, 0));
  EXPECT_EQ(dm()->userDailyRewardData.AD, std::vector<int32_t>(6, 0));
  // The earliest possible time stands for "never claimed", which is why the reward is claimable at
  // once.
  EXPECT_EQ(dm()->userDailyRewardData.Time, protocol::EarliestDateTime());
  EXPECT_TRUE(dm()->CheckDailyReward());

  EXPECT_EQ(missionResets_, 1);
  ASSERT_TRUE(dm()->dailyMission.has_value());
  EXPECT_EQ(dm()->dailyMission->MissionClear, std::vector<int32_t>(5, 0));
  EXPECT_FALSE(dm()->dailyMission->MissionAll);
  EXPECT_EQ(dm()->dailyMission->Time, At("2026-12-22T10:00:00Z"));
  // The counters must be written, not merely read as zero: the fallback of -1 would show a key
  // that is missing.
  for (const char* key : {"mission_play", "mission_score", "mission_fever"}) {
    EXPECT_TRUE(Prefs::HasKey(key)) << key;
    EXPECT_EQ(Prefs::GetInt(key, -1), 0) << key;
  }
  EXPECT_EQ(dm()->missionPlay() + dm()->missionScore() + dm()->missionFever(), 0);

  EXPECT_EQ(dm()->color3, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(dm()->currentBody()->index, 0);
  EXPECT_EQ(dm()->currentFace()->index, 0);
  EXPECT_EQ(dm()->currentEffect()->index, 0);
  // One event each for body, face and effect, since nothing was stored and each falls back to the
  // first of its list.
  EXPECT_EQ(itemChanged_, 3);
  // Loading the balances at sign-in is silent; the setters are what announce a change.
  EXPECT_EQ(coinUpdates_, 0);
  EXPECT_EQ(ticketUpdates_, 0);
  EXPECT_FALSE(dm()->isAdRemove);

  // No name yet and no newer version: the player is asked for a name.
  EXPECT_EQ(updateAlerts_, 0);
  EXPECT_EQ(namePopups_, 1);
  // The unknown class is not an item.
  EXPECT_EQ(dm()->bodyItems.size() + dm()->faceItems.size() + dm()->effectItems.size() + dm()->colorItems.size(), 12u);
}

// Only the first tag counts: face 7 and effect 9 lead with Remove and are dropped, while face 8
// has it second and stays.
TEST_F(DataTest, RemoveTagWithdrawsOnlyAsFirstTag) {
  auto login = BasicLogin();
  login.Catalog.push_back(Entry("Face_007", "Face", 10, {"Remove"}));
  login.Catalog.push_back(Entry("Face_008", "Face", 10, {"New", "Remove"}));
  login.Catalog.push_back(Entry("Fx_009", "Effect", 10, {"Remove", "New"}));
  SignIn(FreshPayload(), login);

  const auto faces = Indexes(dm()->faceItems);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), 7), 0);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), 8), 1);
  EXPECT_EQ(Indexes(dm()->effectItems), (std::vector<int32_t>{0, 3}));
}

// Bodies 3 and 2 share the price 50 and arrive in the wrong order, so the number has to break the
// tie. Body 0 costs 1 and still comes after the unpriced body 7.
TEST_F(DataTest, ListsSortByPriceThenNumberWithUnpricedFirst) {
  auto login = BasicLogin();
  login.Catalog = {Entry("Body_001", "Body", 100), Entry("Body_003", "Body", 50), Entry("Body_002", "Body", 50),
                   Entry("Body_007", "Body", std::nullopt), Entry("Body_000", "Body", 1)};
  SignIn(FreshPayload(), login);

  EXPECT_EQ(Indexes(dm()->bodyItems), (std::vector<int32_t>{7, 0, 2, 3, 1}));
  // Nothing stored matches (default 0 is not owned): the first of the list is worn.
  EXPECT_EQ(dm()->currentBody()->index, 7);
  // The fallback is written back, so the next start finds a stored choice.
  EXPECT_EQ(Prefs::GetInt("user_body", -1), 7);
}

TEST_F(DataTest, StoredWornItemKeptOnlyWhileOwnedAndListed) {
  struct Case {
    int32_t storedFace;
    bool ownsIt;
    int32_t wornFace;
    int itemEvents;  // body and effect fall back in every case
  };
  const Case cases[] = {
      {4, true, 4, 2},   // owned: kept, no write, no event
      {5, false, 0, 3},  // listed but no longer owned
      {9, true, 0, 3},   // owned but no longer in the catalogue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedFace);
    // Clears what the previous case wrote; otherwise its body and effect would already be stored
    // and the event counts would differ.
    prefs_.DeleteAll();
    Restart();
    itemChanged_ = 0;
    Prefs::SetInt("user_face", c.storedFace);
    auto login = BasicLogin();
    // The padding fits one-digit numbers only, which holds for all the cases.
    if (c.ownsIt) login.Inventory.push_back(Owned("Face_00" + std::to_string(c.storedFace)));
    SignIn(FreshPayload(), login);
    EXPECT_EQ(dm()->currentFace()->index, c.wornFace);
    EXPECT_EQ(Prefs::GetInt("user_face", -1), c.wornFace);
    EXPECT_EQ(itemChanged_, c.itemEvents);
  }
}

// The getters bound the value (4 plays read as 3, 620 points as 500, -2 as 0), but the preferences
// keep the number as it was set.
TEST_F(DataTest, MissionCounterClampsButStoresValueAcrossSameDayRestart) {
  SignIn(FreshPayload(), BasicLogin());
  const auto missionDay = dm()->dailyMission->Time;
  dm()->missionPlay(4);
  dm()->missionScore(620);
  dm()->missionFever(-2);
  EXPECT_EQ(dm()->missionPlay(), 3);
  EXPECT_EQ(dm()->missionScore(), 500);
  EXPECT_EQ(dm()->missionFever(), 0);
  EXPECT_EQ(Prefs::GetInt("mission_play"), 4);
  EXPECT_EQ(Prefs::GetInt("mission_score"), 620);

  // Restart later the same day: the server returns the record it stamped.
  Restart();
  auto login = BasicLogin();
  // This is 09:59 on the next calendar date, yet no reset follows: a mission day is 24 hours
  // counted from the stamp, not a date.
  login.Time = missionDay + std::chrono::hours(23) + std::chrono::minutes(59);
  login.DailyMission = protocol::DailyMission{missionDay, {1, 0, 0, 0, 0}, false};
  SignIn(FreshPayload(), login);
  EXPECT_EQ(dm()->missionPlay(), 4);  // loaded as stored, no bound
  EXPECT_EQ(dm()->missionScore(), 620);
  EXPECT_EQ(dm()->dailyMission->MissionClear[0], 1);
  // Still the one reset of the first sign-in, as the fixture's counter runs on across Restart.
  EXPECT_EQ(missionResets_, 1);

  // A day after the stamp: a new mission day.
  Restart();
  // Exactly 24 hours is enough. The login still carries the old record with its first mission
  // cleared, so the zeros below show that the stale record is replaced and stamped with the new
  // login time.
  login.Time = missionDay + std::chrono::hours(24);
  SignIn(FreshPayload(), login);
  EXPECT_EQ(dm()->missionPlay(), 0);
  EXPECT_EQ(Prefs::GetInt("mission_play", -1), 0);
  EXPECT_EQ(dm()->dailyMission->MissionClear, std::vector<int32_t>(5, 0));
  EXPECT_EQ(dm()->dailyMission->Time, login.Time);
  EXPECT_EQ(missionResets_, 2);
}

// Versions compare as whole numbers with the dots taken out, so 1.10 reads as 110 and 1.9.1 as
// 191. Text that does not give a number never raises the alert.
TEST_F(DataTest, VersionCheckDecidesBetweenUpdateAlertAndNamePopup) {
  struct Case {
    const char* title;
    const char* app;
    bool alert;
  };
  const Case cases[] = {
      {"1.1.0", "1.0.9", true},  // 110 > 109
      {"1.10", "1.9.1", false},  // 110 < 191
      {"1.0.0", "1.0.0", false},
      {"2.0.0", "1.9.9", true},
      {"1.0.x", "1.0.0", false},  // not comparable: no update asked for
      {"", "1.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " vs " + c.app);
    Restart();
    updateAlerts_ = namePopups_ = 0;
    os_.appVersion = c.app;
    auto payload = FreshPayload();
    payload.TitleData["Version"] = c.title;
    SignIn(payload, BasicLogin());
    EXPECT_EQ(updateAlerts_, c.alert ? 1 : 0);
    // The name popup waits while the update alert is shown.
    EXPECT_EQ(namePopups_, c.alert ? 0 : 1);
  }
  // Title text that cannot be compared is logged, so a mistyped version can be found.
  EXPECT_TRUE(Logged("1.0.x"));
}

TEST_F(DataTest, NamedPlayerWithoutTitleVersionSeesNoPopup) {
  auto payload = FreshPayload();
  payload.Profile->DisplayName = "Climber";
  os_.appVersion = "3.2.1";
  SignIn(payload, BasicLogin());
  // With no version in the title data, the manager takes the app's own.
  EXPECT_EQ(dm()->version, "3.2.1");
  EXPECT_EQ(updateAlerts_ + namePopups_, 0);
}

// The update alert's button opens the store page and then quits; a store
// page the device cannot open quits nothing: a toast gives its address and
// the update alert comes back, so the outdated game still cannot be played.
TEST_F(DataTest, UpdateVersionOpensStorePageAndQuitsOnlyOnceItOpened) {
  struct Toasts {
    std::vector<std::string> seen;
    void OnEventToast(const std::string& t) { seen.push_back(t); }
  } toasts;
  TableLocalization english({{"English", {{"name_link_open_fail", "Go to {0} yourself."}}}});
  // The table is a local object, so it has to be unset again before the test ends.
  Localization::Set(&english);
  GameEventManager::Instance()->EventToast.Subscribe(&toasts, &Toasts::OnEventToast);
  // The failing case must come first: quitRequested is not cleared in the loop, and a successful
  // opening leaves it true.
  for (bool opens : {false, true}) {
    SCOPED_TRACE(opens);
    os_.openSucceeds = opens;
    os_.openedUrls.clear();
    updateAlerts_ = 0;
    dm()->UpdateVersion();
    EXPECT_FALSE(os_.quitRequested) << "not before the OS answered";
    // The answer to the open request arrives with a later frame, and only then is quitting or the
    // new alert decided.
    Engine::Get().Frames(1, 1.0f / 60);
    ASSERT_EQ(os_.openedUrls.size(), 1u);
    EXPECT_EQ(os_.openedUrls[0], GameSettings::Get().storeUrl);
    EXPECT_EQ(os_.quitRequested, opens);
    EXPECT_EQ(updateAlerts_, opens ? 0 : 1);
  }
  // The event manager outlives this test's listener, so the subscription must end before the
  // listener goes out of scope.
  GameEventManager::Instance()->EventToast.Unsubscribe(&toasts, &Toasts::OnEventToast);
  Localization::Set(nullptr);
  EXPECT_EQ(toasts.seen, std::vector<std::string>{"Go to " + GameSettings::Get().storeUrl + " yourself."})
      << "only the failure toasts";
}

TEST_F(DataTest, AdEntitlementFromInventory) {
  auto login = BasicLogin();
  login.Inventory.push_back(Owned("ad"));
  SignIn(FreshPayload(), login);
  EXPECT_TRUE(dm()->isAdRemove);
}

// A bad entry costs only itself: the counts equal those of the plain login, and the log names each
// skipped id.
TEST_F(DataTest, UnusableCatalogueEntriesAreSkippedAndSignInCompletes) {
  auto login = BasicLogin();
  login.Catalog.push_back(Entry("Body_X", "Body", 10));                // no digits
  login.Catalog.push_back(Entry("Face_99999999999", "Face", 10));      // beyond 32 bits
  login.Catalog.push_back(Entry("Color_012", "Color", 10));            // colour table has 8 entries
  SignIn(FreshPayload(), login);

  EXPECT_EQ(dm()->bodyItems.size(), 3u);
  EXPECT_EQ(dm()->faceItems.size(), 3u);
  EXPECT_EQ(Indexes(dm()->colorItems), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(Logged("Body_X"));
  EXPECT_TRUE(Logged("Face_99999999999"));
  EXPECT_TRUE(Logged("Color_012"));
  EXPECT_EQ(namePopups_, 1);  // the rest of sign-in ran
}

TEST_F(DataTest, DailyRewardTableKeepsFirstOfRepeatedDay) {
  auto payload = FreshPayload();
  payload.TitleData["DailyReward"] =
      R"([{"Day":0,"Type":"Coin","Value":10,"Value2":20},{"Day":0,"Type":"Coin","Value":99,"Value2":99},)"
      R"({"Day":1,"Type":"FeverTicket","Value":20,"Value2":1}])";
  // The reward table comes from the payload alone, so the login half of sign-in is not needed
  // here.
  dm()->InitUserData("ACC1", payload);
  ASSERT_EQ(dm()->dailyRewardDic.size(), 2u);
  EXPECT_EQ(dm()->dailyRewardDic.at(0).Value, 10);
  EXPECT_EQ(dm()->dailyRewardDic.begin()->first, 0);
  EXPECT_EQ(std::next(dm()->dailyRewardDic.begin())->first, 1);
  EXPECT_TRUE(Logged("day 0"));
}

// Two different failures: the table is not JSON at all, while the progress is valid JSON that
// lacks AD and Time.
TEST_F(DataTest, UnreadableRewardDataFallsBackWithoutStoppingSignIn) {
  auto payload = FreshPayload();
  payload.TitleData["DailyReward"] = "{not json";
  payload.PlayerData["DailyReward"].Value = R"({"Day":[1]})";  // missing keys
  SignIn(payload, BasicLogin());
  EXPECT_TRUE(dm()->dailyRewardDic.empty());
  // Still six entries although the table is empty, so the default length does not depend on a
  // readable table.
  EXPECT_EQ(dm()->userDailyRewardData.Day, std::vector<int32_t>(6, 0));
  EXPECT_EQ(namePopups_, 1);
}

// Stored entries keep their place and zeros are added at the end, separately for each list: Day
// has two values and AD one, and both grow to six.
TEST_F(DataTest, StoredRewardProgressIsPaddedToTheTable) {
  auto payload = FreshPayload();
  payload.PlayerData["DailyReward"].Value = R"({"Day":[1,1],"AD":[1],"Time":"2026-12-22T09:00:00Z"})";
  dm()->InitUserData("ACC1", payload);
  EXPECT_EQ(dm()->userDailyRewardData.Day, (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(dm()->userDailyRewardData.AD, (std::vector<int32_t>{1, 0, 0, 0, 0, 0}));
}

// Measured against the login time of 10:00:00 on the 22nd, the first claim is exactly 24 hours old
// and the second one second short. The cycle counts as complete by Day alone, since AD has an open
// entry at index 1.
TEST_F(DataTest, CompletedRewardCycleRestartsOnlyWhenClaimable) {
  struct Case {
    const char* lastClaim;
    bool restarts;
  };
  const Case cases[] = {{"2026-12-21T10:00:00Z", true}, {"2026-12-21T10:00:01Z", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastClaim);
    Restart();
    auto payload = FreshPayload();
    payload.PlayerData["DailyReward"].Value =
        std::string(R"({"Day":[1,1,1,1,1,1],"AD":[1,0,1,1,1,1],"Time":")") + c.lastClaim + "\"}";
    SignIn(payload, BasicLogin());
    EXPECT_EQ(dm()->userDailyRewardData.Day, std::vector<int32_t>(6, c.restarts ? 0 : 1));
    EXPECT_EQ(dm()->userDailyRewardData.AD[1], 0);
    // Index 0 was stored as 1, so it shows whether the AD list was cleared together with Day;
    // index 1 is 0 either way.
    EXPECT_EQ(dm()->userDailyRewardData.AD[0], c.restarts ? 0 : 1);
  }
}

TEST_F(DataTest, ColourSlotsPersistAsJsonText) {
  SignIn(FreshPayload(), BasicLogin());
  dm()->color3 = {5, 1, 3};
  // Storing the slots takes this call; the restart below reads back the text it wrote.
  dm()->SaveJoystickColor();
  EXPECT_EQ(Prefs::GetString("user_3Color"), "[5,1,3]");

  Restart();
  SignIn(FreshPayload(), BasicLogin());
  EXPECT_EQ(dm()->color3, (std::vector<int32_t>{5, 1, 3}));

  Restart();
  // Valid JSON with two slots instead of three: the whole value is given up for the default, and
  // the rejected text is logged.
  Prefs::SetString("user_3Color", "[1,2]");
  SignIn(FreshPayload(), BasicLogin());
  EXPECT_EQ(dm()->color3, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(Logged("[1,2]"));
}

TEST_F(DataTest, PropertySettersAnnounceAndPersist) {
  SignIn(FreshPayload(), BasicLogin());
  // Sign-in has already raised three item events, so the count starts over for the setters.
  itemChanged_ = 0;
  dm()->coin(500);
  dm()->feverTicket(9);
  dm()->isJoystick(true);
  dm()->isReview(true);
  // The last face is number 5: it ties with 4 at price 50 and the higher number sorts later. The
  // setter takes it although the inventory is empty; ownership is checked at sign-in.
  dm()->currentFace(dm()->faceItems.back());
  EXPECT_EQ(coinUpdates_, 1);
  EXPECT_EQ(ticketUpdates_, 1);
  EXPECT_EQ(itemChanged_, 1);
  EXPECT_TRUE(Prefs::GetBool("user_joystick"));
  EXPECT_TRUE(Prefs::GetBool("user_review"));
  EXPECT_EQ(Prefs::GetInt("user_face"), dm()->faceItems.back()->index);

  Restart();
  SignIn(FreshPayload(), BasicLogin());
  EXPECT_TRUE(dm()->isJoystick());
  EXPECT_TRUE(dm()->isReview());
}

TEST_F(DataTest, RankResultReplacesScoreRankAndBoard) {
  SignIn(FreshPayload(), BasicLogin());
  protocol::RankData rank;
  rank.score = 900;
  // Zero differs from the 7 loaded at sign-in, so this shows that a rank of 0 is stored like any
  // other value and not skipped.
  rank.rank = 0;
  rank.leaderboard.resize(2);
  dm()->SetRankData(rank);
  EXPECT_EQ(dm()->score, 900);
  EXPECT_EQ(dm()->rank, 0);
  EXPECT_EQ(dm()->leaderBoardList.size(), 2u);
}

}  // namespace
}  // namespace chroma::testing
