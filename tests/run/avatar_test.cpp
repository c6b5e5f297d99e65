// The avatar's colours, the heart flash, the colour table, fever
// recolouring of the column and the continue popup's ad paths.
#include <nlohmann/json.hpp>

#include "game/ads/AdsManager.h"
#include "game/platform/Localization.h"
#include "game/data/ColorManager.h"
#include "game/run/ContinuePopup.h"
#include "tests/run/RunFixture.h"

namespace chroma::testing {
namespace {

// An index past the end falls back to entry 0 rather than failing, so a stored setting larger than
// the table still gives a colour.
TEST_F(RunTest, ColourSettingBeyondTheTableIsTheFirst) {
  ColorManager* colors = ColorManager::Instance();
  ASSERT_GE(colors->colorSettings.size(), 12u);
  const int n = static_cast<int>(colors->colorSettings.size());
  EXPECT_EQ(colors->GetColorSetting(n).tileColor, colors->colorSettings[0].tileColor);
  // n + 5 tells this fallback from wrapping round: a modulo would give entry 5, whose colour
  // differs from entry 0, as the loop below checks.
  EXPECT_EQ(colors->GetColorSetting(n + 5).tileColor, colors->colorSettings[0].tileColor);
  EXPECT_EQ(colors->GetColorSetting(n - 1).tileColor, colors->colorSettings.back().tileColor);
  // Every tile colour of the table is its own.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      EXPECT_NE(colors->colorSettings[static_cast<size_t>(i)].tileColor,
                colors->colorSettings[static_cast<size_t>(j)].tileColor);
  EXPECT_NE(colors->feverColor, colors->colorSettings[0].tileColor);
}

// A wrong step uses two colours at once: the glow shows what the tile wanted, while the dead
// sprite and its particles keep what the player chose.
TEST_F(RunTest, WrongStepGlowsInTheTileColourThenDiesInTheChosenOne) {
  StartRun();
  PlayerObject* p = gm()->player;
  // Fetched before the step, because even a wrong step uses the tile up and Front() may then be
  // another one.
  TileObject* tile = Front();
  const int wrong = (tile->index + 1) % 3;
  gm()->OnSelectIndex(wrong);
  EXPECT_EQ(p->spriteBody->material->GetColor("_Color"), p->colorSettings[static_cast<size_t>(wrong)].playerColor);
  gm()->OnClickUp(wrong);
  EXPECT_EQ(p->spriteGlowEffects.front()->glowColor, p->colorSettings[static_cast<size_t>(tile->index)].playerColor);
  EXPECT_EQ(p->spriteDead->material->GetColor("_Color"), p->colorSettings[static_cast<size_t>(wrong)].playerColor);
  EXPECT_EQ(p->particleDead->startColor, p->colorSettings[static_cast<size_t>(wrong)].playerColor);
  EXPECT_TRUE(p->spriteDead->gameObject()->activeSelf());
}

TEST_F(RunTest, HeartFlashRestartsAndEndsAfterTheLastStep) {
  StartRun();
  HeartGauge* heart = gm()->heartGauge;
  // The gradient is recognised by its first key alone, so this holds only while upGradient starts
  // in a colour of its own.
  auto isUp = [&] { return heart->gradient->effectGradient.keys.front().color == heart->upGradient.keys.front().color; };
  StepRight();
  EXPECT_TRUE(isUp());
  game.Frames(2);  // 0.033 s
  StepRight();
  game.Frames(2);  // 0.05 s after the first step, 0.033 s after the second
  // Four frames after the first step the flash is still up, yet the check below finds it over four
  // frames after the second: only a restart by the second step explains both.
  EXPECT_TRUE(isUp());
  game.Frames(2);
  EXPECT_FALSE(isUp());
}

TEST_F(RunTest, FeverRecoloursOnlyWaitingTiles) {
  StartRun();
  StepsRight(29);
  TileObject* leaving = Front();
  // Read before the thirtieth step, so a recolouring of the leaving tile would show as a
  // difference.
  const Color own = leaving->originalColor;
  StepRight();  // the thirtieth: the fever starts as this tile leaves
  ASSERT_FALSE(leaving->isInit);
  ASSERT_TRUE(gm()->isFeverMode);
  EXPECT_FALSE(leaving->isFeverTile());
  EXPECT_EQ(leaving->spriteRenderer->material->GetColor("_Color"), own);
  for (TileObject* t : gm()->queseTiles) {
    EXPECT_TRUE(t->isFeverTile());
    EXPECT_TRUE(t->spriteChange->gameObject()->activeSelf());
  }
  // Tiles made during fever are fever tiles from the start.
  StepRight();
  // Each step adds a tile at the back, so after one more step back() is a tile that was not
  // waiting when the fever began.
  EXPECT_TRUE(gm()->queseTiles.back()->isFeverTile());
}

TEST_F(RunTest, ContinueAdDecidesBetweenResumingAndTheResult) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "failed");
    // Each round boots its own game, so neither the run nor the best score of one outcome reaches
    // the other.
    GameHarness fresh;
    GameManager* g = GameManager::Instance();
    ASSERT_TRUE(fresh.Click("Canvas/Lobby/StartButton"));
    fresh.Advance(1.5f);
    // One right step, then a wrong one: the run dies with a score of 1, which the failed round
    // expects as the new best.
    g->OnClickUp(g->queseTiles.front()->index);
    g->OnClickUp((g->queseTiles.front()->index + 1) % 3);
    fresh.Advance(1.1f);
    ContinuePopup* popup = ContinuePopup::Instance();
    ASSERT_TRUE(popup->isCounting());
    // The callbacks are called directly; no ad is played here.
    if (watched)
      popup->AdSuccess();
    else
      popup->AdFailed();
    fresh.Frames(1);  // a new best score waits for the backend's answer
    nlohmann::json s = fresh.State();
    if (watched) {
      EXPECT_TRUE(s["screens"].empty());
      EXPECT_EQ(g->currentGameState, eGameState::GameReady);
      EXPECT_EQ(static_cast<int32_t>(DataManager::Instance()->score), 0);  // nothing submitted
    } else {
      EXPECT_EQ(s["screens"], nlohmann::json::array({"ResultPopup"}));
      EXPECT_EQ(static_cast<int32_t>(DataManager::Instance()->score), 1);
    }
  }
}

