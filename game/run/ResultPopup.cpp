/*
 * Fills the result screen for a finished run (SetResult) or a replay (ShowReplayResult) from the
 * game's and the profile's data, then opens it. The replay_ flag set on the way in decides what
 * the exits do: after a run, Close pays the run's coins, while the reward ad leads through
 * SuccessAd, which asks for the coins with the ad's view. Each run takes one of these exits, and
 * both return the game to the lobby through OnReset.
 */
#include "game/ads/PayoutNotice.h"
#include "game/run/ResultPopup.h"

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"
#include "game/run/GameManager.h"
#include "game/run/PlayerObject.h"

namespace chroma {

// Switches the label's parent, so the whole button goes with its text; a label without a parent is
// left alone.
void ResultPopup::ShowRewardAdButton(bool on) {
  if (textRewardAd && textRewardAd->gameObject()->parent()) textRewardAd->gameObject()->parent()->SetActive(on);
}

void ResultPopup::ShowReplayResult(int score, int coins) {
  replay_ = true;
  DataManager* dm = DataManager::Instance();
  ShowRewardAdButton(false);
  if (textRank) {
    textRank->color = rankColor;
    // The rank counts from 0 and is negative when there is none: rank 0 reads "1".
    ExtendMethod::SetText(textRank, dm->rank < 0 ? std::string("-") : std::to_string(dm->rank + 1));
  }
  ExtendMethod::SetText(textScore, score);
  ExtendMethod::SetText(textBestScore, static_cast<int32_t>(dm->score));
  ExtendMethod::SetText(textCoin, ExtendMethod::SetParameter("+{0}", "0", std::to_string(coins)));
  Open();
}

void ResultPopup::SetResult(int score, int preRank) {
  replay_ = false;
  GameManager* gm = GameManager::Instance();
  DataManager* dm = DataManager::Instance();
  if (gm->player) gm->player->gameObject()->SetActive(false);

  adCount += 1;
  // The count rises even when ads are removed, but only the third result since the last successful
  // ad gets here: counts 1 and 2 pass by.
  if (!dm->isAdRemove && adCount >= FULLSCREEN_AD_RESULTS) {
    AnalyticsManager::Instance()->Log("FullScreenAD");
    AdsManager::Instance()->OpenFullScreenAd([this](bool ok) { ADCallBack(ok); });
  }

  if (!dm->isReview()) {
    // The count is not reset here, so from the fifth result on the invitation opens at each result
    // until isReview() turns true.
    reviewCount += 1;
    if (reviewCount >= REVIEW_RESULTS && openReview) openReview();
  }

  if (textRank) {
    // A smaller rank is better: going from 7 to 4 takes the change colour. With a negative preRank
    // the comparison fails, so a first placing keeps the plain colour.
    textRank->color = (dm->rank >= 0 && dm->rank < preRank) ? rankChangeColor : rankColor;
    // No leaderboard position yet reads "-", as in the lobby.
    ExtendMethod::SetText(textRank, dm->rank < 0 ? std::string("-") : std::to_string(dm->rank + 1));
  }

  ExtendMethod::SetText(textScore, score);
  ExtendMethod::SetText(textBestScore, static_cast<int32_t>(dm->score));
  ExtendMethod::SetText(textCoin, ExtendMethod::SetParameter("+{0}", "0", std::to_string(gm->coin)));
  // The bonus is the server's: without its rules the ad is not offered, nor
  // where it would pay nothing.
  const int adPays = dm->rules ? gm->coin + dm->rules->RewardCoinAdBonus : 0;
  ShowRewardAdButton(adPays > 0);
  // A sum above 0 implies that rules is set, which the reads of the bonus below rely on. With 12
  // coins and a bonus of 50 the label reads "+62".
  if (adPays > 0) {
    ExtendMethod::SetText(textRewardAd, "+" + std::to_string(adPays));
    const std::string bonus = std::to_string(dm->rules->RewardCoinAdBonus);
    std::string detail;
    if (gm->coin > 0) {
      // The two placeholders are filled in turn: {0} with the run's coins, then {1} with the
      // bonus.
      detail = ExtendMethod::SetParameter(Localization::Get().GetTranslation(TERM_REWARD_AD), "0",
                                          std::to_string(gm->coin));
      detail = ExtendMethod::SetParameter(detail, "1", bonus);
    } else {
      detail = ExtendMethod::SetParameter(Localization::Get().GetTranslation(TERM_REWARD_AD_BONUS), "0", bonus);
    }
    ExtendMethod::SetText(textRewardAdDetail, detail);
  }
  // Drops the run coins an earlier result may have announced; only SuccessAd sets them again.
  RewardConfirmPopup::Instance()->ExpectRunCoinReward(std::nullopt);

  GameEventManager::Instance()->OnEventGameResult();

  // Today's missions take what the finished run counts for them (its play
  // and its score); nothing without a finished run.
  const runcore::RunOutcome run = gm->core().outcome();
  if (run.finished) {
    dm->missionScore(dm->missionScore() + run.missions.score);
    dm->missionPlay(dm->missionPlay() + run.missions.play);
  }

  Open();
}

// A failed ad leaves the count at or above the limit, so the next result tries again.
void ResultPopup::ADCallBack(bool isSuccess) {
  if (isSuccess) adCount = 0;
}

void ResultPopup::Close() {
  GameManager* gm = GameManager::Instance();
  // Must come before replay_ is cleared, or a replay would be paid. A run without coins sends no
  // request.
  if (gm->coin > 0 && !replay_) ServerManager::Instance()->SetRewardCoin(gm->coin, false);
  replay_ = false;
  BaseUI<void>::Close();
  gm->OnReset();
}

void ResultPopup::OnClickRewardAd() {
  if (replay_ || !DataManager::Instance()->rules) return;
  AnalyticsManager::Instance()->Log("ResultCoinAD");
  // The last callback is the ordinary Close, which still pays the run's coins, without the bonus.
  AdsManager::Instance()->OpenRewardAd(
      protocol::AdPlacement::ResultBonus, [this](const std::string& view) { SuccessAd(view); }, [this] { Close(); });
}

void ResultPopup::SuccessAd(const std::string& view) {
  if (replay_) return;
  // The base Close, not this class's own: that one would also pay the coins without the ad, on top
  // of the request below.
  BaseUI<void>::Close();
  GameManager* gm = GameManager::Instance();
  gm->OnReset();
  // The confirmation that the reply opens shows the run's coins with the bonus.
  RewardConfirmPopup::Instance()->ExpectRunCoinReward(gm->coin);
  // The reply handler captures nothing of the popup, which is already closed when the answer
  // comes.
  ServerManager::Instance()->SetRewardCoin(gm->coin, true, view, [](const ServerManager::Outcome<int>& paid) {
    if (!paid.ok()) {
      ShowPayoutRefused(paid.why, paid.coin, paid.feverTicket);
      return;
    }
    const auto& rules = DataManager::Instance()->rules;
    RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, rules ? rules->RewardCoinAdBonus : 0);
  });
}

}  // namespace chroma
