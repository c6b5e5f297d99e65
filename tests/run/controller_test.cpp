// The run controller: start, steps, HP, fever, death, continue, reset.
#include <nlohmann/json.hpp>

#include "game/ads/RewardConfirmPopup.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Time.h"
#include "game/data/ColorManager.h"
#include "game/run/ContinuePopup.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PlayerObject.h"
#include "game/run/ResultPopup.h"
#include "game/screens/LobbyUI.h"
#include "runcore/RunCore.h"
#include "tests/run/RunFixture.h"

namespace chroma::testing {
namespace {

// The click builds the column at once, while the lobby is still on screen. The lobby and the HUD
// change places under the ChangedUI overlay by 0.61 s, and the overlay is gone by 1.42 s, which is
// why the fixture's StartRun waits 1.5 s.
TEST_F(RunTest, StartSetsUpTheRunAndSwapsTheLobbyForTheHud) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  EXPECT_EQ(gm()->currentGameState, eGameState::GameReady);
  EXPECT_FLOAT_EQ(gm()->hpValue(), 0.5f);
  EXPECT_EQ(gm()->selectIndex(), 2);
  ASSERT_EQ(gm()->queseTiles.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(gm()->queseTiles[static_cast<size_t>(i)]->tileIndex, i);
    // Tiles stand 0.9 apart starting from height 0, so tile 9 is at 8.1.
    EXPECT_FLOAT_EQ(gm()->queseTiles[static_cast<size_t>(i)]->gameObject()->position().y, i * 0.9f);
  }
  EXPECT_TRUE(gm()->ChangedUI->activeSelf());
  EXPECT_TRUE(gm()->LobbyUI->gameObject()->activeSelf());
  game.Advance(0.61f);
  EXPECT_FALSE(gm()->LobbyUI->gameObject()->activeSelf());
  EXPECT_TRUE(gm()->gameUI->gameObject()->activeSelf());
  EXPECT_TRUE(gm()->ChangedUI->activeSelf());
  game.Advance(0.81f);
  EXPECT_FALSE(gm()->ChangedUI->activeSelf());
  // No drain before the first step.
  EXPECT_FLOAT_EQ(gm()->hpValue(), 0.5f);
}

// The rate is 0.10 below 150 points, then 0.12, rising by 0.02 for each further 50 points up to
// 0.40 at 850. For 800 points: (800 - 150) / 50 = 13 steps, and 0.12 + 13 * 0.02 = 0.38. The cases
// sit on both sides of the thresholds.
TEST_F(RunTest, DrainRateFollowsTheScoreTable) {
  const struct {
    int score;
    float rate;
  } cases[] = {{0, 0.10f}, {99, 0.10f}, {149, 0.10f}, {150, 0.12f}, {199, 0.12f}, {200, 0.14f},
               {800, 0.38f}, {849, 0.38f}, {850, 0.40f}, {10000, 0.40f}};
  for (const auto& c : cases) EXPECT_NEAR(GameManager::DrainRate(c.score), c.rate, 1e-6f) << "score " << c.score;
}

TEST_F(RunTest, HpDrainsOnlyWhileInProgressAndEmptyHpEndsTheRun) {
  StartRun();
  game.Advance(1.0f);
  EXPECT_FLOAT_EQ(gm()->hpValue(), 0.5f) << "no drain before the first step";
  StepRight();
  ASSERT_EQ(gm()->currentGameState, eGameState::GameIng);
  EXPECT_FLOAT_EQ(gm()->hpValue(), 0.6f);
  game.Advance(1.0f);
  EXPECT_NEAR(gm()->hpValue(), 0.5f, 0.002f);
  EXPECT_FLOAT_EQ(gm()->hp->value(), gm()->hpValue()) << "the gauge shows the run's HP";
  game.Advance(4.9f);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameIng);
  game.Advance(0.2f);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  EXPECT_FLOAT_EQ(gm()->hpValue(), 0.0f);
  // No wrong step: the avatar did not play its death.
  EXPECT_NE(gm()->player->animator->lastTrigger(), "Dead");
}

