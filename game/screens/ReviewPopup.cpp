/*
 * Opening the popup is enough to mark the profile as reviewed, whether or not the store link is
 * tapped.
 */
#include "game/screens/ReviewPopup.h"

#include "game/data/DataManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/Links.h"

namespace chroma {

void ReviewPopup::Open() {
  BaseUI<ReviewPopup>::Open();
  DataManager::Instance()->isReview(true);
}

void ReviewPopup::OnClick() { Links::Open(GameSettings::Get().storeUrl); }

}  // namespace chroma
