// The state line read from the drawn picture, played as a player plays: taps
// on what is drawn, by label or by point, and the popup stack against what
// is on screen. A new player's first run ends on its result and goes back to
// the lobby with nothing left on screen; the reward of the result's ad shows
// on the stack and its OK closes it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/Picture.h"
#include "game/driver/Window.h"
#include "game/framework/AlertPopup.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/UI.h"
#include "game/platform/draw/WindowMapping.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

std::vector<std::string> DrawnNames(const json& state) {
  std::vector<std::string> names;
  for (const json& s : state["drawn"]) names.push_back(s["name"].get<std::string>());
  return names;
}

const json* DrawnScreen(const json& state, const std::string& name) {
  for (const json& s : state["drawn"])
    if (s["name"] == name) return &s;
  return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Every drawn popup is on the stack, and `screens` (the stack's shown
// screens) names exactly the drawn popups.
void ExpectStackMatchesPicture(const json& state) {
  std::vector<std::string> drawnPopups;
  for (const json& s : state["drawn"])
    if (s["kind"] == "popup") {
      drawnPopups.push_back(s["name"].get<std::string>());
      EXPECT_TRUE(s["stacked"].get<bool>()) << s["name"] << " is drawn but not stacked";
    }
  std::vector<std::string> stacked = state["screens"].get<std::vector<std::string>>();
  std::sort(drawnPopups.begin(), drawnPopups.end());
  std::sort(stacked.begin(), stacked.end());
  EXPECT_EQ(stacked, drawnPopups);
}

void Tap(const std::string& label) { EXPECT_EQ(driver::TapLabel(label), "") << label; }

// START, a few right steps, a wrong one; the continue countdown runs out and
// the new best score's reply opens the result.
void PlayFirstRunToItsResult(GameHarness& game) {
  Tap("START");
  game.Advance(1.5f);
  GameManager* gm = GameManager::Instance();
  ASSERT_EQ(gm->currentGameState, eGameState::GameReady);
  for (int i = 0; i < 4; ++i) {
    gm->OnClickUp(gm->queseTiles.front()->index);
    game.Frames(1);
  }
  gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
  game.Advance(1.2f);
  EXPECT_EQ(game.State()["onTop"], "ContinuePopup");
  game.Advance(9);
}

TEST(DrawnState, AFirstRunEndsOnItsResultAndItsOkLeavesTheLobbyAlone) {
  GameHarness game(3);
  PlayFirstRunToItsResult(game);

  json state = game.State();
  EXPECT_EQ(state["onTop"], "ResultPopup");
  EXPECT_EQ(state["screens"], json::array({"ResultPopup"}));
  EXPECT_FALSE(Contains(DrawnNames(state), "RewardConfirmPopup")) << state["drawn"].dump();
  ExpectStackMatchesPicture(state);
  const json* result = DrawnScreen(state, "ResultPopup");
  ASSERT_TRUE(result);
  EXPECT_TRUE(Contains((*result)["texts"].get<std::vector<std::string>>(), "Result"));

  Tap("OK");
  game.Advance(2);
  state = game.State();
  EXPECT_EQ(state["screens"], json::array());
  EXPECT_EQ(state["onTop"], "Lobby");
  for (const json& s : state["drawn"]) EXPECT_NE(s["kind"], "popup") << s["name"];
  EXPECT_EQ(GameManager::Instance()->currentGameState, eGameState::GameEnd);

  // The back key in the lobby offers to quit: nothing else is in the way.
  game.Key(KeyCode::Escape);
  state = game.State();
  EXPECT_EQ(state["screens"], json::array({"QuitPopup"}));
  EXPECT_EQ(state["onTop"], "QuitPopup");
}

TEST(DrawnState, TheRewardOfTheResultsAdIsStackedAndItsOkClosesIt) {
  GameHarness game(3);
  PlayFirstRunToItsResult(game);

  // The result's ad button, by the label it shows.
  const json atResult = game.State();
  const json* result = DrawnScreen(atResult, "ResultPopup");
  ASSERT_TRUE(result);
  std::string adLabel;
  for (const json& b : (*result)["buttons"])
    if (b["path"].get<std::string>().ends_with("RewardAdButton")) adLabel = b["label"];
  ASSERT_FALSE(adLabel.empty());
  Tap(adLabel);
  game.Advance(1);
  game.services().ads().FinishCountdown();
  ASSERT_TRUE(game.services().ads().PressClose());
  // The ad's result a second after it closes, then the backend's reply.
  game.Advance(1.5f);

  json state = game.State();
  EXPECT_EQ(state["screens"], json::array({"RewardConfirmPopup"}));
  EXPECT_EQ(state["onTop"], "RewardConfirmPopup");
  ExpectStackMatchesPicture(state);
  const json* reward = DrawnScreen(state, "RewardConfirmPopup");
  ASSERT_TRUE(reward);
  const auto texts = (*reward)["texts"].get<std::vector<std::string>>();
  EXPECT_TRUE(Contains(texts, "Reward"));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("+"); }))
      << (*reward)["texts"].dump();

  Tap("OK");
  game.Frames(1);
  state = game.State();
  EXPECT_EQ(state["screens"], json::array());
  EXPECT_EQ(state["onTop"], "Lobby");
}

