// The daily-reward calendar on the booted game against the embedded backend:
// a first day, the day's claim and its animation, the ad bonus before and
// after the day's claim, the all-claimed toast, a reopened calendar, the
// calendar after its last day, and the cells' answer to claims of other days.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"
#include "game/screens/DailyRewardPopup.h"
#include "screens/DailyFixture.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

struct Toasts {
  std::vector<std::string> texts;
  void OnEventToast(const std::string& text) { texts.push_back(text); }
  Toasts() { GameEventManager::Instance()->EventToast.Subscribe(this, &Toasts::OnEventToast); }
  ~Toasts() { GameEventManager::Instance()->EventToast.Unsubscribe(this, &Toasts::OnEventToast); }
};

class DailyRewardTest : public DailyFixture {
 protected:
  void PressClaim() {
    ASSERT_TRUE(game.Click(kClaimButton));
    Settle();
  }
  DailyRewardCell& Cell(int index) { return *DailyRewardPopup::Instance()->listCell.at(static_cast<size_t>(index)); }
};

TEST_F(DailyRewardTest, AFirstDayShowsTodayOnDayOneAndFeverTicketsUnderTheFeverIcon) {
  OpenCalendar();
  const json calendar = Calendar();
  ASSERT_EQ(calendar["cells"].size(), Dm()->dailyRewardDic.size());
  EXPECT_EQ(calendar["claim"], "reward");
  size_t i = 0;
  for (const auto& [key, record] : Dm()->dailyRewardDic) {
    SCOPED_TRACE(i);
    const json cell = calendar["cells"][i];
    EXPECT_EQ(cell["day"], record.Day);
    EXPECT_EQ(cell["caption"], "Day " + std::to_string(record.Day + 1));
    EXPECT_EQ(cell["kind"], record.Type == "FeverTicket" ? "FeverTicket" : "Coin");
    EXPECT_EQ(cell["amount"], "+" + std::to_string(record.Value));
    EXPECT_EQ(cell["bonus"], "+" + std::to_string(record.Value2));
    EXPECT_EQ(cell["today"], i == 0);
    EXPECT_EQ(cell["claimed"], false);
    EXPECT_EQ(cell["bonusToday"], false);
    EXPECT_EQ(Cell(static_cast<int>(i)).textDay->color, i == 0 ? Cell(0).todayColor : Cell(0).defaultDayColor);
    ++i;
  }
  // The seed calendar has fever-ticket days; their icon is the fever sprite.
  EXPECT_NE(Cell(0).defaultDayColor, Cell(0).todayColor);
  EXPECT_EQ(calendar["cells"][1]["kind"], "FeverTicket");
  EXPECT_EQ(Cell(1).imageIconAd->sprite->name(), DailyRewardCell::FEVER_ICON);
}

TEST_F(DailyRewardTest, TheDaysClaimAnimatesItsCellAndOffersTheBonusAMomentLater) {
  OpenCalendar();
  const int coin = Dm()->coin();
  const int firstValue = Dm()->dailyRewardDic.begin()->second.Value;
  Counted requests;
  PressClaim();
  EXPECT_EQ(requests[kScriptPath], 1);
  EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyCheck"});
  EXPECT_EQ(Dm()->coin(), coin + firstValue);
  EXPECT_EQ(DailySounds(), 1);

  json day = Day(0);
  EXPECT_EQ(day["claimed"], true);
  EXPECT_EQ(day["claimAnimated"], true);
  EXPECT_EQ(day["today"], false);
  EXPECT_EQ(Cell(0).textValue->color, Cell(0).claimColor);
  EXPECT_EQ(Calendar()["claim"], "ad");
  // The bonus marker follows 0.3 s after the claim (game time).
  game.Advance(0.35f);
  EXPECT_EQ(Day(0)["bonusToday"], true);
  for (int i = 1; i < static_cast<int>(Dm()->dailyRewardDic.size()); ++i) EXPECT_EQ(Day(i)["claimed"], false) << i;
}