TEST_F(RunTest, ScoreEqualToTheBestOpensTheResultWithoutANewBest) {
  // The run below also scores 2. A tie is no new best, so the result opens as soon as the popup
  // closes, with no frame spent waiting for the backend.
  dm()->score = 2;
  dm()->rank = 4;
  StartRun();
  StepsRight(2);
  StepWrong();
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  nlohmann::json s = game.State();
  EXPECT_EQ(s["screens"], nlohmann::json::array({"ResultPopup"}));
  // The stored rank counts from 0 and the popup from 1: 4 is shown as 5.
  EXPECT_EQ(s["runPopups"]["result"]["rank"], "5");
  EXPECT_EQ(static_cast<int32_t>(dm()->score), 2);
}

}  // namespace
}  // namespace chroma::testing

namespace chroma::testing {
namespace {

TEST_F(RunTest, ContinueAdWithNothingToShowKeepsTheCountdown) {
  StartRun();
  StepWrong();
  // The popup opens about a second after the death, so its countdown is already running when
  // `left` is read.
  game.Advance(1.5f);
  ContinuePopup* popup = ContinuePopup::Instance();
  const float left = popup->time;
  // Dropping the loaded ad leaves the button with nothing to show.
  AdsManager::Instance()->rewardedAd.reset();
  ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/AdButton"));
  EXPECT_TRUE(popup->isCounting());
  EXPECT_EQ(game.State()["toast"], Localization::Get().GetTranslation("name_ad_load"));
  game.Advance(1.0f);
  EXPECT_LT(popup->time, left - 0.9f);
  // One second of `left` has already passed, so this overshoots the countdown by about 2.5 s,
  // enough for the popup's last moments at 0 and the change to the result.
  game.Advance(left + 1.5f);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ResultPopup"}));
}

}  // namespace
}  // namespace chroma::testing