// The centre of a drawn button's box, in window pixels.
Vec2 CentreOf(const json& state, const std::string& pathEnd) {
  for (const json& s : state["drawn"])
    for (const json& b : s["buttons"])
      if (b["path"].get<std::string>().ends_with(pathEnd)) {
        const auto box = b["box"].get<std::vector<float>>();
        return {box[0] + box[2] / 2, box[1] + box[3] / 2};
      }
  ADD_FAILURE() << "no drawn button " << pathEnd;
  return {};
}

// In a window wider than the picture the boxes move with the picture, and a
// tap at a box's centre reaches its button; the bars and the outside of the
// window take no tap.
TEST(DrawnState, BoxesAndTapsFollowThePictureInAWindowOfAnotherShape) {
  GameHarness game(3);
  driver::SetWindowSize(960, 600);
  game.Frames(1);
  json state = game.State();
  EXPECT_EQ(state["window"]["picture"], json::array({311, 0, 338, 600})) << "16:10 around 9:16: bars left and right";
  const json* lobby = DrawnScreen(state, "Lobby");
  ASSERT_TRUE(lobby);
  for (const json& b : (*lobby)["buttons"]) {
    const auto box = b["box"].get<std::vector<int>>();
    EXPECT_GE(box[0], 311) << b["path"];
    EXPECT_LE(box[0] + box[2], 311 + 338) << b["path"];
  }

  const struct {
    Vec2 at;
    const char* message;
  } misses[] = {
      {{100, 300}, "is in the bars beside the picture"},
      {{960, 300}, "is outside the 960x600 window"},
      {{-1, 10}, "is outside the 960x600 window"},
  };
  for (const auto& m : misses) {
    SCOPED_TRACE(m.message);
    EXPECT_NE(driver::TapPoint(m.at).find(m.message), std::string::npos) << driver::TapPoint(m.at);
  }

  EXPECT_EQ(driver::TapPoint(CentreOf(state, "Lobby/StartButton")), "");
  game.Advance(1.5f);
  EXPECT_EQ(GameManager::Instance()->currentGameState, eGameState::GameReady);
  EXPECT_EQ(game.State()["onTop"], "HUD");
  driver::ClearWindowSize();
}

TEST(DrawnState, ATapByLabelFindsTheDrawnTextInTheCurrentLanguageAndSaysWhatCoversIt) {
  GameHarness game(3);
  // Under an alert, the lobby's START is drawn but the alert's dim takes the tap.
  AlertPopup::Instance()->OpenOneButton("Hello", nullptr);
  game.Frames(1);
  std::string error = driver::TapLabel("START");
  EXPECT_NE(error.find("\"START\" (Canvas/Lobby/StartButton) is drawn at"), std::string::npos) << error;
  EXPECT_NE(error.find("reaches no control (it lands on Canvas/AlertPopup/"), std::string::npos) << error;
  error = driver::TapLabel("Launch");
  EXPECT_NE(error.find("no button labelled \"Launch\" is drawn; drawn: \"Yes\" (AlertPopup), \"START\" (Lobby)"),
            std::string::npos)
      << error;

  EXPECT_EQ(driver::TapLabel("Yes"), "");
  EXPECT_EQ(game.State()["screens"], json::array());

  // The labels are the drawn texts: in Korean, START reads 시작.
  Localization::Get().SetCurrentLanguage("Korean");
  game.Frames(1);
  EXPECT_NE(driver::TapLabel("START"), "");
  EXPECT_EQ(driver::TapLabel("시작"), "");
  game.Advance(1.5f);
  EXPECT_EQ(GameManager::Instance()->currentGameState, eGameState::GameReady);
}

