/*
 * Fills one popup with whatever was just received. Each overload first runs the plain Open, which
 * hides the pictures and resets the state, then turns on its own picture and text. Cosmetic items
 * end in ShowGotThis, whose text is translated again on a language change, while price rewards
 * show an amount. ExpectRunCoinReward must be called before the opening it is meant for.
 */
#include "game/ads/RewardConfirmPopup.h"

#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/data/ColorSetting.h"
#include "game/platform/Localization.h"

namespace chroma {

void RewardConfirmPopup::Open() {
  BaseUI<RewardConfirmPopup>::Open();
  for (Image* coin : imagesCoin) ExtendMethod::SetActive(coin, false);
  ExtendMethod::SetActive(imageBody, false);
  ExtendMethod::SetActive(imageEffect, false);
  ExtendMethod::SetActive(imageFever, false);
  ExtendMethod::SetActive(objColor, false);
  // Cleared so that a language change does not overwrite an amount with the "got this" text.
  showsGotThis_ = false;
  ExtendMethod::SetActive(textDetail, false);
  runCoins_.reset();
}

void RewardConfirmPopup::Open(eItemPriceType type, int value) {
  // Copied before Open(), which resets runCoins_. A type other than Coin ignores the expectation,
  // and it is still used up.
  const std::optional<int> runCoins = type == eItemPriceType::Coin ? runCoins_ : std::nullopt;
  Open();
  if (type == eItemPriceType::FeverTicket)
    ExtendMethod::SetActive(imageFever, true);
  else if (type == eItemPriceType::Coin && !imagesCoin.empty())
    ExtendMethod::SetActive(imagesCoin.front(), true);
  // With value 50 and run coins 120 this shows "+170" and the detail line names 120 and 50; with
  // run coins 0 it shows "+50" and no detail.
  ExtendMethod::SetText(textValue, "+" + std::to_string(value + runCoins.value_or(0)));
  // A run that earned nothing: the amount is the bonus alone, as the
  // result's ad said.
  if (runCoins && *runCoins > 0 && textDetail) {
    std::string line = Localization::Get().GetTranslation(TERM_RUN_COINS_BONUS);
    line = ExtendMethod::SetParameter(line, "0", std::to_string(*runCoins));
    textDetail->text = ExtendMethod::SetParameter(line, "1", std::to_string(value));
    ExtendMethod::SetActive(textDetail, true);
  }
}

void RewardConfirmPopup::ExpectRunCoinReward(std::optional<int> runCoins) { runCoins_ = runCoins; }

void RewardConfirmPopup::ShowBody(const std::shared_ptr<Sprite>& body, const std::shared_ptr<Sprite>& face) {
  ExtendMethod::SetActive(imageBody, true);
  ExtendMethod::SetSprite(imageBody, body);
  ExtendMethod::SetSprite(imageFace, face);
}

void RewardConfirmPopup::ShowGotThis() {
  ExtendMethod::SetTranslationText(textValue, TERM_GOT_THIS);
  showsGotThis_ = true;
}

void RewardConfirmPopup::OnLocalizeEvent() {
  // Only the fixed phrase is set again; an amount is left as it is.
  if (showsGotThis_) ExtendMethod::SetTranslationText(textValue, TERM_GOT_THIS);
}

void RewardConfirmPopup::Open(const BodyData& item) {
  Open();
  const auto& faces = DataManager::Instance()->faceItems;
  // A body is pictured with the first face in the list, or with a null face sprite if the list is
  // empty.
  ShowBody(item.sprite, faces.empty() ? nullptr : faces.front()->sprite);
  ShowGotThis();
}

void RewardConfirmPopup::Open(const FaceData& item) {
  Open();
  const auto& bodies = DataManager::Instance()->bodyItems;
  // The reverse case: the new face is shown on the first body.
  ShowBody(bodies.empty() ? nullptr : bodies.front()->sprite, item.sprite);
  ShowGotThis();
}

void RewardConfirmPopup::Open(const EffectData& item) {
  Open();
  ExtendMethod::SetActive(imageEffect, true);
  ExtendMethod::SetSprite(imageEffect, item.sprite);
  ShowGotThis();
}

void RewardConfirmPopup::Open(const ColorData& item) {
  Open();
  ExtendMethod::SetActive(objColor, true);
  if (item.colorSetting) ExtendMethod::SetColor(imageColor, item.colorSetting->joystickColor);
  ShowGotThis();
}

// Overloads are chosen at compile time, so the item's real kind is found by casts and passed on.
void RewardConfirmPopup::Open(const ItemData& item) {
  if (auto* body = dynamic_cast<const BodyData*>(&item)) return Open(*body);
  if (auto* face = dynamic_cast<const FaceData*>(&item)) return Open(*face);
  if (auto* effect = dynamic_cast<const EffectData*>(&item)) return Open(*effect);
  if (auto* color = dynamic_cast<const ColorData*>(&item)) return Open(*color);
  // An item of another kind opens the popup with no picture turned on.
  Open();
}

}  // namespace chroma
