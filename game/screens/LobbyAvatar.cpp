#include "game/screens/LobbyAvatar.h"

#include <cmath>
#include <numbers>

#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/platform/Time.h"
#include "game/run/GameManager.h"
#include "game/screens/BallCell.h"
#include "game/screens/ShopPopup.h"

namespace chroma {

namespace {
int StartColorIndex() {
  const auto set = ColorManager::CurrentColorSet();
  const auto at = static_cast<size_t>(GameManager::START_SELECT_INDEX);
  return at < set.size() ? set[at] : 0;
}
}  // namespace

void LobbyAvatar::Refresh() {
  DataManager* dm = DataManager::Instance();
  ColorManager* colors = ColorManager::Instance();
  if (!dm || !colors) return;
  const auto body = dm->currentBody();
  const auto face = dm->currentFace();
  const auto effect = dm->currentEffect();
  body_ = body.get();
  face_ = face.get();
  effect_ = effect.get();
  color_ = StartColorIndex();
  const ColorSetting& setting = colors->GetColorSetting(color_);
  ExtendMethod::SetSprite(imageBody, body ? body->KEY_ICON : std::string(BallCell::DEFAULT_BODY));
  ExtendMethod::SetColor(imageBody, setting.playerColor, false);
  ExtendMethod::SetSprite(imageFace, face ? face->KEY_ICON : std::string(BallCell::DEFAULT_FACE));
  ExtendMethod::SetColor(imageFace, setting.playerFaceColor, false);
  const auto set = ColorManager::CurrentColorSet();
  if (imageTile && set.size() > 1) ExtendMethod::SetColor(imageTile, colors->GetColorSetting(set[1]).tileColor, false);
  for (Image* particle : imageTrail) {
    ExtendMethod::SetActive(particle, effect != nullptr);
    if (!effect) continue;
    ExtendMethod::SetSprite(particle, ShopPopup::TRAIL_PREFIX + effect->KEY_ICON);
    ExtendMethod::SetColor(particle, setting.playerColor, false);
  }
}

void LobbyAvatar::Update() {
  DataManager* dm = DataManager::Instance();
  if (dm && ColorManager::Instance() &&
      (dm->currentBody().get() != body_ || dm->currentFace().get() != face_ ||
       dm->currentEffect().get() != effect_ || StartColorIndex() != color_))
    Refresh();
  if (!bobbing || period <= 0) return;
  phase_ = std::fmod(phase_ + Time::unscaledDeltaTime() / period, 1.0f);
  if (auto* rt = bobbing->GetComponent<RectTransform>())
    rt->anchoredPosition.y = bob * std::sin(2 * std::numbers::pi_v<float> * phase_);
}

}  // namespace chroma