TEST_F(RunTest, CorrectStepAddsHpClampedToOne) {
  StartRun();
  // 0.5, then 0.1 a step less a tick's drain between steps: the sixth
  // step would pass 1.
  for (int i = 0; i < 5; ++i) {
    StepRight();
    game.Frames(1);
  }
  EXPECT_GT(gm()->hpValue(), 0.95f);
  StepRight();
  EXPECT_FLOAT_EQ(gm()->hpValue(), 1.0f);
  EXPECT_EQ(gm()->score, 6);
  EXPECT_EQ(gm()->playerIndex, 6);
  EXPECT_EQ(gm()->tileIndex, 16);
  EXPECT_EQ(gm()->queseTiles.size(), 10u);
}

TEST_F(RunTest, FirstTapIsAFullStepAndMovesTheAvatarUp) {
  StartRun();
  // Taken before the step, since Front() names tile 1 afterwards.
  TileObject* first = Front();
  StepRight();
  EXPECT_EQ(gm()->currentGameState, eGameState::GameIng);
  EXPECT_FALSE(first->isInit);
  EXPECT_EQ(Front()->tileIndex, 1);
  game.Advance(0.1f);
  // The avatar has arrived on tile 0, standing 0.1 below that tile's height of 0.
  EXPECT_NEAR(gm()->player->gameObject()->position().y, 0.0f - 0.1f, 1e-5f);
  // The leaving animation returns the tile to the pool.
  game.Advance(0.5f);
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_EQ(ObjectPoolManager::Instance()->StoredCount("Tile"), 1);
}

TEST_F(RunTest, WrongColourEndsTheRunWithoutScoring) {
  StartRun();
  StepsRight(3);
  const float hp = gm()->hpValue();
  // The call is made for its side effect: it empties the log, so the clips read after the wrong
  // step belong to that step.
  SoundsPlayed();
  TileObject* tile = Front();
  StepWrong();
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  // The wrong step still moves the avatar: three right steps and one wrong make 4, while score and
  // feverScore stay at 3 and HP gets neither a bonus nor a penalty.
  EXPECT_EQ(gm()->playerIndex, 4);
  EXPECT_EQ(gm()->score, 3);
  EXPECT_EQ(gm()->feverScore, 3);
  EXPECT_FLOAT_EQ(gm()->hpValue(), hp);
  EXPECT_FALSE(tile->isInit);
  EXPECT_EQ(gm()->player->animator->lastTrigger(), "Dead");
  EXPECT_TRUE(Has(SoundsPlayed(), "dead"));

  // Steps and pause are refused until the continue decision.
  gm()->OnClickUp(0);
  gm()->OnClickUp(1);
  gm()->OnClickPause();
  EXPECT_EQ(gm()->playerIndex, 4);
  EXPECT_TRUE(game.State()["screens"].empty());
  // The two waits bracket the popup's delay: it is still closed 0.95 s after the death and open by
  // 1.05 s.
  game.Advance(0.95f);
  EXPECT_TRUE(game.State()["screens"].empty());
  game.Advance(0.1f);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ContinuePopup"}));
}

TEST_F(RunTest, ThirtiethStepStartsAFiveSecondFever) {
  StartRun();
  StepsRight(29);
  EXPECT_FALSE(gm()->isFeverMode);
  EXPECT_NEAR(gm()->feverGauge->value(), 29.0f / 30.0f, 1e-6f);
  SoundsPlayed();
  int feverEvents = 0;
  GameEventManager::Instance()->EventFeverMode.Subscribe(&feverEvents, {}, [&](int, bool on) { feverEvents += on; });
  StepRight();
  EXPECT_TRUE(gm()->isFeverMode);
  EXPECT_EQ(feverEvents, 1);
  EXPECT_TRUE(Has(SoundsPlayed(), "feverStart"));
  EXPECT_TRUE(gm()->feverFillRect->gameObject()->activeSelf());
  EXPECT_FALSE(gm()->nonFeverFillRect->gameObject()->activeSelf());
  for (TileObject* t : gm()->queseTiles) EXPECT_TRUE(t->isFeverTile());
  // Fever tiles take any colour and do not count towards the next fever.
  gm()->OnClickUp((Front()->index + 1) % 3);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameIng);
  EXPECT_EQ(gm()->feverScore, 30);
  game.Advance(4.8f);
  EXPECT_TRUE(gm()->isFeverMode);
  game.Advance(0.3f);
  EXPECT_FALSE(gm()->isFeverMode);
  EXPECT_EQ(gm()->feverScore, 0);
  EXPECT_FLOAT_EQ(gm()->feverGauge->value(), 0.0f);
  EXPECT_TRUE(gm()->nonFeverFillRect->gameObject()->activeSelf());
  GameEventManager::Instance()->EventFeverMode.Remove(&feverEvents, {});
}

