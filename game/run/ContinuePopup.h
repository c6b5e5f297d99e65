#pragma once
// The run's single continue after its first death: the server's revive price
// in coins (its coin button is not offered before "Login" told it) or a rewarded ad,
// within a 7 s countdown. Closing it any other way (countdown end, failed ad,
// back key) takes the result path.
#include "game/framework/BaseUI.h"
#include "game/platform/UI.h"
#include "runcore/RunCore.h"

namespace chroma {

class ContinuePopup : public BaseUI<ContinuePopup> {
 public:
  Text* textCount = nullptr;
  Text* textScore = nullptr;
  Text* textBestScore = nullptr;
  Image* imageGauge = nullptr;
  Button* buttonCoin = nullptr;
  Text* textCoinPrice = nullptr;
  // The coin button's face and label while the balance pays the price, and
  // dimmed while it does not (the content's colours).
  Color coinColor = Color::White();
  Color coinLabelColor = Color::White();
  Color coinShortColor = Color::White();
  Color coinShortLabelColor = Color::White();
  float time = 0;

  static constexpr float COUNT_SECONDS = 7.0f;
  // The toast when the coins fall short ("코인이 부족합니다." in Korean).
  static constexpr const char* TERM_NOT_ENOUGH_COIN = "name_notenough_gold";

  void Open() override;
  void OnClickAd();
  void OnClickCoin();
  // The ad's view, as the reward call names it (none: an ad the server
  // did not ticket, which it pays nothing for).
  void AdSuccess(const std::string& view);
  void AdSuccess() { AdSuccess(std::string()); }
  void AdFailed();
  // A replay's continue: the popup closes and the run goes on, as after a
  // paid one, with nothing paid.
  void ReplayContinue(runcore::ContinueKind kind);
  // The end-of-run step: closes, then the result (or a new best score first).
  void Close() override;

  bool isCounting() const { return !count_.done(); }

 private:
  Routine Countdown();
  Coroutine count_;
};

}  // namespace chroma
