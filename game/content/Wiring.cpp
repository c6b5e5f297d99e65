// The calls the lower layers make upward, wired once per process: the back
// key with no screen open, the banner's height for banner-mode screens, the
// screens the backend front shows around sign-in and script replies, and the
// review invitation after a result.
#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/framework/BaseUI.h"
#include "game/framework/UIManager.h"
#include "game/run/GameManager.h"
#include "game/run/LobbyView.h"
#include "game/run/PausePopup.h"
#include "game/run/ResultPopup.h"
#include "game/screens/IntroPopup.h"
#include "game/screens/QuitPopup.h"
#include "game/screens/ReviewPopup.h"

namespace chroma::content {

void WireUpwardCalls() {
  // In the lobby the back key offers to quit; during a run it pauses.
  UIManager::onBackWithNoScreen = [] {
    if (GameManager::Instance()->currentGameState == eGameState::GameEnd)
      BaseUI<QuitPopup>::Instance()->Open();
    else
      BaseUI<PausePopup>::Instance()->Open();
  };
  BaseUI<>::bannerInset = [] {
    AdsManager* ads = AdsManager::Instance();
    return ads->isBannerHide() ? 0.0f : ads->GetBannerHeight();
  };
  ServerManager::openIntro = [] { BaseUI<IntroPopup>::Instance()->Open(); };
  ServerManager::closeIntro = [] { BaseUI<IntroPopup>::Instance()->Close(); };
  ServerManager::showResult = [](int score, int preRank) { BaseUI<ResultPopup>::Instance()->SetResult(score, preRank); };
  ServerManager::restartLobbyTimers = [] {
    if (auto* gm = GameManager::Instance(); gm && gm->LobbyUI) gm->LobbyUI->SetTimer();
  };
  ResultPopup::openReview = [] { ReviewPopup::Instance()->Open(); };
}

}  // namespace chroma::content