TEST_F(RunTest, FeverEndKeepsTheNextFourTilesAsFeverTiles) {
  StartRun();
  StepsRight(30);
  ASSERT_TRUE(gm()->isFeverMode);
  game.Advance(5.1f);
  ASSERT_FALSE(gm()->isFeverMode);
  const int next = gm()->playerIndex;
  ASSERT_EQ(Front()->tileIndex, next);
  for (TileObject* t : gm()->queseTiles) {
    EXPECT_EQ(t->isFeverTile(), t->tileIndex <= next + 3) << "tile " << t->tileIndex;
    const Color expected = t->isFeverTile() ? ColorManager::Instance()->feverColor : t->originalColor;
    EXPECT_EQ(t->spriteRenderer->material->GetColor("_Color"), expected) << "tile " << t->tileIndex;
  }
}

TEST_F(RunTest, ItemFeverBeforeTheFirstStepCountsFromTheFirstStep) {
  dm()->feverTicket(3);
  StartRun();
  gm()->gameUI->OnClickFever();
  EXPECT_TRUE(gm()->isFeverMode);
  game.Advance(3.0f);
  EXPECT_FLOAT_EQ(gm()->feverGauge->value(), 1.0f);
  StepRight();
  AdvanceStepping(5.0f);
  EXPECT_NEAR(gm()->feverGauge->value(), 0.5f, 0.01f);
  EXPECT_TRUE(gm()->isFeverMode);
  AdvanceStepping(5.1f);
  EXPECT_FALSE(gm()->isFeverMode);
}

TEST_F(RunTest, CoinTilesPayOneOrTwoWithTheAdFreeEntitlement) {
  for (bool adFree : {false, true}) {
    SCOPED_TRACE(adFree ? "ad-free" : "with ads");
    GameHarness fresh(42);
    DataManager::Instance()->isAdRemove = adFree;
    ASSERT_TRUE(fresh.Click("Canvas/Lobby/StartButton"));
    fresh.Advance(1.5f);
    GameManager* g = GameManager::Instance();
    int lastEvent = -1;
    GameEventManager::Instance()->EventGameCoinUpdate.Subscribe(&lastEvent, {}, [&](int c) { lastEvent = c; });
    // Climb until a coin tile has been taken.
    int guard = 0;
    while (g->coin == 0 && guard++ < 200) {
      TileObject* t = g->queseTiles.front();
      g->OnClickUp(t->index);
    }
    ASSERT_GT(g->coin, 0);
    EXPECT_EQ(g->coin, adFree ? 2 : 1);
    EXPECT_EQ(lastEvent, g->coin);
    EXPECT_EQ(g->gameUI->textCoin->text, std::to_string(g->coin));
    GameEventManager::Instance()->EventGameCoinUpdate.Remove(&lastEvent, {});
  }
}

TEST_F(RunTest, WrongColourOnACoinTileAddsNoCoin) {
  StartRun();
  for (int guard = 0; !(Front()->isCoin && !Front()->isFeverTile()) && guard < 200; ++guard) {
    StepRight();
    game.Frames(1);
  }
  ASSERT_TRUE(Front()->isCoin);
  const int coins = gm()->coin;
  StepWrong();
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  EXPECT_EQ(gm()->coin, coins);
}

