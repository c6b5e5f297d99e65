// A run played in the game is recorded as the run core takes it: its record
// replays to the outcome the game showed and paid, the F key leaves only
// ordinary colours and steps in it, a blocking wait takes no input and no
// game time, and the replay player plays a record back with the run's own
// screens without paying anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/Time.h"
#include "game/platform/headless/HeadlessServices.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/ResultPopup.h"
#include "game/run/TileObject.h"
#include "runcore/RunCore.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using runcore::InputKind;

GameManager* Gm() { return GameManager::Instance(); }
int FrontColour() { return Gm()->FrontColour(); }

void StartRun(GameHarness& game) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
}
// A step with the front tile's colour by the F key (its frame included).
void StepsByF(GameHarness& game, int n) {
  for (int i = 0; i < n; ++i) game.Key(KeyCode::F);
}
// F steps a third of a second apart until no fever is in force and the
// front tile wants its own colour.
void LeaveFever(GameHarness& game) {
  for (int guard = 0; guard < 80 && (Gm()->isFeverMode || Gm()->queseTiles.front()->isFeverTile()); ++guard) {
    game.Key(KeyCode::F);
    game.Frames(19);
  }
  ASSERT_FALSE(Gm()->queseTiles.front()->isFeverTile());
}
// A wrong colour on the wheel, then the jump key.
void StepWrong(GameHarness& game) {
  Gm()->OnSelectIndex((FrontColour() + 1) % 3);
  game.Key(KeyCode::Space);
}
// A rewarded ad shown to its end and closed, then its second of "Loading…".
void WatchAd(GameHarness& game) {
  HouseAdNetwork& ads = game.services().ads();
  game.Frames(1);
  ASSERT_TRUE(ads.HasOverlay());
  ads.FinishCountdown();
  game.Frames(1);
  if (ads.HasOverlay()) ads.PressClose();
  game.Advance(1.2f);
}
// The result shown: the continue answered or declined, a new best score's
// answer in.
std::string ResultScore(GameHarness& game) {
  game.Frames(3);
  const nlohmann::json s = game.State();
  EXPECT_EQ(s["screens"].back(), "ResultPopup") << s["screens"];
  return s["runPopups"]["result"]["score"].get<std::string>();
}

std::vector<runcore::RunInput> Inputs() {
  auto record = runcore::DecodeRecord(Gm()->lastRunRecord());
  EXPECT_TRUE(record) << record.error().Message();
  return record ? record.value().inputs : std::vector<runcore::RunInput>{};
}

TEST(RunRecordTest, APlayedRunReplaysToWhatTheGameShowedAndPaid) {
  const struct {
    const char* name;
    unsigned seed;
    bool adFree;
    bool feverByAd;
    bool continueByAd;  // else with coins
    bool dieOfHp;       // the second death by HP, else a wrong colour
  } cases[] = {
      {"ticket fever, coins continue, wrong colour", 5, false, false, false, false},
      {"ad fever, ad continue, HP runs out, ad-free", 6, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game(c.seed);
    DataManager* dm = DataManager::Instance();
    dm->coin(60);
    dm->feverTicket(c.feverByAd ? 0 : 1);
    dm->isAdRemove = c.adFree;
    StartRun(game);
    ASSERT_TRUE(game.Click("Canvas/HUD/FeverButton"));
    if (c.feverByAd) WatchAd(game);
    ASSERT_TRUE(Gm()->isFeverMode);
    StepsByF(game, 40);
    LeaveFever(game);
    StepWrong(game);
    game.Advance(1.1f);
    if (c.continueByAd) {
      ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/AdButton"));
      WatchAd(game);
    } else {
      ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/CoinButton"));
    }
    ASSERT_EQ(Gm()->currentGameState, eGameState::GameReady);
    StepsByF(game, 12);
    LeaveFever(game);
    if (c.dieOfHp) {
      game.Advance(12.0f);
    } else {
      StepWrong(game);
      game.Advance(1.1f);
    }
    const std::string shown = ResultScore(game);
    const int runCoins = Gm()->coin;
    ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));

    ASSERT_TRUE(Gm()->hasLastRun());
    const runcore::RunOutcome& live = Gm()->lastRunOutcome();
    EXPECT_EQ(std::to_string(live.score), shown);
    EXPECT_EQ(live.coins, runCoins);
    EXPECT_EQ(dm->coin(), (c.continueByAd ? 60 : 0) + runCoins) << "what the result paid";
    EXPECT_EQ(live.missions, (runcore::MissionCounts{.play = 1, .score = live.score, .fever = 1}));
    EXPECT_EQ(dm->missionPlay(), 1);
    EXPECT_EQ(dm->missionFever(), 1);
    EXPECT_EQ(live.continueUsed, c.continueByAd ? runcore::ContinueKind::Ad : runcore::ContinueKind::Coins);
    EXPECT_EQ(live.itemFever, c.feverByAd ? runcore::ItemFeverKind::Ad : runcore::ItemFeverKind::Ticket);
    EXPECT_EQ(Gm()->lastRunSetup().adFree, c.adFree);

    auto replayed = runcore::Replay(Gm()->lastRunSetup(), std::span<const uint8_t>(Gm()->lastRunRecord()));
    ASSERT_TRUE(replayed) << replayed.error().Message();
    EXPECT_EQ(replayed.value(), live);
  }
}

