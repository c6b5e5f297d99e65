/*
 * Applies the display settings once and moves the game between its scenes, either directly or
 * through coroutines that wait for each load. Loads that leave for the lobby or battle tell the UI
 * manager first, while the old scene is still there.
 */
#include "game/framework/SceneLoadManager.h"

#include "game/framework/UIManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Engine.h"
#include "game/platform/OS.h"
#include "game/platform/Scene.h"
#include "game/platform/Time.h"

namespace chroma {

void SceneLoadManager::Awake() {
  // A duplicate copy stops here, so it does not apply the settings again.
  if (!KeepAsPersistentSingleton()) return;
  Engine::Get().sleepTimeout = SLEEP_NEVER;
  Engine::Get().targetFrameRate = TARGET_FRAME_RATE;
  OS::Get().SetSleepTimeout(SLEEP_NEVER);
  OS::Get().SetTargetFrameRate(TARGET_FRAME_RATE);
}

void SceneLoadManager::LoadIntro() { StartCoroutine(LoadIntroSequence()); }

Routine SceneLoadManager::LoadIntroSequence() {
  // The lobby is added beside the intro, which stays loaded for three more seconds and is then
  // removed.
  co_await SceneManager::LoadSceneAsync(SCENE_LOBBY, LoadSceneMode::Additive);
  co_await YieldInstructionCache::WaitForSeconds(INTRO_HOLD_SECONDS);
  co_await SceneManager::UnloadSceneAsync(SCENE_INTRO);
}

void SceneLoadManager::LoadLobby() {
  // The time scale is global and would otherwise carry over into the lobby.
  Time::timeScale(1);
  StartCoroutine(LoadLobbySequence());
}

Routine SceneLoadManager::LoadLobbySequence() {
  UIManager::Instance()->OnEventSceneChanged();
  co_await SceneManager::LoadSceneAsync(SCENE_LOBBY, LoadSceneMode::Single);
}

void SceneLoadManager::LoadBattle() {
  UIManager::Instance()->OnEventSceneChanged();
  SceneManager::LoadScene(SCENE_BATTLE, LoadSceneMode::Single);
  // This additive load must come second, because a Single load replaces the scenes already loaded.
  SceneManager::LoadScene(SCENE_DEFAULT, LoadSceneMode::Additive);
}

void SceneLoadManager::ResetScene() { SceneManager::LoadScene(SCENE_INTRO, LoadSceneMode::Single); }

std::string SceneLoadManager::CurrentSceneName() const {
  Scene* active = SceneManager::GetActiveScene();
  return active ? active->name() : std::string();
}

}  // namespace chroma
