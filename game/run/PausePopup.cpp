#include "game/run/PausePopup.h"

#include "game/framework/SoundManager.h"
#include "game/platform/Time.h"
#include "game/run/GameManager.h"
#include "game/run/PlayerObject.h"

namespace chroma {

namespace {
void ShowAvatar(bool on) {
  GameManager* gm = GameManager::Instance();
  if (gm->player) gm->player->gameObject()->SetActive(on);
}
void PauseMusic(bool paused) {
  SoundManager* sound = SoundManager::Instance();
  if (AudioSource* bgm = sound->bgmSound.get()) {
    if (paused)
      bgm->Pause();
    else
      bgm->UnPause();
  }
}
}  // namespace

void PausePopup::Open() {
  // Paused under the transition's overlay, the screen would stay dark until
  // the popup closed: the transition ends first.
  GameManager::Instance()->EndChangeToGame();
  BaseUI<PausePopup>::Open();
  Time::timeScale(0);
  ShowAvatar(false);
  PauseMusic(true);
}

void PausePopup::Close() {
  BaseUI<void>::Close();
  // Back to the run's own pace (a replay's speed).
  Time::timeScale(GameManager::Instance()->runTimeScale());
  ShowAvatar(true);
  PauseMusic(false);
}

void PausePopup::OnClicklLobby() {
  Close();
  GameManager::Instance()->OnReset();
}

}  // namespace chroma
