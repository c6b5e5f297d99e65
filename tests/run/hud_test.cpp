// The HUD: the colour joystick's sectors, the fever button and the two
// mirrored layouts.
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/platform/Localization.h"
#include "game/ads/AdsManager.h"
#include "game/data/ColorManager.h"
#include "game/run/VariableJoystick.h"
#include "tests/run/RunFixture.h"

namespace chroma::testing {
namespace {

// Checks the run's HUD at two levels: the stick's angle and sector arithmetic as plain functions,
// then the controls on a booted game, driven by drags, clicks and direct calls to the ad
// callbacks. Settings such as tickets, the colour set or the layout are written before the run
// starts, because the tests expect the HUD to show them from its first frames. Results come from
// the live objects and from State(), whose JSON is held by value, so it has to be taken again
// after an action to see its effect.
constexpr const char* kLeftStick = "Canvas/HUD/Left/ColorJoystick";
constexpr const char* kRightStick = "Canvas/HUD/Right/ColorJoystick";

// Angles grow clockwise while the directions are y up, so 120 counter-clockwise below zero becomes
// 120 and 1 above rightward wraps to 359. The rows pin 0 and 90 to sector 1, 120 to 180 to sector
// 0, and 270 and 359 to sector 2. Exactly rightward sits on the wrap: a hair above it is already
// sector 2.
TEST(JoystickSectors, AngleAndSectorOfADirection) {
  const float pi = 3.14159265f;
  const struct {
    const char* what;
    float degreesCounterClockwise;  // direction, from rightward, y up
    float angle;                    // clockwise angle the game uses
    int sector;
  } cases[] = {
      {"rightward", 0, 0, 1},
      {"straight down", -90, 90, 1},
      {"30 past downward", -120, 120, 0},
      {"20 below leftward", -160, 160, 0},
      {"leftward", 180, 180, 0},
      {"straight up", 90, 270, 2},
      {"just above rightward", 1, 359, 2},
  };
  for (const auto& c : cases) {
    const float r = c.degreesCounterClockwise * pi / 180;
    const Vec2 d{std::cos(r), std::sin(r)};
    EXPECT_NEAR(VariableJoystick::AngleOf(d), c.angle, 1e-3f) << c.what;
    EXPECT_EQ(VariableJoystick::SectorOf(VariableJoystick::AngleOf(d)), c.sector) << c.what;
  }
}

TEST_F(RunTest, JoystickSelectsTheSectorUnderTheTouch) {
  StartRun();
  VariableJoystick* stick = gm()->leftJoystick;
  EXPECT_EQ(stick->litSector(), 2);
  EXPECT_EQ(gm()->selectIndex(), 2);

  // 5 % of the radius selects nothing, 10 % does.
  game.Drag(kLeftStick, 0, -0.05f);
  // Straight down is angle 90, sector 1, so staying at 2 shows the short drag was ignored, though
  // the pointer is already visible.
  EXPECT_EQ(gm()->selectIndex(), 2);
  EXPECT_TRUE(stick->selectObj->activeSelf());
  game.Drag(kLeftStick, 0, -0.1f);
  EXPECT_EQ(gm()->selectIndex(), 1);
  EXPECT_EQ(stick->litSector(), 1);
  // The pointer turns to -55 minus the angle; straight down is 90, which gives -145.
  EXPECT_NEAR(stick->selectObj->transform().localRotation, -55.0f - 90.0f, 1e-3f);

  const float r = 160 * 3.14159265f / 180;  // a = 160: 20 degrees below leftward
  game.Drag(kLeftStick, std::cos(r), -std::sin(r));
  EXPECT_EQ(gm()->selectIndex(), 0);
  // Two radii out still selects by direction: straight up is 270, sector 2.
  game.Drag(kLeftStick, 0, 2);  // beyond the rim, straight up
  EXPECT_EQ(gm()->selectIndex(), 2);
  game.Drag(kLeftStick, 1, 0);
  EXPECT_EQ(gm()->selectIndex(), 1);
  EXPECT_EQ(gm()->player->index, 1);

  // Releasing keeps the colour and its highlight, hides the pointer.
  game.Release(kLeftStick);
  EXPECT_EQ(gm()->selectIndex(), 1);
  EXPECT_EQ(stick->litSector(), 1);
  EXPECT_FALSE(stick->selectObj->activeSelf());
  EXPECT_EQ(stick->handle->anchoredPosition, (Vec2{0, 0}));
}

TEST_F(RunTest, JoystickSectorsTakeTheColourSetColours) {
  // Three unequal ids, none equal to its own position, so using a sector number directly as a
  // colour id would show up: sector 1 must look up setting 7.
  dm()->color3 = {5, 7, 9};
  StartRun();
  for (int i = 0; i < 3; ++i) {
    Image* light = gm()->leftJoystick->images[static_cast<size_t>(i)];
    const Color want = ColorManager::Instance()->GetColorSetting(dm()->color3[static_cast<size_t>(i)]).joystickColor;
    EXPECT_EQ(light->color, want);
    auto* base = light->gameObject()->parent()->GetComponent<Image>();
    EXPECT_EQ(base->color.r, want.r);
    EXPECT_FLOAT_EQ(base->color.a, 0.55f);  // the base keeps its own alpha
  }
  // A tile's index is a position in color3, not a colour id: index 2 takes the tile colour of
  // setting 9.
  for (TileObject* t : gm()->queseTiles)
    EXPECT_EQ(t->originalColor, ColorManager::Instance()->GetColorSetting(dm()->color3[static_cast<size_t>(t->index)]).tileColor);
}

TEST_F(RunTest, FeverButtonWithoutTicketsOffersTheAd) {
  dm()->feverTicket(0);
  StartRun();
  nlohmann::json hud = game.State()["hud"];
  EXPECT_TRUE(hud["feverAd"]);
  EXPECT_TRUE(hud["feverTicket"].is_null());
  gm()->gameUI->OnClickFever();
  EXPECT_FALSE(game.State()["hud"]["help"]);
  EXPECT_FALSE(gm()->isFeverMode);  // nothing until the ad reports
  // The ad's two outcomes are called by hand: failure leaves the fever off, success starts it and
  // counts for the mission without taking the ticket count below 0.
  gm()->gameUI->AdFeverFail();
  EXPECT_FALSE(gm()->isFeverMode);
  gm()->gameUI->AdFeverSuccess();
  EXPECT_TRUE(gm()->isFeverMode);
  EXPECT_EQ(dm()->feverTicket(), 0);
  EXPECT_EQ(dm()->missionFever(), 1);
}

TEST_F(RunTest, FeverButtonWithTicketsUsesOne) {
  dm()->feverTicket(3);
  StartRun();
  nlohmann::json hud = game.State()["hud"];
  EXPECT_FALSE(hud["feverAd"]);
  EXPECT_EQ(hud["feverTicket"], "x3");
  ASSERT_TRUE(game.Click("Canvas/HUD/FeverButton"));
  EXPECT_EQ(dm()->feverTicket(), 2);
  EXPECT_TRUE(gm()->isFeverMode);
  EXPECT_EQ(dm()->missionFever(), 1);
  // Used before the first step, the button stays for its animation.
  StepRight();
  EXPECT_TRUE(game.State()["hud"]["fever"]);
}

TEST_F(RunTest, FeverButtonServesOncePerRunAndLeavesAfterItsAnimation) {
  dm()->feverTicket(3);
  StartRun();
  ASSERT_TRUE(game.Click("Canvas/HUD/FeverButton"));
  // A second press while the fever runs spends nothing and starts no
  // second timer (two timers would end the fever at half its length).
  gm()->gameUI->OnClickFever();
  EXPECT_EQ(dm()->feverTicket(), 2);
  EXPECT_EQ(dm()->missionFever(), 1);
  game.Advance(0.6f);
  EXPECT_FALSE(game.State()["hud"]["fever"]) << "gone once its animation has played";
  StepRight();
  AdvanceStepping(6.0f);
  EXPECT_TRUE(gm()->isFeverMode);
  // 6 s of stepping out of 10 leaves 0.4. The 0.6 s before the first step is not counted, or the
  // gauge would read 0.34, outside the tolerance.
  EXPECT_NEAR(gm()->feverGauge->value(), 0.4f, 0.01f);
  AdvanceStepping(4.1f);
  EXPECT_FALSE(gm()->isFeverMode);
  // The next run offers the button again, and it serves again.
  ASSERT_TRUE(game.Click("Canvas/HUD/PauseButton"));
  ASSERT_TRUE(game.Click("Canvas/PausePopup/Panel/LobbyButton"));
  StartRun();
  EXPECT_TRUE(game.State()["hud"]["fever"]);
  ASSERT_TRUE(game.Click("Canvas/HUD/FeverButton"));
  // Three tickets, one spent in each run: 3, 2, 1.
  EXPECT_EQ(dm()->feverTicket(), 1);
  EXPECT_TRUE(gm()->isFeverMode);
}

TEST_F(RunTest, FeverButtonStaysWhenNoAdCanBeShown) {
  dm()->feverTicket(0);
  StartRun();
  // Both lines are needed: one stops new ads from filling, the other drops the ad already loaded,
  // which could still be shown.
  services.ads().settings().scriptedFill = false;
  AdsManager::Instance()->rewardedAd.reset();  // the loaded one is gone
  gm()->gameUI->OnClickFever();
  game.Advance(0.6f);
  EXPECT_TRUE(game.State()["hud"]["fever"]) << "no ad was shown: the player may try again";
  EXPECT_FALSE(gm()->gameUI->isFeverItemUse);
}

TEST_F(RunTest, FirstStepHidesHelpAndTheFeverButton) {
  StartRun();
  EXPECT_TRUE(game.State()["hud"]["help"]);
  ASSERT_TRUE(game.Click("Canvas/HUD/Left/JumpButton"));
  nlohmann::json hud = game.State()["hud"];
  EXPECT_FALSE(hud["help"]);
  EXPECT_FALSE(hud["fever"]);
  EXPECT_EQ(gm()->playerIndex, 1);
}

TEST_F(RunTest, ControlLayoutFollowsTheJoystickSetting) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "default");
    GameHarness fresh;
    // Written before Start is clicked, since the layout is checked once the run is up.
    DataManager::Instance()->isJoystick(swapped);
    ASSERT_TRUE(fresh.Click("Canvas/Lobby/StartButton"));
    fresh.Advance(1.5f);
    nlohmann::json hud = fresh.State()["hud"];
    EXPECT_EQ(hud["layout"], swapped ? "right" : "left");
    EXPECT_EQ(fresh.Find("Canvas/HUD/Left")->activeSelf(), !swapped);
    EXPECT_EQ(fresh.Find("Canvas/HUD/Right")->activeSelf(), swapped);
    const std::string jump = Localization::Get().GetTranslation("help_jump");
    const std::string color = Localization::Get().GetTranslation("help_color");
    // The two help labels trade texts when the layout is mirrored.
    EXPECT_EQ(hud["helpJump"], swapped ? color : jump);
    EXPECT_EQ(hud["helpColor"], swapped ? jump : color);
    // The shown layout's joystick works.
    fresh.Drag(swapped ? kRightStick : kLeftStick, -1, 0);
    // Leftward is sector 0, while a run begins on 2, so the drag must have reached the visible
    // stick.
    EXPECT_EQ(GameManager::Instance()->selectIndex(), 0);
  }
}

TEST_F(RunTest, ScoreLabelFollowsTheKindOfTileStepped) {
  StartRun();
  EXPECT_FALSE(gm()->gameUI->textScore->gameObject()->activeSelf());
  // Thirty right steps bring on a fever without a ticket; step 31 is the first taken inside it,
  // hence the fever gradient and the text "31".
  StepsRight(30);
  ASSERT_TRUE(gm()->isFeverMode);
  StepRight();
  EXPECT_EQ(gm()->gameUI->textScore->gradientPreset, "ScoreFever");
  EXPECT_TRUE(gm()->gameUI->isFeverScore);
  EXPECT_EQ(gm()->gameUI->textScore->text, "31");
}

}  // namespace
}  // namespace chroma::testing
