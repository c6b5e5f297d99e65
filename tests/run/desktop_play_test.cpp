// Playing at a desktop on the booted game: the colour keys light the wheel's
// sector and pick the colour the jump uses, and the app going to the
// background (a window losing the focus) pauses a run in play but leaves the
// lobby and the popups over a run alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/Time.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/PausePopup.h"
#include "game/run/TileObject.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

void StartRun(GameHarness& game) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
}

TEST(DesktopPlayTest, TheColourKeysPickTheSectorTheyNameAndTheJumpUsesIt) {
  GameHarness game;
  StartRun(game);
  struct Case {
    KeyCode key;
    int index;
  };
  // 1/2/3 by number; the arrows point at the wheel's sectors (colour 0 on
  // the left, 1 below right, 2 above right).
  const Case cases[] = {{KeyCode::Alpha2, 1}, {KeyCode::Alpha1, 0}, {KeyCode::Alpha3, 2},
                        {KeyCode::Left, 0},   {KeyCode::Down, 1},   {KeyCode::Up, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    game.Key(c.key);
    const nlohmann::json s = game.State();
    EXPECT_EQ(s["run"]["selectIndex"], c.index);
    EXPECT_EQ(s["hud"]["joystickSector"], c.index);
  }

  // The key of the front tile's colour, then Space: a right step.
  GameManager* gm = GameManager::Instance();
  const int front = gm->queseTiles.front()->index;
  const KeyCode keys[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3};
  game.Key(keys[front]);
  game.Key(KeyCode::Space);
  EXPECT_EQ(gm->score, 1);
  EXPECT_EQ(gm->currentGameState, eGameState::GameIng);

  // A paused run takes no colour from the keys.
  gm->OnClickPause();
  game.Key(keys[(front + 1) % 3]);
  EXPECT_EQ(game.State()["run"]["selectIndex"], front);
}

TEST(DesktopPlayTest, LosingTheFocusPausesARunInPlayAndNothingElse) {
  GameHarness game;
  Engine& engine = Engine::Get();

  // In the lobby: nothing opens.
  engine.SetApplicationPause(true);
  game.Frames(2);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array());
  engine.SetApplicationPause(false);

  // During a run: the pause popup, the clock stopped, and coming back
  // leaves it to the player to go on.
  StartRun(game);
  GameManager* gm = GameManager::Instance();
  gm->OnClickUp(gm->queseTiles.front()->index);
  game.Frames(1);
  engine.SetApplicationPause(true);
  game.Frames(2);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
  EXPECT_EQ(Time::timeScale(), 0);
  engine.SetApplicationPause(false);
  game.Frames(2);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
  PausePopup::Instance()->Close();
  EXPECT_EQ(Time::timeScale(), 1);

  // A second loss of focus during the first moment of another run: the
  // transition ends first, as for the back key.
  gm->OnReset();
  game.Frames(2);
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Frames(10);
  engine.SetApplicationPause(true);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
  engine.SetApplicationPause(false);
  PausePopup::Instance()->Close();
  game.Advance(1.5f);

  // With the continue popup over the run: that popup stays on top alone.
  gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
  game.Advance(1.1f);
  ASSERT_EQ(game.State()["screens"], nlohmann::json::array({"ContinuePopup"}));
  engine.SetApplicationPause(true);
  game.Frames(1);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ContinuePopup"}));
  engine.SetApplicationPause(false);
}

}  // namespace
}  // namespace chroma::testing
