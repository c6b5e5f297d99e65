// Runs played in the headless game against its backend: each plays on the
// seed of a ticket the backend issued, its record reaches the backend with
// the run's score and coins, and the backend's replay of it gives the score,
// the coins and the mission counts the game showed and counted. A run of a
// ticket whose call got no answer is kept and sent once the backend answers.
#include <gtest/gtest.h>

#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/platform/Backend.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/screens/LeaderBoardCell.h"
#include "game/screens/LeaderBoardPopup.h"
#include "protocol/Base64.h"
#include "server/core/RunReplay.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

GameManager* Gm() { return GameManager::Instance(); }
ServerManager* Sm() { return ServerManager::Instance(); }

// Plays a run to its result and closes it: `steps` steps with the front
// tile's colour (the F key), then a wrong one, and the continue declined.
// Fewer than 30 steps, so no fever takes the wrong step.
void PlayRun(GameHarness& game, int steps, bool closeResult = true) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  for (int i = 0; i < steps; ++i) {
    game.Key(KeyCode::F);
    game.Frames(7);
  }
  Gm()->OnSelectIndex((Gm()->FrontColour() + 1) % 3);
  game.Key(KeyCode::Space);
  game.Advance(1.1f);
  BaseUI<ContinuePopup>::Instance()->Close();
  game.Frames(4);
  if (!closeResult) return;
  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  game.Frames(4);
}

// The backend's replay of the player's kept best run.
std::optional<protocol::ReplayResult> KeptBest(GameHarness& game) {
  std::optional<protocol::ReplayResult> out;
  protocol::ReplayRequest ask;
  ask.AccountId = DataManager::Instance()->accountId;
  BackendClient::Get().GetReplay(ask, [&](const protocol::ReplayResult& r) { out = r; }, [](const BackendError&) {});
  game.Frames(3);
  return out;
}

TEST(RunRecordsOnTheServer, RunsPlayedInTheGameReplayOnTheServerToWhatTheGameShowedAndCounted) {
  GameHarness game(7);
  game.Frames(2);
  ASSERT_TRUE(Sm()->hasRunTicket()) << "a ticket is asked for at sign-in";
  int best = 0, coins = DataManager::Instance()->coin();
  for (int steps : {25, 8, 28}) {
    SCOPED_TRACE(steps);
    const uint64_t seed = *Sm()->RunSeed();
    PlayRun(game, steps);
    ASSERT_EQ(Gm()->lastRunSetup().seed, seed) << "the run played on its ticket's seed";
    const runcore::RunOutcome& shown = Gm()->lastRunOutcome();
    ASSERT_TRUE(shown.finished);
    coins += shown.coins;
    best = std::max(best, shown.score);
    EXPECT_EQ(Sm()->pendingRuns(), 1u) << "only the last run is kept, and it owes nothing";
    EXPECT_TRUE(Sm()->hasRunTicket()) << "the next run's ticket";

    // What the backend kept is the game's own record; replayed by the
    // server's core it is worth what the game showed and counted.
    auto kept = KeptBest(game);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Score, best);
    if (shown.score == best) {
      EXPECT_EQ(protocol::DecodeBase64(kept->Record), Gm()->lastRunRecord());
      auto replayed = server::ReplayWithRunCore({seed, kept->AdFree}, *protocol::DecodeBase64(kept->Record));
      ASSERT_TRUE(replayed) << replayed.error().message;
      EXPECT_EQ(replayed->score, shown.score);
      EXPECT_EQ(replayed->coins, shown.coins);
      EXPECT_EQ(replayed->missionPlays, shown.missions.play);
      EXPECT_EQ(replayed->missionScore, shown.missions.score);
      EXPECT_EQ(replayed->missionFevers, shown.missions.fever);
    }
  }
  EXPECT_EQ(DataManager::Instance()->missionPlay(), 3);
  // The balance the backend holds, read back at a new sign-in.
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), coins);
  EXPECT_EQ(static_cast<int>(DataManager::Instance()->score), best);
}

// A backend that stops answering and comes back.
class FlakyBackend final : public IBackendTransport {
 public:
  explicit FlakyBackend(IBackendTransport& real) : real_(real) {}
  void Send(BackendRequest request, Reply reply) override {
    if (down) {
      reply(BackendResponse{0, "", "unreachable"});
      return;
    }
    real_.Send(std::move(request), std::move(reply));
  }
  bool down = false;

