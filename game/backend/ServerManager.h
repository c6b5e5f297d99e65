#pragma once
// The game's front to its backend: sign-in, the server-side scripts that
// settle balances, the cosmetic purchase, the leaderboard and the display
// name. Persistent across scene loads.
//
// Until the backend client is wired in here, every entry point applies
// locally, on the profile, what the backend's reply handler would apply, and
// start-up signs in a local guest with the bundled catalogue. Those bodies
// are marked "local stand-in"; the public operations are the final ones.
#include <memory>
#include <string>

#include "game/data/ItemData.h"
#include "game/data/eDailyMissionType.h"
#include "game/framework/Singleton.h"

namespace chroma {

class ServerManager : public MonoSingleton<ServerManager> {
 public:
  bool isCheckGoogleLink = false;

  // Coins a continue costs and a rewarded result adds in the local stand-in.
  static constexpr int REVIVE_PRICE = 50;
  static constexpr int AD_REWARD_COIN = 50;
  static constexpr int FEVER_TICKET_PRICE = 100;

  void Awake() override;
  void Start() override;

  // Sign-in (local stand-in: a guest with the bundled catalogue).
  void Login();
  bool isLoggedIn() const { return loggedIn_; }

  void SetScore(int score);
  void SetRewardCoin(int coin, bool isAd);
  void SendStartFever();
  void SendCoinRevive();
  void SendPurchaseFeverTicket();
  void SendCoinReward();
  void SendFeverReward();
  void SendDailyMissionReset();
  void SendDailyReward(bool isAd);
  void SendDailyMissionClear(eDailyMissionType type);
  void SendItemPurchase(std::shared_ptr<ItemData> data, int coin);
  void GetLeaderBoard();
  void SendUpdateDisplay(std::string value);
  void GoogleLinkLogin();

 private:
  bool loggedIn_ = false;
};

}  // namespace chroma
