// Flashing during a fever, measured over the simulated clock on the booted
// game: a fever from a ticket with a right step every other frame (30 taps a
// second, faster than any thumb) for the whole fever. Every frame each
// source of light is sampled as its animations leave it (shown, and how
// opaque); a flash is a source turning bright. No source may flash three
// times or more within any one second. With reduced motion the fever keeps
// its colours and its outline but loses the flashes and the bursts; the
// options screen's switch turns it on and off, and a restart keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/data/DataManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/ReducedMotion.h"
#include "game/platform/Engine.h"
#include "game/platform/Time.h"
#include "game/platform/Tween.h"
#include "game/platform/UI.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/PlayerObject.h"
#include "game/run/TileObject.h"
#include "game/screens/OptionPopup.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

bool Lit(const SpriteRenderer* s, float threshold = 0.5f) {
  return s && s->gameObject()->activeInHierarchy() && s->color.a >= threshold;
}

// Onset times of each source of light.
struct FlashLog {
  std::map<std::string, std::vector<float>> onsets;
  std::map<const void*, bool> was;

  // One source: a flash when it turns bright.
  void Sample(const std::string& source, const void* key, bool lit, float now) {
    bool& before = was[key];
    if (lit && !before) onsets[source].push_back(now);
    before = lit;
  }
  // The most flashes of a source within any one second.
  int MostInOneSecond(const std::string& source) const {
    auto it = onsets.find(source);
    if (it == onsets.end()) return 0;
    int most = 0;
    std::deque<float> window;
    for (float t : it->second) {
      window.push_back(t);
      while (window.front() <= t - 1.0f) window.pop_front();
      most = std::max(most, static_cast<int>(window.size()));
    }
    return most;
  }
  int Count(const std::string& source) const {
    auto it = onsets.find(source);
    return it == onsets.end() ? 0 : static_cast<int>(it->second.size());
  }
};

struct FeverRun {
  FlashLog log;
  int burstsPlaying = 0;  // frames with a tile burst playing
  int heartFlashes = 0;   // frames with the heart flashing
  bool feverSeen = false;
};

// A run with a ticket fever and a right step every other frame until the
// fever ends; every frame sampled.
FeverRun PlayAFever(GameHarness& game) {
  FeverRun r;
  DataManager::Instance()->feverTicket(1);
  EXPECT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  GameManager* gm = GameManager::Instance();
  GameUI* ui = gm->gameUI;
  ui->OnClickFever();
  EXPECT_TRUE(gm->isFeverMode);
  const Image* buttonFlash = ui->feverTween2 ? ui->feverTween2->gameObject()->GetComponent<Image>() : nullptr;
  for (int frame = 0; frame < 60 * 14 && (gm->isFeverMode || frame < 10); ++frame) {
    r.feverSeen = r.feverSeen || gm->isFeverMode;
    if (frame % 2 == 0 && !gm->queseTiles.empty()) gm->OnClickUp(gm->queseTiles.front()->index);
    game.Frames(1);
    const float now = Time::time();
    bool changeLit = false;
    for (TileObject* t : Engine::Get().FindObjectsOfType<TileObject>()) {
      r.log.Sample("step flash", t, Lit(t->spriteFx), now);
      changeLit = changeLit || Lit(t->spriteChange);
      if (t->tilePaticle && t->tilePaticle->isPlaying() && gm->isFeverMode) ++r.burstsPlaying;
    }
    // The column's outline turns on at once on every tile: one source.
    r.log.Sample("change outline", &r, changeLit, now);
    r.log.Sample("fever button", buttonFlash,
                 buttonFlash && buttonFlash->gameObject()->activeInHierarchy() && buttonFlash->color.a >= 0.4f, now);
    for (SceneObject* o : gm->objFever) r.log.Sample("fever glow", o, o->activeInHierarchy(), now);
    if (gm->heartGauge && gm->heartGauge->isFlashing() && gm->isFeverMode) ++r.heartFlashes;
  }
  EXPECT_FALSE(gm->isFeverMode) << "the fever should have ended";
  return r;
}