// F picks the front tile's colour and jumps: in the record that is the
// colour choice and the step it amounts to, nothing else.
TEST(RunRecordTest, TheFKeyIsRecordedAsTheColourAndTheStepItAmountsTo) {
  GameHarness game(7);
  StartRun(game);
  int changes = 0;
  int selected = Gm()->selectIndex();
  for (int i = 0; i < 8; ++i) {
    changes += FrontColour() != selected;
    selected = FrontColour();
    game.Key(KeyCode::F);
  }
  StepWrong(game);
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  ResultScore(game);
  const auto inputs = Inputs();
  int steps = 0, selects = 0;
  for (const auto& in : inputs) {
    ASSERT_TRUE(in.kind == InputKind::Step || in.kind == InputKind::Select || in.kind == InputKind::Decline)
        << runcore::InputKindName(in.kind);
    steps += in.kind == InputKind::Step;
    selects += in.kind == InputKind::Select;
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(selects, changes + 1) << "one choice a change of colour, and the wrong one";
  EXPECT_EQ(inputs.back().kind, InputKind::Decline);
  EXPECT_EQ(Gm()->lastRunOutcome().score, 8);
  EXPECT_FALSE(Gm()->lastRunForced());
}

// GameOver from outside (the driver's) is no input: the run is marked, and
// its record does not replay; a run ended by play is not marked.
TEST(RunRecordTest, ARunEndedByGameOverIsMarkedAndItsRecordDoesNotReplay) {
  GameHarness game(4);
  StartRun(game);
  StepsByF(game, 3);
  Gm()->GameOver();
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  ResultScore(game);
  ASSERT_TRUE(Gm()->hasLastRun());
  EXPECT_TRUE(Gm()->lastRunForced());
  auto replayed = runcore::Replay(Gm()->lastRunSetup(), std::span<const uint8_t>(Gm()->lastRunRecord()));
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error().code, runcore::RecordErrorCode::InputRefused) << replayed.error().Message();
}

// Seed 3: the fever bought with an ad, and taps while the ad and its
// "Loading…" are up. The taps take no step and no colour, the run's clock
// stands still, and the fever starts when the run resumes.
TEST(RunRecordTest, InputDuringABlockingWaitIsIgnoredAndTheAdsFeverStartsAfterIt) {
  GameHarness game(3);
  DataManager::Instance()->feverTicket(0);
  StartRun(game);
  const uint32_t before = Gm()->core().tick();
  ASSERT_TRUE(game.Click("Canvas/HUD/FeverButton"));
  game.Frames(1);
  HouseAdNetwork& ads = game.services().ads();
  ASSERT_TRUE(ads.HasOverlay());
  auto tapWrong = [&] {
    const int wrong = (FrontColour() + 1) % 3;
    Gm()->OnSelectIndex(wrong);
    Gm()->OnClickUp(wrong);
    game.Drag("Canvas/HUD/Left/ColorJoystick", 0, -1);
    game.Release("Canvas/HUD/Left/ColorJoystick");
    game.Key(KeyCode::Space);
    game.Key(KeyCode::F);
  };
  tapWrong();
  ads.FinishCountdown();
  game.Frames(1);
  if (ads.HasOverlay()) ads.PressClose();
  game.Frames(2);
  ASSERT_EQ(game.State()["screens"].back(), "ServerIndicatorPopup") << "the ad's second of loading";
  tapWrong();
  EXPECT_EQ(Gm()->playerIndex, 0) << "no step while waiting";
  EXPECT_EQ(Gm()->selectIndex(), 2) << "no colour while waiting";
  EXPECT_EQ(Gm()->currentGameState, eGameState::GameReady);
  EXPECT_LE(Gm()->core().tick(), before + 2) << "a wait is no game time";
  game.Advance(1.2f);

  EXPECT_TRUE(Gm()->isFeverMode) << "the fever starts when the run resumes";
  EXPECT_TRUE(game.State()["screens"].empty()) << game.State()["screens"];
  EXPECT_EQ(Gm()->currentGameState, eGameState::GameReady);
  // Any colour goes now.
  Gm()->OnClickUp((FrontColour() + 1) % 3);
  EXPECT_EQ(Gm()->currentGameState, eGameState::GameIng);
  EXPECT_EQ(Gm()->score, 1);
  EXPECT_EQ(Gm()->core().itemFever(), runcore::ItemFeverKind::Ad);
}

