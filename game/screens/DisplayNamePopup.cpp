#include "game/screens/DisplayNamePopup.h"

#include <string>

#include "game/backend/ServerManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"

namespace chroma {

void DisplayNamePopup::OnClikDisplayName() {
  const std::string text = inputField ? inputField->text() : std::string();
  if (ExtendMethod::CheckText(text, MAX_LENGTH)) {
    ServerManager::Instance()->SendUpdateDisplay(text);
    return;
  }
  GameEventManager::Instance()->OnEventToast(Localization::Get().GetTranslation("name_invalid_nickname"));
}

}  // namespace chroma
