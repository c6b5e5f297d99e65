/*
 * Shows one colour in a grid cell and ties the cell to the screen above it. A tap on an owned
 * colour goes up through OnPickColor, and the frame comes back down through the host's selection
 * event, so the tap itself does not set the frame. Initialize takes the look from the colour table
 * and the price and check states from the profile.
 */
#include "game/screens/ColorCell.h"

#include "game/data/ColorManager.h"
#include "game/data/DataManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/SoundManager.h"
#include "game/screens/ShopPopup.h"

namespace chroma {

// The symbol is also hidden when the setting has none. Sprite and ink are then left as they were,
// since they are set again before the next showing.
void PaintColorSymbol(Image* image, int index) {
  if (!image) return;
  const ColorSetting& setting = ColorManager::Instance()->GetColorSetting(index);
  const bool shown = ColorManager::showSymbols() && setting.symbol;
  if (shown) {
    image->sprite = setting.symbol;
    image->color = setting.symbolColor;
  }
  image->gameObject()->SetActive(shown);
}

// The handle tells whether the host component still exists; host_ is a plain pointer to its
// interface and must not be used without this test.
ColorCellHost* ColorCell::host() const { return hostObject_.get() ? host_ : nullptr; }

// Can be called repeatedly: listening_ prevents a second subscription, and when no host is found
// it stays false, so the next call searches again.
void ColorCell::Listen() {
  if (listening_) return;
  if (!host_) {
    // The host is the screen whose grid holds the cell.
    if (auto* found = gameObject()->GetComponentInParent<ColorCellHost>()) {
      host_ = found;
      // ColorCellHost is not a Component itself, hence the cast across. A host that is no
      // component gives a null handle, and host() then reports none.
      hostObject_ = Handle<Component>(dynamic_cast<Component*>(found));
    }
  }
  if (ColorCellHost* h = host()) {
    h->EventSelectIndex.Subscribe(this, &ColorCell::OnEventSelectIndex);
    listening_ = true;
  }
}

// The flag is cleared even when the host is gone, as there is then no list left to unsubscribe
// from.
void ColorCell::StopListening() {
  if (!listening_) return;
  listening_ = false;
  if (ColorCellHost* h = host()) h->EventSelectIndex.Unsubscribe(this, &ColorCell::OnEventSelectIndex);
}

void ColorCell::OnEnable() { Listen(); }

void ColorCell::OnDisable() { StopListening(); }

void ColorCell::Initialize(std::shared_ptr<ColorData> data, int joystickIndex) {
  colorData = std::move(data);
  selected_ = false;
  // A cell made by its grid may have woken before it was placed under it.
  if (isActiveAndEnabled()) Listen();
  if (!colorData) return;

  const int index = colorData->index;
  // The table in force, not the catalogue's copy: the colour-blind mode
  // may have changed it since sign-in.
  const ColorSetting& setting = ColorManager::Instance()->GetColorSetting(index);
  ExtendMethod::SetSprite(imageColor, ItemData::IconKey(SWATCH_PREFIX, index));
  ExtendMethod::SetColor(imageColor, setting.joystickColor);
  ExtendMethod::SetColor(imageBrush, defaultColor);
  // Undoes the SELECT_ALPHA that an earlier selection left on a reused cell.
  ExtendMethod::SetAlpha(imageColor, 1);
  PaintColorSymbol(imageSymbol, index);

  const bool owned = colorData->isPossession();
  ExtendMethod::SetText(textPrice, colorData->coin());
  ExtendMethod::SetColor(textPrice, DataManager::Instance()->coin() >= colorData->coin() ? priceColor : priceShortColor,
                         true);
  ExtendMethod::SetActive(textPrice, !owned);

  const auto& color3 = DataManager::Instance()->color3;
  // A slot outside the set, such as -1, shows no check mark. With a set of 4, 0, 7 and slot 2,
  // only the cell of colour 7 is checked.
  const bool checked = joystickIndex >= 0 && joystickIndex < static_cast<int>(color3.size()) &&
                       color3[static_cast<size_t>(joystickIndex)] == index;
  ExtendMethod::SetActive(imageCheck, checked);
}

// Each listening cell gets every pick, so one event frames the new colour and clears the frame of
// the old one.
void ColorCell::OnEventSelectIndex(int index) {
  if (!colorData) return;
  if (index != colorData->index) {
    selected_ = false;
    ExtendMethod::SetColor(imageBrush, defaultColor);
    ExtendMethod::SetAlpha(imageColor, 1);
    return;
  }
  selected_ = true;
  ExtendMethod::SetColor(imageBrush, selectColor);
  ExtendMethod::SetAlpha(imageColor, SELECT_ALPHA);
  for (TweenAnimation* tween : tweens)
    if (tween) tween->Restart();
}

void ColorCell::OnClickColorSelect() {
  if (!colorData) return;
  if (colorData->isPossession()) {
    // Hold the item: picking may refresh the grid, which sets this cell up again.
    const int index = colorData->index;
    if (ColorCellHost* h = host()) h->OnPickColor(index);
    SoundManager::Instance()->SetSound(eSoundType::Intro);
    return;
  }
  ShopPopup::OfferPurchase(colorData);
}

bool ColorCell::isOwned() const { return colorData && colorData->isPossession(); }

bool ColorCell::isChecked() const { return imageCheck && imageCheck->gameObject()->activeSelf(); }

}  // namespace chroma
