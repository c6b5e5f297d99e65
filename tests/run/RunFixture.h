#pragma once
// The run's tests start from the booted game (GameHarness, on the engine
// fixture's headless services) and drive the run controller directly or
// through the HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/data/DataManager.h"
#include "game/platform/headless/RecordingAudioDevice.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/PlayerObject.h"
#include "game/run/TileObject.h"
#include "support/EngineFixture.h"
#include "support/GameHarness.h"

namespace chroma::testing {

class RunTest : public EngineFixture {
 protected:
  // The game's scenes are registered once per process: they stay.
  RunTest() : EngineFixture({.freshSceneRegistry = false, .emptyScene = ""}) {}

  GameManager* gm() { return GameManager::Instance(); }
  DataManager* dm() { return DataManager::Instance(); }

  // Start button, then the whole lobby-to-run transition.
  void StartRun() {
    ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
    game.Advance(1.5f);
  }
  TileObject* Front() { return gm()->queseTiles.front(); }
  // A step with the front tile's colour (or, wrong, with another one).
  void StepRight() { gm()->OnClickUp(Front()->index); }
  void StepWrong() { gm()->OnClickUp((Front()->index + 1) % 3); }
  void StepsRight(int n) {
    for (int i = 0; i < n; ++i) {
      StepRight();
      game.Frames(1);
    }
  }
  // Game time passes with a right step every `every` frames, which keeps
  // HP up (a step gives 0.1; 20 frames drain at most 0.14).
  void AdvanceStepping(float seconds, int every = 20) {
    const int frames = static_cast<int>(std::ceil(seconds * 60.0f - 1e-3f));
    for (int i = 1; i <= frames; ++i) {
      if (i % every == 0) StepRight();
      game.Frames(1);
    }
  }
  // Right steps, one a frame, until the run holds at least `n` coins (the
  // column's coins are the seed's); the coins it holds.
  int ClimbToCoins(int n) {
    for (int guard = 0; gm()->coin < n && guard < 400; ++guard) {
      StepRight();
      game.Frames(1);
    }
    EXPECT_GE(gm()->coin, n);
    return gm()->coin;
  }
  // Effect clips played since the last call.
  std::vector<std::string> SoundsPlayed() {
    std::vector<std::string> out;
    RecordingAudioDevice& audio = services.audio();
    for (const auto& e : audio.Entries(RecordingAudioDevice::Op::PlayOneShot)) out.push_back(e.clip);
    audio.ClearLog();
    return out;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& name) {
    for (const auto& s : list)
      if (s == name) return true;
    return false;
  }

  GameHarness game{{.services = &services}};
};

}  // namespace chroma::testing
