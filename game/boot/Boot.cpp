#include "game/boot/Boot.h"

#include <chrono>
#include <thread>

#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/driver/ScriptRunner.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/GameSettings.h"
#include "game/platform/Engine.h"

namespace chroma::boot {

void StartMainScene() {
  content::RegisterAll();
  SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
  Engine::Get().Frames(1, driver::kFrameSeconds);
}

void BootToSignedInLobby() {
  constexpr float kFrame = driver::kFrameSeconds;
  StartMainScene();
  // Over HTTP the answers take real time: give each boot frame a moment.
  const bool remote = !GameSettings::Get().backendUrl.empty();
  for (int i = 0; i < 15 * 60 && !SignInSettled(); ++i) {
    if (remote) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Engine::Get().Frames(1, kFrame);
  }
}

bool SignInSettled() {
  if (ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn()) return true;
  // A failed sign-in leaves the alert open and the indicator closed.
  return BaseUI<AlertPopup>::HasInstance() && BaseUI<AlertPopup>::Instance()->gameObject()->activeSelf();
}

}  // namespace chroma::boot
