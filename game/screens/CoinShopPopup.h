#pragma once
// The coin shop: the coin and fever-ticket balances, the free coin reward and
// the free fever ticket behind a rewarded ad once their next-reward times
// (the profile's, written by the backend) have come, and one fever ticket
// for coins.
//
// The balances follow the hub's balance events for as long as the screen
// exists, so a change made anywhere shows at once. The two countdowns are
// the lobby's, run on this screen while it is shown: started on Open and
// again whenever the lobby restarts its own (SetTimer), which the backend
// front does after every granted timed reward. Each hides its claim mark,
// writes the time left into its label once a real-time second until the
// server clock reaches the reward time, then shows the mark and hides the
// label.
#include "game/backend/ServerManager.h"
#include "game/framework/BaseUI.h"
#include "game/platform/Routine.h"
#include "protocol/DateTime.h"

namespace chroma {

class DataManager;

// The timed coin reward's answer (the lobby's reward too): its confirmation,
// or why not.
void ConfirmCoinReward(const ServerManager::Outcome<protocol::ResponseCoinReward>& paid);

class CoinShopPopup : public BaseUI<CoinShopPopup> {
 public:
  Text* textCoin = nullptr;
  Text* textFeverTicket = nullptr;
  // The fever ticket's price, the server's (its button hidden until
  // "Login" has told it).
  SceneObject* objPurchaseFeverTicket = nullptr;
  Text* textFeverTicketPrice = nullptr;
  Text* textCoinTime = nullptr;
  SceneObject* objCoinClaim = nullptr;
  Text* textFeverTime = nullptr;
  SceneObject* objFeverClaim = nullptr;

  void Awake() override;
  void OnDestroy() override;

  void Open() override;
  void OnClickCoinReward();
  void OnClickFeverReward();
  void OnClickPurchaseFeverTicket();

  void OnEventCoinUpdate();
  void OnEventFeverTicketUpdate();

  // Restarts both countdowns while the screen is shown; hidden, it runs none.
  void SetTimer();

 private:
  // One countdown: its label and mark, and the profile's next-reward time it
  // follows (read again on every tick).
  Routine Countdown(Text* label, SceneObject* claim, protocol::DateTime DataManager::*rewardTime);
};

}  // namespace chroma