// A replay plays with the run's screens, answers the continue popup itself,
// takes no input meanwhile, ends on the result and goes back to the lobby
// without paying anything or counting a mission.
TEST(RunRecordTest, TheReplayPlayerPlaysARecordBackAtSpeedOneAndFour) {
  GameHarness game(9);
  DataManager* dm = DataManager::Instance();
  dm->coin(60);
  StartRun(game);
  StepsByF(game, 25);
  StepWrong(game);
  game.Advance(1.1f);
  ASSERT_TRUE(game.Click("Canvas/ContinuePopup/Panel/CoinButton"));
  StepsByF(game, 10);
  StepWrong(game);
  game.Advance(1.1f);
  ResultScore(game);
  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  game.Frames(2);
  const runcore::RunOutcome live = Gm()->lastRunOutcome();
  const std::vector<uint8_t> record = Gm()->lastRunRecord();
  const runcore::RunSetup setup = Gm()->lastRunSetup();

  for (const int speed : {1, 4}) {
    SCOPED_TRACE(speed);
    const int coins = dm->coin();
    const int plays = dm->missionPlay();
    const int best = static_cast<int32_t>(dm->score);
    std::string why;
    ASSERT_TRUE(Gm()->PlayReplay(setup, record, speed, &why)) << why;
    EXPECT_FALSE(Gm()->PlayReplay(setup, record, speed, &why)) << "one at a time";
    EXPECT_FLOAT_EQ(Time::timeScale(), static_cast<float>(speed));
    game.Frames(2);
    // The player's input does nothing to it.
    const int stepped = Gm()->playerIndex;
    Gm()->OnClickUp((FrontColour() + 1) % 3);
    game.Key(KeyCode::Space);
    EXPECT_EQ(Gm()->currentGameState, eGameState::GameReady);
    EXPECT_EQ(Gm()->playerIndex, stepped);

    bool sawContinue = false;
    int frames = 0;
    // Game time runs `speed` times as fast: the run's own time in frames.
    const int most = static_cast<int>(live.endTick) / speed + 600;
    while (frames++ < most && !(ResultPopup::HasInstance() && ResultPopup::Instance()->gameObject()->activeSelf())) {
      game.Frames(1);
      sawContinue |= ContinuePopup::HasInstance() && ContinuePopup::Instance()->gameObject()->activeSelf();
    }
    ASSERT_TRUE(ResultPopup::Instance()->isReplayResult());
    EXPECT_TRUE(sawContinue) << "the continue popup opened and the record answered it";
    EXPECT_EQ(Gm()->score, live.score);
    EXPECT_EQ(Gm()->coin, live.coins);
    EXPECT_EQ(Gm()->core().outcome(), live);
    EXPECT_EQ(game.State()["runPopups"]["result"]["score"], std::to_string(live.score));
    ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
    game.Frames(3);
    EXPECT_TRUE(game.State()["lobby"]["shown"]);
    EXPECT_FALSE(Gm()->isReplaying());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(dm->coin(), coins) << "a replay pays nothing";
    EXPECT_EQ(dm->missionPlay(), plays) << "nor counts a play";
    EXPECT_EQ(static_cast<int32_t>(dm->score), best);
    EXPECT_EQ(Gm()->lastRunRecord(), record) << "the last run is still the played one";
  }

  // A record that does not replay is refused before anything shows.
  std::vector<uint8_t> forged = record;
  forged[forged.size() - 2] ^= 0x10;
  std::string why;
  EXPECT_FALSE(Gm()->PlayReplay(setup, forged, 1, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(Gm()->PlayReplay(setup, record, 2, &why)) << why;
  EXPECT_FALSE(Gm()->isReplaying());
}

}  // namespace
}  // namespace chroma::testing
