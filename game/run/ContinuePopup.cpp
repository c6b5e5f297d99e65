/*
 * Offers a dead run its continue and carries the answer back to GameManager. Open fills the labels
 * and starts the countdown, whose remaining seconds live in a field so that an ad attempt can stop
 * and resume it. A coin, ad or replayed continue calls SetRevive and then the base close directly,
 * because this class's own Close means a refusal: it declines the continue and moves on to the
 * result.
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
  // Under a replay the back key does not answer it either: the record does.
  isEscpaeClose = !GameManager::Instance()->isReplaying();
  BaseUI<ContinuePopup>::Open();
  time = COUNT_SECONDS;
  if (imageGauge) imageGauge->fillAmount = 1;
  ExtendMethod::SetText(textCount, static_cast<int>(COUNT_SECONDS));
  ExtendMethod::SetText(textScore, GameManager::Instance()->score);
  ExtendMethod::SetText(textBestScore, static_cast<int32_t>(DataManager::Instance()->score));
  if (ButtonClose) ButtonClose->gameObject()->SetActive(false);
  const auto& rules = DataManager::Instance()->rules;
  if (buttonCoin) buttonCoin->gameObject()->SetActive(rules.has_value());
  if (rules) {
    ExtendMethod::SetText(textCoinPrice, rules->RevivePrice);
    // Being short of coins only changes the colours; the button stays pressable and OnClickCoin
    // checks the balance again.
    const bool affordable = DataManager::Instance()->coin() >= rules->RevivePrice;
    if (buttonCoin && buttonCoin->targetGraphic)
      ExtendMethod::SetColor(buttonCoin->targetGraphic, affordable ? coinColor : coinShortColor, true);
    ExtendMethod::SetColor(textCoinPrice, affordable ? coinLabelColor : coinShortLabelColor, true);
  }
  // A countdown left from an earlier opening must stop first: two of them would both subtract from
  // time, and 7 s would pass in 3.5.
  if (!count_.done()) StopCoroutine(count_);
  count_ = StartCoroutine(Countdown());
}

// The label drops fractions, so 6.98 shows 6 and the last second shows 0. With the extra second at
// the end, an unanswered popup closes after about 8 s. Restarted with time already at 0, it skips
// the loop and only waits that second.
Routine ContinuePopup::Countdown() {
  while (time > 0) {
    time -= Time::deltaTime();
    // The last step usually takes time below 0, and the clamp keeps the gauge from going negative;
    // 3.5 s left gives 0.5.
    if (imageGauge) imageGauge->fillAmount = std::max(0.0f, time) / COUNT_SECONDS;
    ExtendMethod::SetText(textCount, static_cast<int>(time));
    co_await NextFrame();
  }
  ExtendMethod::SetText(textCount, 0);
  if (imageGauge) imageGauge->fillAmount = 0;
  co_await YieldInstructionCache::WaitForSeconds(1.0f);
  // A replay's record answers the popup itself.
  if (GameManager::Instance()->isReplaying()) co_return;
  Close();
}

void ContinuePopup::OnClickAd() {
  if (!GameManager::Instance()->AcceptsPlayerInput()) return;
  // The clock stops before the ad is requested, so the countdown cannot refuse the continue while
  // the ad is on screen.
  if (!count_.done()) StopCoroutine(count_);
  AnalyticsManager::Instance()->Log("ReviveAD");
  AdsManager* ads = AdsManager::Instance();
  ads->OpenRewardAd(
      protocol::AdPlacement::Continue, [this](const std::string& view) { AdSuccess(view); }, [this] { AdFailed(); });
  // With no ad to show the player only got a toast and no answer will come:
  // the countdown goes on from where it stopped rather than leaving the popup
  // waiting forever.
  if (!ads->isRewardedShowing() && gameObject()->activeInHierarchy() && count_.done())
    count_ = StartCoroutine(Countdown());
}

// A view is recorded only when the core took the continue, so a refused one leaves no view behind.
// An empty view still continues the run.
void ContinuePopup::AdSuccess(const std::string& view) {
  // The run's record names the ad's view with its continue.
  if (GameManager::Instance()->SetRevive(runcore::ContinueKind::Ad) && !view.empty())
    GameManager::Instance()->AddAdView(view);
  BaseUI<void>::Close();
}

// Skips the AcceptsPlayerInput test of the click handlers, which refuses everything during a
// replay.
void ContinuePopup::ReplayContinue(runcore::ContinueKind kind) {
  if (!count_.done()) StopCoroutine(count_);
  GameManager::Instance()->SetRevive(kind);
  if (kind == runcore::ContinueKind::Coins) SoundManager::Instance()->SetSound(eSoundType::Coin);
  BaseUI<void>::Close();
}

void ContinuePopup::AdFailed() { Close(); }

void ContinuePopup::OnClickCoin() {
  if (!GameManager::Instance()->AcceptsPlayerInput()) return;
  const auto& rules = DataManager::Instance()->rules;
  if (!rules) return;
  // A balance equal to the price is enough.
  if (DataManager::Instance()->coin() < rules->RevivePrice) {
    GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation(TERM_NOT_ENOUGH_COIN));
    return;
  }
  ServerManager::Instance()->SendCoinRevive();
  GameManager::Instance()->SetRevive(runcore::ContinueKind::Coins);
  SoundManager::Instance()->SetSound(eSoundType::Coin);
  BaseUI<void>::Close();
}

// Declining comes before the result, because that is when GameManager keeps the run's record. A
// replay leaves early and so never submits its score. Only a strictly higher score is a new best:
// 120 against 120 shows the result with the stored rank, 121 goes to the server.
void ContinuePopup::Close() {
  BaseUI<void>::Close();
  GameManager* gm = GameManager::Instance();
  // The continue refused: the run ends here (and its record with it).
  gm->DeclineContinue();
  if (gm->isReplaying()) {
    gm->ShowReplayResult();
    return;
  }
  DataManager* dm = DataManager::Instance();
  if (gm->score > dm->score)
    ServerManager::Instance()->SetScore(gm->score);
  else
    ResultPopup::Instance()->SetResult(gm->score, dm->rank);
}

}  // namespace chroma
