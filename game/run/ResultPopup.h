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
  Color rankColor = Color::White();
  Color rankChangeColor = Color::Hex(0xffd84a);
  int adCount = 0;
  int reviewCount = 0;

  static constexpr int FULLSCREEN_AD_RESULTS = 3;
  static constexpr int REVIEW_RESULTS = 5;

  // Opens the review invitation (a lobby screen; the content wires it).
  static inline std::function<void()> openReview;

  void SetResult(int score, int preRank);
  void ADCallBack(bool isSuccess);
  void Close() override;
  void OnClickRewardAd();
  void SuccessAd();
};

}  // namespace chroma
