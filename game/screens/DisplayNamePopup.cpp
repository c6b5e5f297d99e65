/*
 * Checks the typed name locally and either sends it to the backend or explains the refusal in a
 * toast. RefusalTerm maps a reason to a term, and RefusalText turns that term into the finished
 * message.
 */
#include "game/screens/DisplayNamePopup.h"

#include <string>

#include "game/backend/ServerManager.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/GameEventManager.h"
#include "game/platform/Localization.h"

namespace chroma {

const char* DisplayNamePopup::RefusalTerm(text::eNameRefusal reason) {
  switch (reason) {
    case text::eNameRefusal::None: return "";
    case text::eNameRefusal::Length: return "name_nickname_refused_length";
    case text::eNameRefusal::Character: return "name_nickname_refused_character";
    case text::eNameRefusal::Word: return "name_nickname_refused_word";
    case text::eNameRefusal::Taken: return "name_duplicate_nickname";
  }
  // Reached just for a value outside the cases above, which then gets the general invalid-name
  // message.
  return "name_invalid_nickname";
}

std::string DisplayNamePopup::RefusalText(text::eNameRefusal reason) {
  // Returning early avoids looking up the empty term that None maps to.
  if (reason == text::eNameRefusal::None) return {};
  const std::string message = Localization::Get().GetTranslation(RefusalTerm(reason));
  // The length message names the longest name allowed.
  return ExtendMethod::SetParameter(message, "0", std::to_string(MAX_LENGTH));
}

void DisplayNamePopup::OnClikDisplayName() {
  // A missing input field counts as an empty name and goes through the same check.
  const std::string text = inputField ? inputField->text() : std::string();
  const text::eNameRefusal reason = ExtendMethod::CheckTextReason(text, MAX_LENGTH);
  if (reason == text::eNameRefusal::None) {
    ServerManager::Instance()->SendUpdateDisplay(text);
    return;
  }
  GameEventManager::Instance()->OnEventToast(RefusalText(reason));
}

}  // namespace chroma