// The run core makes the column; the tiles show its colours and coins,
// and tile 99 of a run never carries one.
TEST_F(RunTest, TilesShowTheColumnOfTheRunAndTileNinetyNineHasNoCoin) {
  StartRun();
  bool sawNinetyNine = false;
  for (int step = 0; step < 110; ++step) {
    const runcore::RunCore& core = gm()->core();
    ASSERT_EQ(gm()->queseTiles.size(), static_cast<size_t>(core.waitingCount()));
    for (int i = 0; i < core.waitingCount(); ++i) {
      TileObject* t = gm()->queseTiles[static_cast<size_t>(i)];
      EXPECT_EQ(t->tileIndex, core.waiting(i).index);
      EXPECT_EQ(t->index, core.waiting(i).colour);
      EXPECT_EQ(t->isCoin, core.waiting(i).coin);
      EXPECT_EQ(t->sprtieCoin->gameObject()->activeSelf(), t->isCoin);
      EXPECT_EQ(t->isFeverTile(), core.waiting(i).fever) << "tile " << t->tileIndex;
      if (t->tileIndex == 99) {
        sawNinetyNine = true;
        EXPECT_FALSE(t->isCoin);
      }
    }
    StepRight();
    game.Frames(1);
  }
  EXPECT_TRUE(sawNinetyNine);
}

TEST_F(RunTest, TileWidthFollowsTheHeightAboveTheAvatar) {
  // The width is 3.0 at 1.8 above the avatar and changes by 0.2 per unit of height, narrower above
  // and wider below: 2.8 gives 2.8 and 0.8 gives 3.2.
  EXPECT_FLOAT_EQ(TileObject::Width(1.8f, 0.0f), 3.0f);
  EXPECT_FLOAT_EQ(TileObject::Width(2.8f, 0.0f), 2.8f);
  EXPECT_FLOAT_EQ(TileObject::Width(0.8f, 0.0f), 3.2f);
  StartRun();
  game.Frames(1);
  TileObject* t = gm()->queseTiles[3];
  // The expected width comes from the positions as they are now, so the check does not depend on
  // where the avatar rests. The tile's height stays at 0.8.
  const float expected = TileObject::Width(t->gameObject()->position().y, gm()->player->gameObject()->position().y);
  EXPECT_FLOAT_EQ(t->spriteRenderer->size.x, expected);
  EXPECT_FLOAT_EQ(t->spriteRenderer->size.y, 0.8f);
}

TEST_F(RunTest, PoolHandsOutTheStoredObjectAgain) {
  ObjectPoolManager* pool = ObjectPoolManager::Instance();
  SceneObject* fresh = pool->Get("Tile", {0, 1, 0});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->name(), "Tile");
  pool->Store(fresh);
  EXPECT_FALSE(fresh->activeSelf());
  // A stored object is handed out before a new one is made. It comes back active and at the
  // position asked for, not at the one it was stored with.
  SceneObject* again = pool->Get("Tile", {0, 4.5f, 0});
  EXPECT_EQ(again, fresh);
  EXPECT_TRUE(again->activeSelf());
  EXPECT_FLOAT_EQ(again->position().y, 4.5f);
  EXPECT_EQ(pool->StoredCount("Tile"), 0);
  // A name the pool does not know gives null, so callers have to be ready for it.
  EXPECT_EQ(pool->Get("Missing", {0, 0, 0}), nullptr);
}

