#pragma once
// Display settings and scene loading. A persistent singleton: the first copy
// survives every scene load and applies the display settings once (the screen
// never sleeps, 60 frames per second); later copies destroy themselves.
//
// The lobby and the runs live in one scene; these loads serve the full
// restart and the scenes' own controls.
#include <string>

#include "game/framework/Singleton.h"
#include "game/platform/Routine.h"

namespace chroma {

class SceneLoadManager : public MonoSingleton<SceneLoadManager> {
 public:
  static constexpr const char* SCENE_INTRO = "Intro";
  static constexpr const char* SCENE_LOBBY = "Lobby";
  static constexpr const char* SCENE_BATTLE = "Battle";
  static constexpr const char* SCENE_DEFAULT = "00_Default";
  static constexpr int SLEEP_NEVER = -1;
  static constexpr int TARGET_FRAME_RATE = 60;
  static constexpr float INTRO_HOLD_SECONDS = 3.0f;

  void Awake() override;

  void LoadIntro();
  void LoadLobby();
  void LoadBattle();
  void ResetScene();
  std::string CurrentSceneName() const;

 private:
  Routine LoadIntroSequence();
  Routine LoadLobbySequence();
};

}  // namespace chroma