TEST_F(DailyRewardTest, TheAdBonusComesOnlyAfterTheDaysClaimAndThenEverythingIsTaken) {
  OpenCalendar();
  // Before the day's claim the button claims the day, never the bonus.
  EXPECT_FALSE(Dm()->CheckDailyRewardAD());
  EXPECT_EQ(Calendar()["claim"], "reward");
  PressClaim();
  EXPECT_EQ(Dm()->userDailyRewardData.AD.at(0), 0);
  EXPECT_EQ(Day(0)["bonusClaimed"], false);

  // After it: the bonus, through a rewarded ad watched to the end; one
  // closed early claims nothing.
  analytics.Clear();
  {
    Counted requests;
    PressClaim();
    FinishRewardedAd(false);
    EXPECT_EQ(requests[kScriptPath], 1) << "the ad\'s view ticket alone: no claim";
    EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyCheckAD"});
    EXPECT_EQ(Calendar()["claim"], "ad");
  }
  analytics.Clear();
  const int coin = Dm()->coin();
  const int bonus = Dm()->dailyRewardDic.begin()->second.Value2;
  PressClaim();
  FinishRewardedAd(true);
  EXPECT_EQ(analytics.Names(), std::vector<std::string>{"DailyCheckAD"});
  EXPECT_EQ(Dm()->coin(), coin + bonus);
  EXPECT_EQ(Dm()->userDailyRewardData.AD.at(0), 1);
  json day = Day(0);
  EXPECT_EQ(day["bonusClaimed"], true);
  EXPECT_EQ(day["bonusAnimated"], true);
  EXPECT_EQ(day["bonusToday"], false);
  EXPECT_EQ(Calendar()["claim"], "none");

  // Nothing left today: the toast, no request, nothing logged.
  analytics.Clear();
  Toasts toasts;
  Counted requests;
  PressClaim();
  EXPECT_EQ(requests[kScriptPath], 0);
  EXPECT_TRUE(analytics.Events().empty());
  EXPECT_EQ(toasts.texts, std::vector<std::string>{Localization::Get().GetTranslation(DailyRewardPopup::TERM_ALL_CLAIMED)});
  EXPECT_EQ(toasts.texts.at(0), "I got all the rewards today.");

  // Reopened: both marks, without animation.
  DailyRewardPopup::Instance()->Close();
  OpenCalendar();
  day = Day(0);
  EXPECT_EQ(day["claimed"], true);
  EXPECT_EQ(day["bonusClaimed"], true);
  EXPECT_EQ(day["claimAnimated"], false);
  EXPECT_EQ(day["bonusAnimated"], false);
  EXPECT_EQ(day["bonusToday"], false);
}

TEST_F(DailyRewardTest, AfterTheLastDayTheCalendarStartsOverAtItsFirstDay) {
  const size_t days = Dm()->dailyRewardDic.size();
  SetRewardProgress(std::vector<int32_t>(days, 1), std::vector<int32_t>(days, 1), 30);
  OpenCalendar();
  EXPECT_EQ(Calendar()["claim"], "reward");
  for (size_t i = 0; i < days; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Day(static_cast<int>(i))["claimed"], false);
    EXPECT_EQ(Day(static_cast<int>(i))["bonusClaimed"], false);
    EXPECT_EQ(Day(static_cast<int>(i))["today"], i == 0);
  }
  // The backend records the claim on the first day.
  PressClaim();
  EXPECT_EQ(Dm()->userDailyRewardData.Day.at(0), 1);
  EXPECT_EQ(Day(0)["claimAnimated"], true);
  for (size_t i = 1; i < days; ++i) EXPECT_EQ(Day(static_cast<int>(i))["claimed"], false) << i;
}

TEST_F(DailyRewardTest, ACellAnswersOnlyItsOwnDayAndOnlyWhileShown) {
  OpenCalendar();
  const json before = Calendar();
  GameEventManager::Instance()->OnEventDailyReward(3, false);
  const json after = Calendar();
  EXPECT_EQ(DailySounds(), 1);
  for (int i = 0; i < static_cast<int>(before["cells"].size()); ++i)
    if (i != 3) EXPECT_EQ(after["cells"][i], before["cells"][i]) << i;
  EXPECT_EQ(after["cells"][3]["claimAnimated"], true);

  // Closed, the cells hear nothing.
  DailyRewardPopup::Instance()->Close();
  game.Frames(1);
  GameEventManager::Instance()->OnEventDailyReward(4, false);
  EXPECT_EQ(DailySounds(), 1);
  OpenCalendar();
  EXPECT_EQ(Day(4)["claimAnimated"], false);
}

TEST_F(DailyRewardTest, OpenDailyScreensFollowALanguageChange) {
  OpenCalendar();
  ASSERT_TRUE(game.Click(kMissionButton));
  Settle();
  ILocalization& l10n = Localization::Get();
  const std::string before = l10n.CurrentLanguage();
  ASSERT_TRUE(l10n.SetCurrentLanguage("Korean"));
  game.Frames(1);
  const json state = game.State();
  l10n.SetCurrentLanguage(before);
  EXPECT_EQ(state["dailyReward"]["cells"][2]["caption"], "3일차");
  EXPECT_EQ(state["dailyMission"]["cells"][0]["text"], "게임 3판 완료하기");
}

}  // namespace
}  // namespace chroma::testing
