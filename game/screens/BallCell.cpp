/*
 * Fills a pooled cell from one of three item kinds and answers its tap. Each Initialize overload
 * clears the other two pointers, sets the pictures for its kind and ends in SetUp, which works out
 * the in-use mark, the price tag and the background from the profile. The same pointers later tell
 * item, isWorn and OnClick which kind the cell holds.
 */
#include "game/screens/BallCell.h"

#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/SoundManager.h"
#include "game/screens/ShopPopup.h"

namespace chroma {

// A null item leaves all three pointers null and the pictures as they were; item() then returns
// null and a tap does nothing.
void BallCell::Initialize(std::shared_ptr<BodyData> item) {
  faceData.reset();
  effectData.reset();
  bodyData = std::move(item);
  if (!bodyData) return;
  ExtendMethod::SetActive(imageBody, true);
  ExtendMethod::SetSprite(imageBody, bodyData->KEY_ICON);
  ExtendMethod::SetSprite(imageFace, DEFAULT_FACE);
  ExtendMethod::SetActive(imageEffect, false);
  SetUp(*bodyData);
}

void BallCell::Initialize(std::shared_ptr<FaceData> item) {
  bodyData.reset();
  effectData.reset();
  faceData = std::move(item);
  if (!faceData) return;
  ExtendMethod::SetActive(imageBody, true);
  ExtendMethod::SetSprite(imageBody, DEFAULT_BODY);
  ExtendMethod::SetSprite(imageFace, faceData->KEY_ICON);
  ExtendMethod::SetActive(imageEffect, false);
  SetUp(*faceData);
}

void BallCell::Initialize(std::shared_ptr<EffectData> item) {
  bodyData.reset();
  faceData.reset();
  effectData = std::move(item);
  if (!effectData) return;
  // The face needs no call of its own, as it is hidden together with the body.
  ExtendMethod::SetActive(imageBody, false);
  ExtendMethod::SetActive(imageEffect, true);
  ExtendMethod::SetSprite(imageEffect, effectData->KEY_ICON);
  SetUp(*effectData);
}

// Runs after the data pointer is set, because isWorn reads that pointer and not the item passed
// in.
void BallCell::SetUp(const ItemData& item) {
  ExtendMethod::SetActive(confirm, isWorn());
  const bool owned = item.IsOwned();
  ExtendMethod::SetText(textPrice, item.coin());
  // A price equal to the balance is within reach: at a price of 100, a balance of 100 gives
  // priceColor and 99 gives priceShortColor.
  ExtendMethod::SetColor(textPrice, DataManager::Instance()->coin() >= item.coin() ? priceColor : priceShortColor, true);
  ExtendMethod::SetActive(textPrice, !owned);
  ExtendMethod::SetColor(imageBG, owned ? enableColor : disableColor);
}

std::shared_ptr<ItemData> BallCell::item() const {
  if (bodyData) return bodyData;
  if (faceData) return faceData;
  return effectData;
}

bool BallCell::isOwned() const {
  auto shown = item();
  return shown && shown->IsOwned();
}

// Compares shared pointers, so the worn item must be the same object as the cell's, not just one
// with the same key.
bool BallCell::isWorn() const {
  DataManager* dm = DataManager::Instance();
  if (bodyData) return dm->currentBody() == bodyData;
  if (faceData) return dm->currentFace() == faceData;
  if (effectData) return dm->currentEffect() == effectData;
  return false;
}

void BallCell::OnClick() {
  // Held here: wearing refreshes the grid, which sets this cell up again.
  const std::shared_ptr<ItemData> shown = item();
  if (!shown) return;
  if (shown->IsOwned()) {
    // A tap on the worn item ends here, with no profile write and no sound.
    if (isWorn()) return;
    DataManager* dm = DataManager::Instance();
    if (bodyData)
      dm->currentBody(bodyData);
    else if (faceData)
      dm->currentFace(faceData);
    else
      dm->currentEffect(effectData);
    SoundManager::Instance()->SetSound(eSoundType::Intro);
    return;
  }
  // The shop's avatar tries the item on while the player thinks it over.
  if (ShopPopup::HasInstance()) ShopPopup::Instance()->TryOn(shown);
  ShopPopup::OfferPurchase(shown);
}

}  // namespace chroma
