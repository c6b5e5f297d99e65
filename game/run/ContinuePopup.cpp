/*
 * Settles whether a dead run goes on. Open() starts a countdown that ends in Close(), which files
 * the score, as a failed ad does. The coin and ad paths call GameManager::SetRevive() and then
 * only the base close.
 */
#include "game/run/ContinuePopup.h"

#include <algorithm>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Localization.h"
#include "game/platform/Time.h"
#include "game/run/GameManager.h"
#include "game/run/ResultPopup.h"

namespace chroma {

void ContinuePopup::Open() {
  BaseUI<ContinuePopup>::Open();
  time = COUNT_SECONDS;
  if (imageGauge) imageGauge->fillAmount = 1;
  ExtendMethod::SetText(textCount, static_cast<int>(COUNT_SECONDS));
  ExtendMethod::SetText(textScore, GameManager::Instance()->score);
  ExtendMethod::SetText(textBestScore, static_cast<int32_t>(DataManager::Instance()->score));
  if (ButtonClose) ButtonClose->gameObject()->SetActive(false);
  // A second Open() while one still counts would otherwise leave two routines taking time off the
  // same field.
  if (!count_.done()) StopCoroutine(count_);
  count_ = StartCoroutine(Countdown());
}

Routine ContinuePopup::Countdown() {
  while (time > 0) {
    time -= Time::deltaTime();
    if (imageGauge) imageGauge->fillAmount = std::max(0.0f, time) / COUNT_SECONDS;
    // The cast cuts the fraction, so 6.98 left shows 6, and the last second shows 0, as does the
    // one-second wait after it.
    ExtendMethod::SetText(textCount, static_cast<int>(time));
    co_await NextFrame();
  }
  ExtendMethod::SetText(textCount, 0);
  if (imageGauge) imageGauge->fillAmount = 0;
  co_await YieldInstructionCache::WaitForSeconds(1.0f);
  Close();
}

void ContinuePopup::OnClickAd() {
  if (!count_.done()) StopCoroutine(count_);
  AnalyticsManager::Instance()->Log("ReviveAD");
  AdsManager* ads = AdsManager::Instance();
  // The countdown is already stopped, so it cannot end the run behind the ad. Both callbacks hold
  // this popup, which must outlive the ad.
  ads->OpenRewardAd([this] { AdSuccess(); }, [this] { AdFailed(); });
  // With no ad to show the player only got a toast and no answer will come:
  // the countdown goes on from where it stopped rather than leaving the popup
  // waiting forever.
  if (!ads->isRewardedShowing() && gameObject()->activeInHierarchy() && count_.done())
    count_ = StartCoroutine(Countdown());
}

void ContinuePopup::AdSuccess() {
  GameManager::Instance()->SetRevive();
  // The base close only: this class's Close() would also send the revived run to its result.
  BaseUI<void>::Close();
}

void ContinuePopup::AdFailed() { Close(); }

void ContinuePopup::OnClickCoin() {
  // Exactly 50 coins are enough; with fewer, the countdown keeps running behind the toast.
  if (DataManager::Instance()->coin() < REVIVE_COIN) {
    GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation(TERM_NOT_ENOUGH_COIN));
    return;
  }
  ServerManager::Instance()->SendCoinRevive();
  GameManager::Instance()->SetRevive();
  SoundManager::Instance()->SetSound(eSoundType::Coin);
  BaseUI<void>::Close();
}

void ContinuePopup::Close() {
  BaseUI<void>::Close();
  GameManager* gm = GameManager::Instance();
  DataManager* dm = DataManager::Instance();
  // A tie is no new best: 120 against 120 goes straight to the result with the known rank.
  if (gm->score > dm->score)
    ServerManager::Instance()->SetScore(gm->score);
  else
    ResultPopup::Instance()->SetResult(gm->score, dm->rank);
}

}  // namespace chroma
