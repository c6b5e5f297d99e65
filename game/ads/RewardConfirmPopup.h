#pragma once
// Tells the player what they have just received: coins, a fever ticket, or a
// cosmetic item. It only displays; every overload first clears the pictures
// of the previous opening.
#include <memory>
#include <optional>
#include <vector>

#include "game/data/ItemData.h"
#include "game/data/eItemPriceType.h"
#include "game/framework/BaseUI.h"

namespace chroma {

class RewardConfirmPopup : public BaseUI<RewardConfirmPopup> {
 public:
  static constexpr const char* TERM_GOT_THIS = "name_got_this";

  std::vector<Image*> imagesCoin;
  Image* imageBody = nullptr;
  Image* imageFace = nullptr;
  Image* imageEffect = nullptr;
  Image* imageFever = nullptr;
  SceneObject* objColor = nullptr;
  Image* imageColor = nullptr;
  Text* textValue = nullptr;
  // A line under the amount: what the coins are made of (may be null).
  Text* textDetail = nullptr;
  static constexpr const char* TERM_RUN_COINS_BONUS = "name_reward_run_coins_bonus";

  void Open() override;
  // Coins (Coin) or a fever ticket (FeverTicket): the picture and "+value".
  void Open(eItemPriceType type, int value);
  void Open(const BodyData& item);
  void Open(const FaceData& item);
  void Open(const EffectData& item);
  void Open(const ColorData& item);
  // The overload for the item's own kind.
  void Open(const ItemData& item);
  // "You got it!" follows a language change while it is shown.
  void OnLocalizeEvent() override;
  // The next coin confirmation pays a run's coins after the result popup's
  // reward ad: the backend reports the bonus it added, the popup shows the
  // run's coins plus that bonus and a line naming both. Any opening uses the
  // expectation up; nullopt drops it.
  void ExpectRunCoinReward(std::optional<int> runCoins);

 private:
  void ShowBody(const std::shared_ptr<Sprite>& body, const std::shared_ptr<Sprite>& face);
  void ShowGotThis();
  bool showsGotThis_ = false;
  std::optional<int> runCoins_;
};

}  // namespace chroma
