/*
 * Draws the player's ball for the lobby and keeps it up to date by polling. Refresh reads the worn
 * items and the colour set, remembers what it drew and passes it to ShowBall. Update compares
 * those remembered values with the current ones each frame, calls Refresh when one differs, and
 * then moves the bobbing object.
 */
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
// Gives colour 0 when the set is too short to hold the start index, so the caller always gets a
// number it can look up.
int StartColorIndex() {
  const auto set = ColorManager::CurrentColorSet();
  const auto at = static_cast<size_t>(GameManager::START_SELECT_INDEX);
  return at < set.size() ? set[at] : 0;
}
}  // namespace

void ShowBall(Image* body, Image* face, const std::vector<Image*>& trail, const BodyData* bodyItem,
              const FaceData* faceItem, const EffectData* effectItem, const ColorSetting& colors) {
  ExtendMethod::SetSprite(body, bodyItem ? bodyItem->KEY_ICON : std::string(BallCell::DEFAULT_BODY));
  ExtendMethod::SetColor(body, colors.playerColor, false);
  ExtendMethod::SetSprite(face, faceItem ? faceItem->KEY_ICON : std::string(BallCell::DEFAULT_FACE));
  ExtendMethod::SetColor(face, colors.playerFaceColor, false);
  for (Image* particle : trail) {
    ExtendMethod::SetActive(particle, effectItem != nullptr);
    // Without an effect the particle is already hidden, and there is no KEY_ICON to read.
    if (!effectItem) continue;
    ExtendMethod::SetSprite(particle, ShopPopup::TRAIL_PREFIX + effectItem->KEY_ICON);
    ExtendMethod::SetColor(particle, colors.playerColor, false);
  }
}

void LobbyAvatar::Refresh() {
  DataManager* dm = DataManager::Instance();
  ColorManager* colors = ColorManager::Instance();
  if (!dm || !colors) return;
  const auto body = dm->currentBody();
  const auto face = dm->currentFace();
  const auto effect = dm->currentEffect();
  // Kept as bare addresses for the comparison in Update and never dereferenced; the local pointers
  // above serve the drawing.
  body_ = body.get();
  face_ = face.get();
  effect_ = effect.get();
  color_ = StartColorIndex();
  ShowBall(imageBody, imageFace, imageTrail, body.get(), face.get(), effect.get(), colors->GetColorSetting(color_));
  const auto set = ColorManager::CurrentColorSet();
  if (imageTile && set.size() > 1) ExtendMethod::SetColor(imageTile, colors->GetColorSetting(set[1]).tileColor, false);
}

void LobbyAvatar::Update() {
  DataManager* dm = DataManager::Instance();
  if (dm && ColorManager::Instance() &&
      (dm->currentBody().get() != body_ || dm->currentFace().get() != face_ ||
       dm->currentEffect().get() != effect_ || StartColorIndex() != color_))
    Refresh();
  // A period of zero or less stops the bobbing and keeps the division below valid.
  if (!bobbing || period <= 0) return;
  // The phase is the fraction of a cycle done, wrapped below 1 so it does not grow over a long
  // stay. With period 2.4, 0.6 seconds add 0.25, where the sine is 1 and the object stands at its
  // full `bob` of 24.
  phase_ = std::fmod(phase_ + Time::unscaledDeltaTime() / period, 1.0f);
  if (auto* rt = bobbing->GetComponent<RectTransform>())
    rt->anchoredPosition.y = bob * std::sin(2 * std::numbers::pi_v<float> * phase_);
}

}  // namespace chroma