TEST_F(RunTest, ContinueForCoinsResumesTheRunOnce) {
  // One coin short of the price of 50.
  dm()->coin(49);
  StartRun();
  StepsRight(5);
  StepWrong();
  game.Advance(1.1f);
  // 49 coins: only the toast, the countdown goes on.
  ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/CoinButton"));
  EXPECT_EQ(game.State()["toast"], "Not enough coins.");
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  dm()->coin(50);
  ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/CoinButton"));
  // The run continues at once; the balance is the backend's answer (this
  // fresh account holds no coins on the backend) a frame later.
  EXPECT_EQ(dm()->coin(), 50);
  game.Frames(1);
  EXPECT_EQ(dm()->coin(), 0);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameReady);
  EXPECT_TRUE(gm()->isRevive);
  EXPECT_FLOAT_EQ(gm()->hpValue(), 1.0f);
  EXPECT_EQ(gm()->score, 5);
  // Five right steps and the wrong one. The tile that ended the run is not asked for again: the
  // revived run goes on from tile 6 with the score still at 5.
  EXPECT_EQ(gm()->playerIndex, 6);
  EXPECT_TRUE(game.State()["screens"].empty());
  // The next tap continues from the next tile.
  EXPECT_EQ(Front()->tileIndex, 6);
  StepRight();
  EXPECT_EQ(gm()->score, 6);
  // The second death goes straight to the result, with the new best score.
  StepWrong();
  // The run was already revived once, so the same wait leads to the result without another
  // continue offer.
  game.Advance(1.1f);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ResultPopup"}));
  EXPECT_EQ(static_cast<int32_t>(dm()->score), 6);
  EXPECT_FALSE(gm()->player->gameObject()->activeSelf());
}

TEST_F(RunTest, ContinueCountdownEndsInTheResult) {
  StartRun();
  StepsRight(2);
  StepWrong();
  game.Advance(1.05f);
  nlohmann::json s = game.State();
  // The popup has only just opened, and its count already reads 6.
  EXPECT_EQ(s["runPopups"]["continue"]["count"], "6");
  game.Advance(7.0f);
  // The count stays on 0 for a while before the popup gives up, so the player sees the zero. The
  // result takes over within the next 1.1 s.
  EXPECT_EQ(game.State()["runPopups"]["continue"]["count"], "0");
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ContinuePopup"}));
  game.Advance(1.1f);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ResultPopup"}));
  EXPECT_EQ(game.State()["runPopups"]["result"]["score"], "2");
}

TEST_F(RunTest, ClosingTheResultPaysCoinsAndReturnsToTheLobby) {
  StartRun();
  const int coins = ClimbToCoins(1);
  const int score = gm()->score;
  StepWrong();
  game.Advance(1.1f);
  // Closing the continue popup (as the back key does) takes the result path:
  // a new best score goes to the backend first, behind the busy indicator.
  ContinuePopup::Instance()->Close();
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"ServerIndicatorPopup"}));
  game.Frames(1);
  ASSERT_EQ(game.State()["screens"], nlohmann::json::array({"ResultPopup"}));
  EXPECT_EQ(dm()->missionPlay(), 1);
  EXPECT_EQ(dm()->missionScore(), score);
  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  EXPECT_EQ(dm()->coin(), coins);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  EXPECT_TRUE(gm()->LobbyUI->gameObject()->activeSelf());
  EXPECT_FALSE(gm()->gameUI->gameObject()->activeSelf());
  EXPECT_TRUE(gm()->queseTiles.empty());
  EXPECT_EQ(gm()->player->gameObject()->position(), GameManager::RESET_POSITION);
  EXPECT_EQ(dynamic_cast<LobbyUI*>(gm()->LobbyUI)->textCoin->text, std::to_string(coins));
  // A second run reuses the pooled tiles.
  const int stored = ObjectPoolManager::Instance()->StoredCount("Tile");
  EXPECT_GE(stored, 10);
  StartRun();
  EXPECT_EQ(ObjectPoolManager::Instance()->StoredCount("Tile"), stored - 10);
  EXPECT_EQ(gm()->coin, 0);
}

TEST_F(RunTest, PauseFreezesTheRunAndTheLobbyButtonAbandonsIt) {
  StartRun();
  StepsRight(4);
  const float hp = gm()->hpValue();
  ASSERT_TRUE(game.Click("Canvas/HUD/PauseButton"));
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
  game.Advance(2.0f);
  // Two seconds would have cost 0.2 HP at the lowest rate; a paused run loses nothing.
  EXPECT_FLOAT_EQ(gm()->hpValue(), hp);
  EXPECT_FALSE(gm()->player->gameObject()->activeSelf());
  ASSERT_TRUE(game.Click("Canvas/PausePopup/Panel/LobbyButton"));
  // The pause stops the clock, so leaving through the lobby button has to start it again. An
  // abandoned run submits no score, counts no play for the missions and pays no coins.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(gm()->LobbyUI->gameObject()->activeSelf());
  EXPECT_EQ(static_cast<int32_t>(dm()->score), 0);
  EXPECT_EQ(dm()->missionPlay(), 0);
  EXPECT_EQ(dm()->coin(), 0);
}

