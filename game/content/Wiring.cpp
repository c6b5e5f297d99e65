// The calls the lower layers make upward, wired once per process: the back
// key with no screen open, the banner's height for banner-mode screens, the
// screens the backend front shows around sign-in and script replies, and the
// review invitation after a result.
#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/BaseUI.h"
#include "game/framework/UIManager.h"
#include "game/platform/Log.h"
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
  ServerManager::showAlert = [](const std::string& text, std::function<void()> onButton, const std::string& term) {
    BaseUI<AlertPopup>::Instance()->OpenOneButton(text, std::move(onButton), term);
  };
  ServerManager::closeIntro = [] { BaseUI<IntroPopup>::Instance()->Close(); };
  ServerManager::showResult = [](int score, int preRank) { BaseUI<ResultPopup>::Instance()->SetResult(score, preRank); };
  // The run the server checks: the last finished run's record, and a
  // fetched replay played with the run's own screens.
  // A rewarded ad that pays starts with the server's view ticket and ends
  // with the house network's report to it.
  AdsManager::startView = [](protocol::AdPlacement placement, AdsManager::ViewStarted done) {
    if (auto* sm = ServerManager::HasLiveInstance() ? ServerManager::Instance() : nullptr) {
      sm->StartAdView(placement, std::move(done));
      return;
    }
    done("", "");
  };
  AdsManager::completeView = [](const std::string& view, protocol::AdPlacement placement,
                                AdsManager::ViewCompleted done) {
    if (auto* sm = ServerManager::HasLiveInstance() ? ServerManager::Instance() : nullptr) {
      sm->CompleteAdView(view, placement, std::move(done));
      return;
    }
    done(false, "");
  };
  ServerManager::finishedRun = []() -> std::optional<ServerManager::FinishedRun> {
    GameManager* gm = GameManager::HasLiveInstance() ? GameManager::Instance() : nullptr;
    if (!gm || !gm->hasLastRun()) return std::nullopt;
    // A run ended from outside its rules (the driver's GameOver) has a
    // record that does not replay: the server would only refuse it.
    if (!runcore::Replay(gm->lastRunSetup(), gm->lastRunRecord())) return std::nullopt;
    const auto& outcome = gm->lastRunOutcome();
    return ServerManager::FinishedRun{gm->lastRunSetup().seed, gm->lastRunRecord(), outcome.score, outcome.coins,
                                      gm->lastRunAdViews()};
  };
  ServerManager::playReplay = [](uint64_t seed, bool adFree, const std::vector<uint8_t>& record, int speed) {
    GameManager* gm = GameManager::HasLiveInstance() ? GameManager::Instance() : nullptr;
    if (!gm) return false;
    runcore::RunSetup setup;
    setup.seed = seed;
    setup.adFree = adFree;
    std::string why;
    if (gm->PlayReplay(setup, record, speed, &why)) return true;
    Debug::LogError("replay: " + why);
    return false;
  };
  ServerManager::restartLobbyTimers = [] {
    if (auto* gm = GameManager::Instance(); gm && gm->LobbyUI) gm->LobbyUI->SetTimer();
  };
  ResultPopup::openReview = [] { ReviewPopup::Instance()->Open(); };
}

}  // namespace chroma::content
