#pragma once
// Asks a player without a display name for one. The name is checked here
// (ExtendMethod::CheckTextReason, at most 10 characters) and then sent; the
// popup stays open until the backend front closes it on success. A name the
// local check refuses gets a toast that names the rule it broke (length,
// character, word); a name another player holds gets the backend front's
// taken-name toast, the same term as RefusalTerm(Taken).
#include "game/framework/BaseUI.h"
#include "protocol/text/NameCheck.h"

namespace chroma {

class DisplayNamePopup : public BaseUI<DisplayNamePopup> {
 public:
  static constexpr int MAX_LENGTH = 10;

  InputField* inputField = nullptr;

  // Bound to the confirm button.
  void OnClikDisplayName();

  // The localisation term of the message for a refusal ("" for None).
  static const char* RefusalTerm(text::eNameRefusal reason);
  // The finished message for a refusal, in the current language.
  static std::string RefusalText(text::eNameRefusal reason);
};

}  // namespace chroma
