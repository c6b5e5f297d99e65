/*
 * Runs the coin shop: two timed rewards paid for watching an ad, and a fever ticket bought with
 * coins. Opening fills the balances and the price and starts a countdown for each reward, which
 * swaps its label for the claim button when the time comes. A claim goes from the ad to the server
 * with the ad's view, and the answer opens either the confirmation or the refusal notice. While
 * the popup exists, the balance labels follow the update events it subscribes to in Awake.
 */
#include "game/ads/RewardConfirmPopup.h"
#include "game/ads/PayoutNotice.h"
#include "game/screens/CoinShopPopup.h"

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/AnalyticsManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/Show.h"
#include "game/screens/LobbyUI.h"

namespace chroma {

// The timed coin reward's answer: its confirmation, or why not.
void ConfirmCoinReward(const ServerManager::Outcome<protocol::ResponseCoinReward>& paid) {
  if (paid.ok())
    RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, paid.record->RewardCoin);
  else
    ShowPayoutRefused(paid.why, paid.coin, paid.feverTicket);
}

namespace {
// A reward is due from the very second of its time on.
bool Due(protocol::DateTime rewardTime) { return TimeManager::Instance()->currentTime() >= rewardTime; }
}  // namespace

void CoinShopPopup::Awake() {
  BaseUI::Awake();
  auto* hub = GameEventManager::Instance();
  hub->EventCoinUpdate.Subscribe(this, &CoinShopPopup::OnEventCoinUpdate);
  hub->EventFeverTicketUpdate.Subscribe(this, &CoinShopPopup::OnEventFeverTicketUpdate);
}

// Undoes each subscription of Awake, so the hub does not call a destroyed popup.
void CoinShopPopup::OnDestroy() {
  auto* hub = GameEventManager::Instance();
  hub->EventCoinUpdate.Unsubscribe(this, &CoinShopPopup::OnEventCoinUpdate);
  hub->EventFeverTicketUpdate.Unsubscribe(this, &CoinShopPopup::OnEventFeverTicketUpdate);
  BaseUI::OnDestroy();
}

void CoinShopPopup::Open() {
  BaseUI::Open();
  AnalyticsManager::Instance()->Log("open_coinshop");
  // The handlers are called directly, since the labels have to be right before any balance
  // changes.
  OnEventCoinUpdate();
  OnEventFeverTicketUpdate();
  const auto& rules = DataManager::Instance()->rules;
  // Without the server's rules there is no price to show, so the purchase is not offered.
  ExtendMethod::SetActive(objPurchaseFeverTicket, rules.has_value());
  if (rules) ExtendMethod::SetText(textFeverTicketPrice, rules->FeverTicketPrice);
  // Comes after the base Open: SetTimer starts nothing on an inactive object.
  SetTimer();
}

// Checks the time itself and does not rely on the claim button being hidden. The reply handler is
// a free function, so it does not need the popup to be open still.
void CoinShopPopup::OnClickCoinReward() {
  if (!Due(DataManager::Instance()->coinRewardTime)) return;
  AdsManager::Instance()->OpenRewardAd(
      protocol::AdPlacement::TimeRewardCoin,
      [](const std::string& view) { ServerManager::Instance()->SendCoinReward(view, ConfirmCoinReward); }, nullptr);
}

void CoinShopPopup::OnClickFeverReward() {
  if (!Due(DataManager::Instance()->feverRewardTime)) return;
  AdsManager::Instance()->OpenRewardAd(
      protocol::AdPlacement::TimeRewardFever,
      [](const std::string& view) {
        // What the server added, from the balance before its answer.
        const int before = DataManager::Instance()->feverTicket();
        // The answer carries the new total, not the amount added: with 3 tickets before and 5 in
        // the record, the confirmation shows 2.
        ServerManager::Instance()->SendFeverReward(view, [before](const auto& paid) {
          if (paid.ok())
            RewardConfirmPopup::Instance()->Open(eItemPriceType::FeverTicket, paid.record->FeverTicket - before);
          else
            ShowPayoutRefused(paid.why, paid.coin, paid.feverTicket);
        });
      },
      nullptr);
}

void CoinShopPopup::OnClickPurchaseFeverTicket() {
  // Asked for only with the coins the server's price takes.
  const auto& rules = DataManager::Instance()->rules;
  // A balance equal to the price is enough. The server still decides, and its refusal is handled
  // below.
  if (!rules || DataManager::Instance()->coin() < rules->FeverTicketPrice) return;
  ServerManager::Instance()->SendPurchaseFeverTicket([](const auto& bought) {
    if (bought.ok())
      RewardConfirmPopup::Instance()->Open(eItemPriceType::FeverTicket, 1);
    else
      ShowPayoutRefused(bought.why, bought.coin, bought.feverTicket);
  });
  // Logs the request, whatever the server answers.
  AnalyticsManager::Instance()->Log("purchase_feverticket");
}

void CoinShopPopup::OnEventCoinUpdate() { ExtendMethod::SetText(textCoin, DataManager::Instance()->coin()); }

void CoinShopPopup::OnEventFeverTicketUpdate() {
  ExtendMethod::SetText(textFeverTicket, DataManager::Instance()->feverTicket());
}

void CoinShopPopup::SetTimer() {
  // Ends the countdowns of an earlier opening, or two would write to the same label.
  StopAllRoutines();
  if (!gameObject()->activeInHierarchy()) return;
  // The reward time goes in as a pointer to member, so one routine serves both rewards and can
  // read the current value on each pass.
  StartCoroutine(Countdown(textCoinTime, objCoinClaim, &DataManager::coinRewardTime));
  StartCoroutine(Countdown(textFeverTime, objFeverClaim, &DataManager::feverRewardTime));
}

// Shows the label while the reward is not due, then the claim button, and ends there: a reward
// time set later is counted down only after SetTimer runs again.
Routine CoinShopPopup::Countdown(Text* label, SceneObject* claim, protocol::DateTime DataManager::*rewardTime) {
  Show(claim, false);
  Show(label, true);
  // Reads the time anew on each pass, so a reward time changed during the wait shows within about
  // a second.
  while (!Due(DataManager::Instance()->*rewardTime)) {
    ExtendMethod::SetText(label, LobbyUI::CountdownText(LobbyUI::SecondsUntil(DataManager::Instance()->*rewardTime)));
    // Waits in real time, so the countdown also runs while the time scale is 0.
    co_await WaitForSecondsRealtime(1);
  }
  Show(claim, true);
  Show(label, false);
}

}  // namespace chroma
