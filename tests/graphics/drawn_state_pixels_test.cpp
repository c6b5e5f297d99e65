// The driver's state line against the pixels of the same frame, drawn by the
// SDL software renderer: every screen that puts pixels on the picture is in
// the state's "drawn" list, every screen listed there puts pixels inside its
// box (so no listed screen's box is blank, sky only), every button a tap
// reaches holds that button's pixels in its box, and every drawn popup is on
// the stack. A screen is found in the pixels by drawing the frame
// again with that screen's graphics switched off and comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/ads/RewardConfirmPopup.h"
#include "game/content/art/TextPresets.h"
#include "game/driver/Driver.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/TileObject.h"
#include "graphics/Pictures.h"
#include "support/GameHarness.h"

namespace chroma::test {
namespace {

using nlohmann::json;

constexpr int W = 360, H = 640;

std::unique_ptr<sdl::Renderer> MakeRenderer() {
  sdl::RendererOptions options;
  options.textGradient = [](std::string_view n) { return content::TextGradientPreset(n); };
  std::string error;
  auto r = sdl::Renderer::CreateOffscreen(W, H, options, &error);
  EXPECT_TRUE(r) << error;
  if (r) r->SetLayerCaching(false);
  return r;
}

bool Differs(Color a, Color b) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 3.0f / 255.0f;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool Holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
Box BoxOf(const json& b) { return {b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()}; }

// Pixels of `a` that differ from `b` inside a box (the whole picture when
// none is given).
int Changed(const Picture& a, const Picture& b, const Box* within = nullptr) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if ((!within || within->Holds(x, y)) && Differs(a.At(x, y), b.At(x, y))) ++n;
  return n;
}

// The picture with every graphic of `screen` switched off for one frame.
Picture Without(sdl::Renderer& renderer, SceneObject* screen, const std::string& name) {
  std::vector<Graphic*> off;
  for (Graphic* g : screen->GetComponentsInChildren<Graphic>(false))
    if (g->enabled()) {
      g->enabled(false);
      off.push_back(g);
    }
  Picture p = RenderToPng(renderer, name);
  for (Graphic* g : off) g->enabled(true);
  return p;
}

const json* Listed(const json& state, const std::string& name) {
  for (const json& s : state["drawn"])
    if (s["name"] == name) return &s;
  return nullptr;
}

// Every fact of the header, for the frame as the game stands.
void ExpectStateMatchesPixels(const std::string& scene) {
  SCOPED_TRACE(scene);
  auto renderer = MakeRenderer();
  ASSERT_TRUE(renderer);
  const Picture full = RenderToPng(*renderer, scene);  // also sizes the engine's screen to the picture
  ASSERT_EQ(full.width, W);
  json state = json::object();
  driver::CollectState(state);
  ASSERT_EQ(state["window"]["picture"], json::array({0, 0, W, H}));

  // Every screen on a root canvas, listed or not, against its own pixels.
  int listedSeen = 0;
  for (SceneObject* screen : Canvas::ShownScreens()) {
    const std::string name = screen->name();
    SCOPED_TRACE(name);
    const Picture without = Without(*renderer, screen, scene + "_" + name);
    const int changed = Changed(full, without);
    const json* listed = Listed(state, name);
    if (!listed) {
      EXPECT_EQ(changed, 0) << name << " puts " << changed << " pixels on the picture but the state does not list it";
      continue;
    }
    ++listedSeen;
    const Box box = BoxOf((*listed)["box"]);
    EXPECT_GT(Changed(full, without, &box), 0) << name << " is listed but its box shows nothing of it";
    // A button a tap reaches is not covered: its box holds its pixels (an
    // icon's strokes may fill little of it).
    for (const json& b : (*listed)["buttons"]) {
      if (!b["reachable"].get<bool>()) continue;
      const Box bb = BoxOf(b["box"]);
      const int area = std::max(0, std::min(bb.x + bb.w, W) - std::max(bb.x, 0)) *
                       std::max(0, std::min(bb.y + bb.h, H) - std::max(bb.y, 0));
      EXPECT_GT(area, 0) << b["path"] << " is reachable outside the picture";
      EXPECT_GT(Changed(full, without, &bb), area / 20)
          << b["path"] << " at " << b["box"].dump() << ": the box does not hold the button's pixels";
    }
    if ((*listed)["kind"] == "popup") EXPECT_TRUE((*listed)["stacked"].get<bool>()) << name << " is drawn off the stack";
  }
  EXPECT_EQ(listedSeen, static_cast<int>(state["drawn"].size())) << "the state lists a screen that is not shown";

  // The stack's shown screens are the drawn popups.
  std::vector<std::string> drawnPopups;
  for (const json& s : state["drawn"])
    if (s["kind"] == "popup") drawnPopups.push_back(s["name"]);
  std::vector<std::string> stacked = state["screens"].get<std::vector<std::string>>();
  std::sort(drawnPopups.begin(), drawnPopups.end());
  std::sort(stacked.begin(), stacked.end());
  EXPECT_EQ(stacked, drawnPopups);
}

void StartRun(testing::GameHarness& game) {
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
}

TEST(DrawnStatePixels, TheLobbyPauseResultAndRewardScreensAreWhereTheStateSays) {
  testing::GameHarness game(3);
  game.Advance(2);  // the banner comes
  ExpectStateMatchesPixels("lobby");

  // A first run, as a new player plays it: the pause, the continue offer and
  // the result, with nothing else built on the way.
  StartRun(game);
  GameManager* gm = GameManager::Instance();
  for (int i = 0; i < 3; ++i) {
    gm->OnClickUp(gm->queseTiles.front()->index);
    game.Frames(1);
  }
  gm->gameUI->OnClickPause();
  game.Frames(1);
  ExpectStateMatchesPixels("pause");
  ASSERT_TRUE(game.Click("Canvas/PausePopup/Panel/ResumeButton"));
  game.Frames(1);

  gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
  game.Advance(1.2f);
  ExpectStateMatchesPixels("continue");
  game.Advance(9);
  ExpectStateMatchesPixels("result");

  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  game.Advance(2);
  RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, 50);
  game.Frames(1);
  ExpectStateMatchesPixels("reward");
}

}  // namespace
}  // namespace chroma::test
