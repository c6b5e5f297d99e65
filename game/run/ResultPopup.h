#pragma once
// The end of a run: score, best score, rank and the run's coins; a
// full-screen ad every few results, the review invitation from the fifth
// result on; closing pays the run's coins and returns to the lobby.
#include <functional>

#include "game/framework/BaseUI.h"
#include "game/platform/Math.h"
#include "game/platform/UI.h"

namespace chroma {

class ResultPopup : public BaseUI<ResultPopup> {
 public:
  Text* textScore = nullptr;
  Text* textBestScore = nullptr;
  Text* textRank = nullptr;
  Text* textCoin = nullptr;
  // The reward-ad button's label: the run's coins and the backend's bonus.
  Text* textRewardAd = nullptr;
  // Under the ad's sum: what it is made of.
  Text* textRewardAdDetail = nullptr;
  Color rankColor = Color::White();
  Color rankChangeColor = Color::Hex(0xffd84a);
  int adCount = 0;
  int reviewCount = 0;

  static constexpr int FULLSCREEN_AD_RESULTS = 3;
  static constexpr int REVIEW_RESULTS = 5;
  // Coins the backend adds to the run's coins when they are paid after the
  // reward ad ("RewardCoin" with AD).
  static constexpr const char* TERM_REWARD_AD = "name_result_ad_reward";
  // The same for a run that earned no coins: the bonus alone.
  static constexpr const char* TERM_REWARD_AD_BONUS = "name_result_ad_bonus";

  // Opens the review invitation (a lobby screen; the content wires it).
  static inline std::function<void()> openReview;

  void SetResult(int score, int preRank);
  // A replay's end: its score and coins, nothing counted (no missions, no
  // full-screen ad, no review); closing pays nothing and returns to the lobby.
  void ShowReplayResult(int score, int coins);
  bool isReplayResult() const { return replay_; }
  void ADCallBack(bool isSuccess);
  void Close() override;
  void OnClickRewardAd();
  // The ad's view, as the reward call names it (none: an ad the server
  // did not ticket, which it pays nothing for).
  void SuccessAd(const std::string& view);
  void SuccessAd() { SuccessAd(std::string()); }

 private:
  void ShowRewardAdButton(bool on);
  bool replay_ = false;
};

}  // namespace chroma