 private:
  IBackendTransport& real_;
};

// The in-process backend of a game started on a fixed seed issues the same
// tickets every time, so the same seed and script play the same runs; on
// another seed the tickets differ.
TEST(RunRecordsOnTheServer, AGameOnAFixedSeedGetsTheSameTicketSeedsEveryTime) {
  auto seedsOfTwoRuns = [](unsigned seed) {
    GameHarness game(seed);
    game.Frames(2);
    std::vector<uint64_t> seeds;
    for (int run = 0; run < 2; ++run) {
      EXPECT_TRUE(Sm()->hasRunTicket());
      PlayRun(game, 3);
      seeds.push_back(Gm()->lastRunSetup().seed);
    }
    return seeds;
  };
  const auto first = seedsOfTwoRuns(21);
  EXPECT_NE(first[0], first[1]) << "each ticket has a seed of its own";
  EXPECT_EQ(seedsOfTwoRuns(21), first);
  EXPECT_NE(seedsOfTwoRuns(22), first);
}

TEST(RunRecordsOnTheServer, ARunWithoutAnAnswerIsKeptAndSentWhenTheBackendAnswersAgain) {
  GameHarness game(3);
  game.Frames(2);
  ASSERT_TRUE(Sm()->hasRunTicket());
  IBackendTransport* real = Backend::Get();
  FlakyBackend flaky(*real);
  Backend::Set(&flaky);
  const int before = DataManager::Instance()->coin();
  flaky.down = true;
  // A new best without an answer: the alert, no result (and so no coins
  // claimed), and the score owed to the backend.
  PlayRun(game, 20, false);
  game.Advance(5.0f);  // every try of the call has failed
  const runcore::RunOutcome shown = Gm()->lastRunOutcome();
  ASSERT_GT(shown.score, 0);
  EXPECT_EQ(Sm()->pendingRuns(), 1u);
  EXPECT_TRUE(game.prefs().HasKey(ServerManager::KEY_PENDING_RUNS)) << "kept across a restart too";

  // The next ticket's answer is the backend's return: the run goes then.
  flaky.down = false;
  Sm()->SendStartRun();
  game.Frames(10);
  EXPECT_FALSE(game.prefs().HasKey(ServerManager::KEY_PENDING_RUNS));
  Backend::Set(real);
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(static_cast<int>(DataManager::Instance()->score), shown.score) << "the backend's best";
  EXPECT_EQ(DataManager::Instance()->coin(), before) << "no coins were claimed";
}

// The leaderboard's row of a player whose best run is kept has its watch
// buttons; they close the board and play the run back at their speed.
TEST(RunRecordsOnTheServer, TheLeaderboardsWatchButtonsPlayTheKeptRunAtSpeedOneAndFour) {
  GameHarness game(5);
  game.Frames(2);
  PlayRun(game, 12);
  const std::vector<uint8_t> record = Gm()->lastRunRecord();
  for (int speed : {1, 4}) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(game.Click("Canvas/Lobby/Menu/LeaderBoardButton"));
    game.Frames(3);
    auto cells = LeaderBoardPopup::Instance()->scrollView->shownCells();
    ASSERT_FALSE(cells.empty());
    auto* cell = cells.at(0)->GetComponent<LeaderBoardCell>();
    ASSERT_FALSE(cell->runId.empty());
    ASSERT_TRUE(cell->objWatch->activeSelf());
    (speed == 1 ? cell->buttonWatch : cell->buttonWatchFast)->onClick.Invoke();
    game.Frames(3);
    EXPECT_TRUE(Gm()->isReplaying());
    EXPECT_EQ(Gm()->replaySpeed(), speed);
    EXPECT_EQ(Gm()->runSeed(), Gm()->lastRunSetup().seed);
    // Played to its end, the replay pays nothing and returns to the lobby.
    for (int i = 0; i < 60 * 20 && Gm()->isReplaying(); ++i) game.Frames(1);
    EXPECT_EQ(Gm()->lastRunRecord(), record) << "a replay is not a run of the player's";
    if (game.Find("Canvas/ResultPopup/Panel/CloseButton")) game.Click("Canvas/ResultPopup/Panel/CloseButton");
    game.Frames(4);
  }
}

}  // namespace
}  // namespace chroma::testing