TEST_F(RunTest, BackKeyDuringARunPauses) {
  StartRun();
  StepRight();
  game.Key(KeyCode::Escape);
  EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
  // The same key closes the popup it opened and sets the clock going again.
  game.Key(KeyCode::Escape);
  EXPECT_TRUE(game.State()["screens"].empty());
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

// The back key while an ad covers the game goes to the ad: a full-screen ad
// ignores it until its close button shows, then closes; a rewarded ad closes
// (without its reward). The screen under the ad never sees the key.
TEST_F(RunTest, BackKeyNeverReachesWhatAnAdCovers) {
  const struct {
    const char* name;
    bool rewarded;
    bool countdownOver;
    bool overlayAfter;
  } cases[] = {
      {"interstitial counting down", false, false, true},
      {"interstitial offering its close", false, true, false},
      {"rewarded continue ad", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    ClimbToCoins(1);
    const int coinsBefore = dm()->coin();
    StepWrong();
    game.Advance(1.1f);
    ASSERT_EQ(game.State()["screens"], nlohmann::json::array({"ContinuePopup"}));
    HouseAdNetwork& ads = services.ads();
    if (c.rewarded) {
      ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/AdButton"));
    } else {
      ResultPopup::Instance()->adCount = 2;  // this result is the third
      ContinuePopup::Instance()->Close();
      game.Frames(2);
      ASSERT_EQ(game.State()["screens"].back(), "ResultPopup");
    }
    game.Frames(1);
    ASSERT_TRUE(ads.HasOverlay());
    if (c.countdownOver) ads.FinishCountdown();
    const nlohmann::json screens = game.State()["screens"];
    game.Key(KeyCode::Escape);
    EXPECT_EQ(ads.HasOverlay(), c.overlayAfter);
    EXPECT_EQ(game.State()["screens"], screens) << "the screen under the ad stays";
    EXPECT_EQ(dm()->coin(), coinsBefore) << "no coins paid";
    if (ads.HasOverlay()) ads.FinishCountdown(), ads.PressClose();
    if (c.rewarded) {
      // Left early, the ad pays no continue: the result path follows.
      game.Advance(1.1f);
      EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
      EXPECT_FALSE(gm()->isRevive);
      game.Frames(2);
      EXPECT_EQ(game.State()["screens"].back(), "ResultPopup");
    }
    ResultPopup::Instance()->Close();
    game.Frames(2);
  }
}

// Paused in the first moments of a run, the player sees the popup over the
// HUD, not over the transition's dark overlay; resuming carries on the run.
TEST_F(RunTest, PauseDuringTheTransitionEndsItFirst) {
  // The two moments lie on either side of the swap at about 0.6 s: at 0.1 the lobby is still up,
  // at 0.9 the HUD is already there under the overlay. Pausing has to leave the same screens in
  // both cases.
  for (const float at : {0.1f, 0.9f}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
    game.Advance(at);
    ASSERT_TRUE(gm()->ChangedUI->activeSelf());
    game.Key(KeyCode::Escape);
    EXPECT_EQ(game.State()["screens"], nlohmann::json::array({"PausePopup"}));
    EXPECT_FALSE(gm()->ChangedUI->activeSelf());
    EXPECT_FALSE(gm()->LobbyUI->gameObject()->activeSelf());
    EXPECT_TRUE(gm()->gameUI->gameObject()->activeSelf());
    game.Key(KeyCode::Escape);
    // Long enough for a whole transition, so one that was merely suspended would show its overlay
    // again.
    game.Advance(1.5f);
    EXPECT_FALSE(gm()->ChangedUI->activeSelf()) << "the stopped transition does not come back";
    EXPECT_TRUE(gm()->gameUI->gameObject()->activeSelf());
    StepRight();
    EXPECT_EQ(gm()->score, 1);
    ASSERT_TRUE(game.Click("Canvas/HUD/PauseButton"));
    ASSERT_TRUE(game.Click("Canvas/PausePopup/Panel/LobbyButton"));
  }
}

// Restart reloads the scene; the lobby that comes back is signed in, with
// its start button and the balances of the profile.
TEST_F(RunTest, RestartReturnsToALiveLobby) {
  StartRun();
  const int coins = ClimbToCoins(1);
  StepWrong();
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  game.Frames(2);
  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  game.Frames(2);
  ASSERT_EQ(dm()->coin(), coins);
  gm()->OnClickRestart();
  game.Advance(2.0f);
  ASSERT_NE(gm(), nullptr);
  auto* lobby = dynamic_cast<LobbyUI*>(gm()->LobbyUI);
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->gameObject()->activeSelf());
  EXPECT_TRUE(lobby->btnStart->gameObject()->activeInHierarchy());
  EXPECT_EQ(lobby->textCoin->text, std::to_string(coins));
  EXPECT_EQ(dm()->coin(), coins);
  StartRun();
  EXPECT_EQ(gm()->currentGameState, eGameState::GameReady);
}

// A run's ad fever and ad continue go to the server with their views: the
// server takes the run's record and pays its coins (a record whose ads came
// without their views would be refused, and its coins with it).
TEST_F(RunTest, ARunsRewardedAdsGoWithTheirViewsAndTheServerPaysTheRun) {
  auto& house = dynamic_cast<HouseAdNetwork&>(AdNetwork::Get());
  auto watch = [&] {
    game.Frames(3);  // the view ticket, then the ad
    ASSERT_TRUE(house.HasOverlay());
    house.FinishCountdown();
    game.Frames(1);
    ASSERT_TRUE(house.PressClose());
    game.Advance(1.2f);
    game.Frames(4);  // the completion, then the success callback
  };
  StartRun();
  ASSERT_EQ(dm()->feverTicket(), 0);
  gm()->gameUI->OnClickFever();  // no ticket: the fever is paid with an ad
  watch();
  ASSERT_EQ(gm()->core().itemFever(), runcore::ItemFeverKind::Ad);
  const int coins = ClimbToCoins(1);
  // The fever runs out (a wrong step is no death in it) while the next
  // rewarded ad loads.
  AdvanceStepping(12.0f);
  ASSERT_FALSE(gm()->isFeverMode);
  StepWrong();
  game.Advance(1.1f);
  ASSERT_FALSE(game.State()["screens"].empty());
  ASSERT_EQ(game.State()["screens"].back(), "ContinuePopup");
  ContinuePopup::Instance()->OnClickAd();
  watch();
  ASSERT_EQ(gm()->lastRunAdViews().size(), 0u) << "the run is still on";
  StepWrong();
  game.Advance(1.5f);
  game.Frames(4);
  ASSERT_EQ(gm()->lastRunAdViews().size(), 2u) << "the fever's view and the continue's";
  ASSERT_FALSE(game.State()["screens"].empty());
  if (game.State()["screens"].back() == "ResultPopup") ResultPopup::Instance()->Close();
  game.Frames(4);
  const int paid = gm()->lastRunOutcome().coins;
  ASSERT_GE(paid, coins);
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), paid) << "the server took the run with its ads";
}