TEST(FeverFlashTest, NoSourceOfTheFeverFlashesThreeTimesInASecond) {
  GameHarness game;
  ASSERT_FALSE(GameSettings::Get().reducedMotion);
  FeverRun r = PlayAFever(game);
  ASSERT_TRUE(r.feverSeen);
  for (const char* source : {"step flash", "change outline", "fever button", "fever glow"}) {
    SCOPED_TRACE(source);
    EXPECT_LT(r.log.MostInOneSecond(source), 3);
  }
  // The steps still light up, as often as the limit allows: 10 s of fever
  // at one flash per 0.55 s.
  EXPECT_GE(r.log.Count("step flash"), 15);
  EXPECT_EQ(r.log.Count("fever button"), 1);
  EXPECT_GT(r.burstsPlaying, 0);
}

TEST(FeverFlashTest, OutsideAFeverEveryStepFlashes) {
  GameHarness game;
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  GameManager* gm = GameManager::Instance();
  int flashes = 0;
  for (int i = 0; i < 5; ++i) {
    TileObject* front = gm->queseTiles.front();
    gm->OnClickUp(front->index);
    flashes += Lit(front->spriteFx) ? 1 : 0;
    game.Frames(2);
  }
  EXPECT_EQ(flashes, 5);
}

// A fever with reduced motion: no step flash, no flash of the button, no
// burst, no heart flash.
void ExpectSoft(const FeverRun& r) {
  ASSERT_TRUE(r.feverSeen);
  EXPECT_EQ(r.log.Count("step flash"), 0);
  EXPECT_EQ(r.log.Count("fever button"), 0);
  EXPECT_EQ(r.burstsPlaying, 0);
  EXPECT_EQ(r.heartFlashes, 0);
}

TEST(FeverFlashTest, ReducedMotionSoftensTheFeverButKeepsItsLook) {
  struct Restore {
    ~Restore() { GameSettings::Get().reducedMotion = false; }
  } restore;
  GameSettings::Get().reducedMotion = true;
  GameHarness game;
  FeverRun r = PlayAFever(game);
  ExpectSoft(r);
  // What tells the player a fever is on stays: the glow frame and the outline.
  EXPECT_EQ(r.log.Count("fever glow"), 1);
  EXPECT_GE(r.log.Count("change outline"), 1);
}

// The options screen's switch, pressed as a player presses it: the next
// fever is the softer one, also after a restart; pressed again, the flashes
// and the bursts are back.
TEST(FeverFlashTest, TheOptionsSwitchSoftensTheFeverAndARestartKeepsIt) {
  GameHarness game;
  auto press = [&game] {
    EXPECT_TRUE(game.Click("Canvas/Lobby/OptionButton"));
    game.Frames(1);
    EXPECT_TRUE(game.Click("Canvas/OptionPopup/BackGround/ReducedMotion/SwitchButton"));
    game.Frames(1);
    nlohmann::json options = game.State()["options"];
    OptionPopup::Instance()->Close();
    game.Advance(1.0f);
    return options;
  };
  nlohmann::json on = press();
  EXPECT_EQ(on["reducedMotion"], true);
  EXPECT_EQ(on["reducedMotionLabel"], "On");
  EXPECT_TRUE(game.prefs().GetBool(ReducedMotion::KEY, false));

  ASSERT_TRUE(game.Restart());
  ExpectSoft(PlayAFever(game));

  ASSERT_TRUE(game.Restart());
  nlohmann::json off = press();
  EXPECT_EQ(off["reducedMotion"], false);
  EXPECT_EQ(off["reducedMotionLabel"], "Off");
  FeverRun full = PlayAFever(game);
  ASSERT_TRUE(full.feverSeen);
  EXPECT_GE(full.log.Count("step flash"), 15);
  EXPECT_EQ(full.log.Count("fever button"), 1);
  EXPECT_GT(full.burstsPlaying, 0);
}

}  // namespace
}  // namespace chroma::testing