// The lobby's START moved off the picture is still drawn there, and a tap
// that a player could not make fails, by label or by path; a tap by path
// under an alert names the alert's dim it would land on.
TEST(DrawnState, ATapOffThePictureOrOnACoveredObjectFailsByLabelAndByPath) {
  GameHarness game(3);
  SceneObject* start = Engine::Get().FindByPath("Canvas/Lobby/StartButton");
  ASSERT_TRUE(start);
  auto* rect = start->GetComponent<RectTransform>();
  const Vec2 home = rect->anchoredPosition;
  rect->anchoredPosition = home + Vec2{0, -4000};
  game.Frames(1);
  std::string error = driver::TapLabel("START");
  EXPECT_NE(error.find("\"START\" (Canvas/Lobby/StartButton) is drawn at"), std::string::npos) << error;
  EXPECT_NE(error.find("outside the 1080x1920 window"), std::string::npos) << error;
  error = driver::TapObject(*start);
  EXPECT_NE(error.find("\"Canvas/Lobby/StartButton\" is at"), std::string::npos) << error;
  EXPECT_NE(error.find("outside the 1080x1920 window"), std::string::npos) << error;
  const json moved = game.State();
  const json* lobby = DrawnScreen(moved, "Lobby");
  ASSERT_TRUE(lobby);
  json startEntry;
  for (const json& b : (*lobby)["buttons"])
    if (b["path"] == "Canvas/Lobby/StartButton") startEntry = b;
  ASSERT_TRUE(startEntry.is_object()) << "START is drawn off the picture";
  EXPECT_FALSE(startEntry["reachable"].get<bool>()) << "off the picture";
  rect->anchoredPosition = home;

  AlertPopup::Instance()->OpenOneButton("Hello", nullptr);
  game.Frames(1);
  error = driver::TapObject(*start);
  EXPECT_NE(error.find("but a tap there reaches no control (it lands on Canvas/AlertPopup/"), std::string::npos)
      << error;
  SceneObject* yes = Engine::Get().FindByPath("Canvas/AlertPopup/BackGround/ButtonYes");
  ASSERT_TRUE(yes);
  EXPECT_EQ(driver::TapObject(*yes), "");
  EXPECT_EQ(game.State()["screens"], json::array());
  EXPECT_EQ(driver::TapObject(*start), "");
  game.Advance(1.5f);
  EXPECT_EQ(GameManager::Instance()->currentGameState, eGameState::GameReady);
}

// A real window the driver follows: the state's boxes are in its points
// (here a high-DPI one, two pixels a point, wider than the picture), and a
// tap posts a click at a whole point of it rather than pressing at once;
// that click, mapped back as the window maps its events, presses what the
// state shows there.
TEST(DrawnState, InAFollowedWindowBoxesAreInItsPointsAndTapsPostItsClicks) {
  GameHarness game(3);
  const draw::WindowMapping mapping = draw::WindowMapping::Fit(480, 300, 960, 600, driver::kPortraitAspect);
  Engine::Get().screenWidth = mapping.pictureW;
  Engine::Get().screenHeight = mapping.pictureH;
  std::vector<Vec2> clicks;
  driver::FollowWindow({[&] { return mapping; }, [&](Vec2 p) { clicks.push_back(p); }});
  struct Unfollow {
    ~Unfollow() { driver::StopFollowingWindow(); }
  } unfollow;
  game.Frames(1);
  const json state = game.State();
  EXPECT_EQ(state["window"], json({{"width", 480}, {"height", 300}, {"picture", {155, 0, 170, 300}}}))
      << "338 of 960 pixels centred, in points";

  const json* lobby = DrawnScreen(state, "Lobby");
  ASSERT_TRUE(lobby);
  std::vector<int> box;
  for (const json& b : (*lobby)["buttons"])
    if (b["label"] == "START") box = b["box"].get<std::vector<int>>();
  ASSERT_EQ(box.size(), 4u) << "no START drawn";
  EXPECT_GE(box[0], 155);
  EXPECT_LE(box[0] + box[2], 155 + 170);

  EXPECT_NE(driver::TapPoint({100, 150}).find("is in the bars beside the picture"), std::string::npos);
  EXPECT_EQ(driver::TapLabel("START"), "");
  ASSERT_EQ(clicks.size(), 1u) << "a tap posts one click and nothing else";
  const Vec2 at = clicks[0];
  EXPECT_EQ(at.x, std::round(at.x)) << "whole points, as the window's events carry them";
  EXPECT_EQ(at.y, std::round(at.y));
  EXPECT_TRUE(at.x >= box[0] && at.x <= box[0] + box[2] && at.y >= box[1] && at.y <= box[1] + box[3])
      << "the click at (" << at.x << ", " << at.y << ") is outside the state's box of START";
  game.Frames(1);
  EXPECT_NE(GameManager::Instance()->currentGameState, eGameState::GameReady) << "nothing pressed before it lands";

  const Vec2 q = mapping.WindowToPicture(at);
  EventSystem::PointerDown(q);
  EventSystem::PointerUp(q);
  game.Advance(1.5f);
  EXPECT_EQ(GameManager::Instance()->currentGameState, eGameState::GameReady);
}

}  // namespace
}  // namespace chroma::testing