// The result's reward ad says what it pays (the run's coins and the
// backend's bonus), and so does the confirmation after it.
TEST_F(RunTest, RewardAdLabelAndConfirmationNameTheRunCoinsAndTheBonus) {
  for (const int wanted : {0, 1}) {
    SCOPED_TRACE(wanted);
    StartRun();
    const int runCoins = wanted ? ClimbToCoins(wanted) : 0;
    StepWrong();
    game.Advance(1.1f);
    ContinuePopup::Instance()->Close();
    game.Frames(2);
    ASSERT_EQ(game.State()["screens"].back(), "ResultPopup");
    const int before = dm()->coin();
    EXPECT_EQ(ResultPopup::Instance()->textRewardAd->text, "+" + std::to_string(runCoins + 50));
    EXPECT_EQ(ResultPopup::Instance()->textRewardAdDetail->text,
              runCoins ? "Watch an ad: " + std::to_string(runCoins) + " run coins + 50 bonus"
                       : std::string("Watch an ad for a bonus of 50"));
    ResultPopup::Instance()->SuccessAd(game.AdView(protocol::AdPlacement::ResultBonus));
    game.Frames(2);
    auto* confirm = RewardConfirmPopup::Instance();
    ASSERT_TRUE(confirm->gameObject()->activeSelf());
    EXPECT_EQ(dm()->coin(), before + runCoins + 50) << "what the backend paid";
    EXPECT_EQ(confirm->textValue->text, "+" + std::to_string(runCoins + 50));
    if (runCoins)
      EXPECT_EQ(confirm->textDetail->text, std::to_string(runCoins) + " run coins + 50 bonus");
    else
      EXPECT_FALSE(confirm->textDetail->gameObject()->activeSelf()) << "no \"0 run coins\"";
    confirm->Close();
    // Any other coin confirmation shows its own amount alone.
    confirm->Open(eItemPriceType::Coin, 50);
    EXPECT_EQ(confirm->textValue->text, "+50");
    EXPECT_FALSE(confirm->textDetail->gameObject()->activeSelf());
    confirm->Close();
  }
}

// With no run coins and no bonus from the backend the ad would pay nothing:
// it is not offered. A bonus alone is offered, and says so.
TEST_F(RunTest, TheResultOffersNoAdThatWouldPayNothing) {
  for (const int bonus : {0, 50}) {
    SCOPED_TRACE(bonus);
    ASSERT_TRUE(dm()->rules.has_value());
    dm()->rules->RewardCoinAdBonus = bonus;
    StartRun();
    StepWrong();
    game.Advance(1.1f);
    ContinuePopup::Instance()->Close();
    game.Frames(2);
    ASSERT_EQ(game.State()["screens"].back(), "ResultPopup");
    ASSERT_EQ(gm()->coin, 0);
    SceneObject* button = ResultPopup::Instance()->textRewardAd->gameObject()->parent();
    EXPECT_EQ(button->activeSelf(), bonus > 0);
    if (bonus) EXPECT_EQ(ResultPopup::Instance()->textRewardAdDetail->text, "Watch an ad for a bonus of 50");
    ResultPopup::Instance()->Close();
    game.Frames(2);
  }
}

TEST_F(RunTest, KeyboardStepsWithSpaceAndTheRightColourWithF) {
  StartRun();
  // F finds the front tile's colour by itself. Twenty steps stay below the 30 that start a fever,
  // in which the wrong colour chosen next would be accepted.
  for (int i = 0; i < 20; ++i) game.Key(KeyCode::F);
  EXPECT_EQ(gm()->score, 20);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameIng);
  // Space steps with the selected colour.
  gm()->OnSelectIndex((Front()->index + 1) % 3);
  game.Key(KeyCode::Space);
  EXPECT_EQ(gm()->currentGameState, eGameState::GameEnd);
  EXPECT_EQ(gm()->score, 20);
}

TEST_F(RunTest, ResultCountsFullScreenAdsAndReviews) {
  StartRun();
  ResultPopup* result = ResultPopup::Instance();
  for (int i = 1; i <= 5; ++i) {
    // Called directly, with no run behind it, so the counters can be followed one result at a
    // time.
    result->SetResult(0, -1);
    EXPECT_EQ(result->adCount, i) << "no full-screen ad has been shown yet";
    EXPECT_EQ(result->reviewCount, i);
    // The qualified call runs the base class's close instead of the result's own, so the popup
    // goes away without the return to the lobby.
    result->BaseUI<void>::Close();
  }
  // An ad reported as shown starts the count towards the next one from 0.
  result->ADCallBack(true);
  EXPECT_EQ(result->adCount, 0);
}

}  // namespace
}  // namespace chroma::testing
